// Fuzzing harness of the command text the agent reads and builds: the display
// text of an object read by the translator into an attribute set, and what was
// read written back as command text, as a PCF command and as a queue-manager
// summary; an imported attribute (its text form) translated by its keyword;
// the credential mask of a dumped message; the text as the value of an
// authorization attribute. Brackets and quoted literals are
// read the way every reader of command text reads them.
// Input: a byte for the resource type, a byte of flags (bit 0: application
// type 1; bits 1-2: update kind 1 to 3; bit 3: the text is an imported
// attribute's text form), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zgt/agent/command_text_scan.h"
#include "zgt/agent/message_mask.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {

using namespace zgt;

constexpr _CMPlatformType kAuthorityPlatform = 8;

// Every bracket and quoted literal of the text, as the scanners read them.
void scan(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* at = begin; at < end; ++at) {
    if (*at == '(') {
      BracketValue value;
      (void)ReadBracket(at, end, value);
    } else if (*at == '\'') {
      (void)QuotedLiteralEnd(at, end);
    }
  }
}

void writeBack(CMVXTranslate& translator, const CMResourceType& type, long updateType, const CMAttributeSet& set) {
  (void)translator.CMAttributeSetToText(type, "FUZZ.OBJECT", updateType, set);
  PCFMessage command(64, kPCFMaximumSize);
  (void)translator.CMAttributeSetToPCF(type, "FUZZ.OBJECT", updateType, set, &command);
  (void)translator.CMQmgrSetToText("QMFUZZ", set);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zgt::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const short typeNumber = static_cast<short>(data[0] % 25);
  const uint8_t flags = data[1];
  const CMResourceType type(flags & 1, typeNumber);
  const long updateType = 1 + (flags >> 1 & 3) % 3;
  // The readers take NUL-terminated text: a NUL ends it, as it would there.
  const std::string raw(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string text = raw.substr(0, raw.find('\0'));

  CMVXTranslate translator;
  CMAttributeSet set;
  if (flags & 8) {
    const CMAttribute attribute(text.c_str(), 1);
    RWCString keyword;
    const CMAttribute translated = translator.translateImportedAttribute(attribute, CMObjectType(), type, &keyword);
    set.insert(new CMAttribute(translated));
  } else {
    (void)translator.TextToCMAttributeSet(type, set, text.c_str());
  }
  writeBack(translator, type, updateType, set);
  CMAttributeSet bare;
  CopyWithBareKeys(set, bare);
  writeBack(translator, type, updateType, bare);
  scan(raw);
  (void)MaskCredentials(raw.data(), raw.size());
  // The text as the value of an authorization attribute ("name,U|G,mask;...").
  CMVXAuthorizationAttribute authorities(RWCString(text.c_str()), type, kAuthorityPlatform);
  RWCString written;
  authorities.asString(written);
  zgt::testing::FuzzInputDone();
  return 0;
}
