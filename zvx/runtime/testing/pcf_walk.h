// Reads every parameter of a taken-over PCF message the way the agent's
// parsers do (values, lists, strings, inner groups, the resource name, the
// escape text), touching each byte a structure says it holds; for the fuzz
// test and the fuzzing harness of the PCF codec.
#pragma once

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx::testing {

inline void WalkPCF(PCFMessage& m) {
  PCFMessageIterator it(&m);
  for (int i = 0; i < 16 && !it.IsNull(); ++i) {
    (void)it.Value();
    (void)it.Int64Value();
    (void)it.Int64At(0);
    if (char* s = it.Strings()) {
      // A list's strings take count times the string length; a single string its length.
      const long long each = it.StringLength();
      const long long bytes = it.Type() == kPCFStringList ? static_cast<long long>(it.Count()) * each : each;
      volatile char sink = 0;
      for (long long k = 0; k < bytes; ++k) sink = sink ^ s[k];
    }
    if (int32_t* v = it.IntValues())
      for (int k = 0; k < it.Count(); ++k) (void)v[k];
    PCFMessageIterator inner(it);
    inner.MapInnerGroup();
    for (int k = 0; k < 16 && !inner.IsNull(); ++k) ++inner;
    ++it;
  }
  char name[49];
  m.ResourceName(name, 48);
  delete[] m.EscapeText();
}

}  // namespace zvx::testing
