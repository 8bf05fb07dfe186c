// Fuzzing harness of the attribute text requests bring (ATTRBLOB, INATTR: a
// set of "<key;type;count;value;...;>" members) and of the description text
// of UDESC_VAL: the well-formedness checks the tables make, the set and the
// single attribute read from the text, every value read back as text and as a
// number, the text written again, the credential mask of dumps and columns,
// and the UTF-8 description read, converted and written.
// Input: a byte of flags (bit 0: the extended form; bit 1: the description is
// converted; bit 2: CCSID 500 instead of the locale's), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/credential_mask.h"
#include "zgt/framework/testing/fuzz_environment.h"
#include "zgt/framework/utf8_desc.h"

namespace {

using namespace zgt;

void readValues(CMAttribute& attribute) {
  const int count = attribute.getCount();
  for (int i = 0; i <= count && i < 64; ++i) {
    int valid = 0;
    (void)attribute.getValue(valid, i);
    int number = 0;
    (void)attribute.getInteger(number, i);
    RWCString value;
    attribute.getValue(value, i);
    char cut[8];
    attribute.getValue(cut, sizeof cut, i);
    (void)attribute.getValueLength(i);
  }
  std::vector<char> text(static_cast<size_t>(attribute.getCharAttributeSize()) + 1);
  attribute.getCharAttribute(text.data(), static_cast<int>(text.size()));
  char* replaced = attribute.replaceSpecString(text.data());
  if (replaced != nullptr) CMAttribute::freeSpecString(replaced);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zgt::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const int extended = flags & 1;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  // The tables hand the readers NUL-terminated text.
  const std::string text = raw.substr(0, raw.find('\0'));

  (void)CMAttributeSet::isWellFormedText(text.c_str());
  (void)CMAttribute::isWellFormedText(text.data(), text.size(), extended);
  CMAttributeSet set(text.c_str(), extended);
  CMAttributeSetIterator next(set, LockShared);
  while (CMAttribute* attribute = next.getNext()) readValues(*attribute);
  std::vector<char> written(static_cast<size_t>(set.getCharAttributeSize()) + 1);
  set.getCharAttribute(written.data(), static_cast<int>(written.size()));
  const CMAttributeSet again(written.data(), extended);
  (void)(again == set);

  // The text inside one member's brackets, as a single attribute reads it.
  CMAttribute single(text.c_str(), extended);
  readValues(single);
  int row = 0;
  (void)CMAttribute::searchSpecString(text.c_str(), row);

  (void)MaskAttributeSetText(raw.data(), raw.size());
  std::string column = raw.substr(0, 256);
  MaskAttributeSetColumn(column.data(), column.size());

  CMAttribute description;
  const int ccsid = (flags & 4) ? 500 : 0;
  if (getUTF8Desc(text.c_str(), description, (flags & 2) != 0, ccsid)) {
    char utf8[128];
    (void)createUTF8Desc(description, utf8, sizeof utf8);
    (void)translateAttrValue(&description, 1, ccsid, 1);
  }
  (void)isValidUTF8String(text.c_str());
  (void)myfindUTF8Len(text.c_str(), static_cast<unsigned>(text.size() / 2));
  zgt::testing::FuzzInputDone();
  return 0;
}
