// One filter term's comparison of a column's value with the term's value.
#include <cstring>
#include <string_view>

#include "agf/framework_internal.h"
#include "agf/qnagf.h"

namespace {

template <class T>
int verdict(_IntfOper op, const T& column, const T& value) {
  switch (op) {
    case INTF_EQ: return column == value;
    case INTF_NE: return column != value;
    case INTF_GE: return column >= value;
    case INTF_LE: return column <= value;
    case INTF_LT: return column < value;
    case INTF_GT: return column > value;
  }
  return 0;  // an unknown operator holds for no row
}

// Trailing blanks (and the zero bytes behind UTF-8 text) carry no meaning.
std::string_view unpadded(const char* text, size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return {text, length};
}

}  // namespace

int qnagf::IsException(_IntfOper op, char* field, char* value, int width) {
  if (field == nullptr || value == nullptr || width < 0) return 0;
  // std::string_view compares bytes as unsigned characters.
  // The value's whole stored length counts: a NUL inside it does not end it.
  return verdict(op, unpadded(field, static_cast<size_t>(width)), unpadded(value, agf::termValueLength(value)));
}

int qnagf::IsException(_IntfOper op, int field, char* value) {
  if (value == nullptr) return 0;
  int32_t wanted;
  std::memcpy(&wanted, value, sizeof wanted);
  return verdict<int64_t>(op, field, wanted);
}

int qnagf::IsException(_IntfOper op, unsigned int field, char* value) {
  if (value == nullptr) return 0;
  uint32_t wanted;
  std::memcpy(&wanted, value, sizeof wanted);
  return verdict<uint64_t>(op, field, wanted);
}

int qnagf::IsException(_IntfOper op, long field, char* value) {
  return IsException(op, static_cast<int>(static_cast<int32_t>(field)), value);
}

int qnagf::IsException(_IntfOper op, unsigned long field, char* value) {
  return IsException(op, static_cast<unsigned int>(static_cast<uint32_t>(field)), value);
}
