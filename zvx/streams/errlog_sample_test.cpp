// The error-log sample: setters cut to the field, copiers copy as stored.
#include "zvx/streams/errlog_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zvx {
namespace {

// Each row pairs a setter with the copier of the same field through member pointers. For example,
// "AVX12" copied with length 12 comes back as five characters and seven zero bytes, because the
// copier does not stop at the NUL.
TEST(ErrorLogSample, SettersAndCopiers) {
  struct Case {
    const char* name;
    void (ErrorLogSample::*set)(const char*);
    void (ErrorLogSample::*copy)(char*, int) const;
    const char* text;
    int copyLength;
    // A std::string with an explicit length, since several expected values hold zero bytes at
    // which a C string would end.
    std::string expected;  // the bytes copied out
  };
  const std::string longName(70, 'Q');
  // Length -1, or one beyond the field, yields the whole field: "why" gives 3 + 509 = 512 bytes,
  // and 100 asked of the 64-byte object name gives 64.
  const Case cases[] = {
      {"20 characters into 16", &ErrorLogSample::setLogDateTime, &ErrorLogSample::copyLogDateTime,
       "12345678901234567890", 16, "1234567890123456"},
      {"5-character id", &ErrorLogSample::setMsgId, &ErrorLogSample::copyMsgId, "AVX12", 12,
       std::string("AVX12\0\0\0\0\0\0\0", 12)},
      {"copy length 8", &ErrorLogSample::setMsgText, &ErrorLogSample::copyMsgText, "Channel 'TO.QM2' ended.", 8,
       "Channel "},
      {"copy length -1", &ErrorLogSample::setExplan, &ErrorLogSample::copyExplan, "why",
       -1, "why" + std::string(509, '\0')},
      {"UTF-8 text", &ErrorLogSample::setuMsgText, &ErrorLogSample::copyuMsgText, "caf\xC3\xA9", 6,
       std::string("caf\xC3\xA9\0", 6)},
      {"UTF-8 explanation", &ErrorLogSample::setuExplan, &ErrorLogSample::copyuExplan, "x", -1,
       "x" + std::string(1023, '\0')},
      {"action", &ErrorLogSample::setUserAction, &ErrorLogSample::copyUserAction, "None.", 5, "None."},
      {"UTF-8 action", &ErrorLogSample::setuUserAction, &ErrorLogSample::copyuUserAction, "None.", 3, "Non"},
      {"involved object", &ErrorLogSample::setInvolvedObj, &ErrorLogSample::copyInvolvedObj,
       longName.c_str(), 100, std::string(64, 'Q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLogSample sample;
    (sample.*c.set)(c.text);
    // Larger than the longest copy here, 1024 bytes, so the guard byte behind it is still inside
    // the buffer.
    char out[2048];
    std::memset(out, 0x7F, sizeof out);
    (sample.*c.copy)(out, c.copyLength);
    EXPECT_EQ(std::string(out, c.expected.size()), c.expected);
    EXPECT_EQ(out[c.expected.size()], '\x7F') << "no terminator, nothing more";
  }
}

TEST(ErrorLogSample, NewSampleIsZeroAndASetterLeavesTheNextFieldAlone) {
  ErrorLogSample sample;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&sample);
  for (size_t i = 0; i < sizeof sample; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Twenty characters for a 16-byte field: an uncut copy would put '7' into msgId[0].
  sample.setLogDateTime("12345678901234567890");
  EXPECT_EQ(sample.msgId[0], '\0');
  EXPECT_EQ(sizeof sample, 3772u);
}

}  // namespace
}  // namespace zvx
