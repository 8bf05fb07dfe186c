// zdwsprintf: the argument text of a traced call, " Parm:" + the formatted
// text (at most 1023 characters; "None" for an empty format) + a line feed.
#pragma once

#include <memory>

namespace zgt {

std::unique_ptr<char[]> zdwsprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zgt
