// The enumeration words the statement writer uses for each attribute key.
#pragma once

#include <string>

namespace zgt {

// The word for value v of the attribute with packed key `key`. Returns false
// when the key has no rule at all; otherwise true, with word null when the
// rule lists no word for v. A word made from v itself is kept in scratch.
bool EnumWordFor(long key, int v, std::string& scratch, const char*& word);

}  // namespace zgt
