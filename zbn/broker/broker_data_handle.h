// The cursor of a row walk over one broker's data: three words that the
// caller zeroes before the first call and hands unchanged to every call until
// the walk returns 0; each walking operation says what it keeps in them and
// leaves all three null at the end.
#pragma once

namespace zbn {

struct brokerDataHandle {
  void* outer = nullptr;
  void* middle = nullptr;
  void* inner = nullptr;
};

}  // namespace zbn
