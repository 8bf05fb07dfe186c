// Credentials kept out of traces and dumps: in attribute-set texts the values
// of PASSWORD (key 3518) and LDAPPWD (key 2048) attributes, of any application
// type, are shown as "********". Every other byte is kept.
#pragma once

#include <cstddef>
#include <string>

namespace zgt {

// The text (length bytes; NUL bytes are ordinary bytes here) with every value
// of a credential attribute replaced by "********". Malformed or cut text is
// masked as far as it reads as attributes; nothing is read past length.
std::string MaskAttributeSetText(const char* text, size_t length);

// Masks a blank-padded text column of a row in place: the masked text, cut to
// the width and blank padded.
void MaskAttributeSetColumn(char* column, size_t width);

}  // namespace zgt
