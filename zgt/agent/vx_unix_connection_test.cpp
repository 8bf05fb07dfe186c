// The proxy half's dumps (trace flags 0x04 and 0x08) never show a credential.
#include "zgt/agent/vx_unix_connection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"

namespace zgt {
namespace {

// Sets both codes to 0 whatever the message, so the proxy has an ordinary reply to write and dump.
void quietPut(VXHCONN, VXHOBJ, VXMD*, VXPMO*, VXLONG, const void*, VXLONG* cc, VXLONG* rc) { *cc = 0, *rc = 0; }

TEST(CMVXUnixConnection, DumpsMaskPasswordsInMessageData) {
  // Q occurs only inside the two quoted passwords, so the single search for that letter at the end
  // catches even one leaked character of either.
  const std::string command = "ALTER AUTHINFO(A) LDAPPWD('QQQQQQQQ') PASSWORD('QQQQ')";
  std::vector<uint8_t> stream;
  auto append = [&](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    stream.insert(stream.end(), p, p + size);
  };
  VXLONG op = static_cast<VXLONG>(CMVXPipeOpCode::PUT), hobj = 1, length = static_cast<VXLONG>(command.size());
  VXMD md = VXMD_DEFAULT;
  VXPMO pmo = VXPMO_DEFAULT;
  // The proxy takes the items by position and size alone, so this order and these raw images must
  // match its PUT request.
  append(&op, sizeof op);
  append(&hobj, sizeof hobj);
  append(&md, sizeof md);
  append(&pmo, sizeof pmo);
  append(&length, sizeof length);
  append(command.data(), command.size());
  int input = memfd_create("requests", MFD_CLOEXEC);
  ASSERT_GE(input, 0);
  ASSERT_EQ(write(input, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  // Writing left the offset at the end; without the rewind the proxy would find no request.
  ASSERT_EQ(lseek(input, 0, SEEK_SET), 0);

  ASSERT_EQ(RAS1_Configure("*:0x80,zgtcvxpi:0x0C"), 0);
  agf::TraceCapture trace;
  {
    // The other calls stay null, which holds only while the stream carries nothing but a PUT.
    VXProxyCalls calls{};
    calls.put = quietPut;
    CMVXUnixConnection proxy;
    proxy.setInputOutput(input, open("/dev/null", O_WRONLY | O_CLOEXEC));
    // With the one request consumed, the next op code read meets end of file, which ends the loop.
    EXPECT_EQ(proxy.ProcessCommands(calls), 0);
  }
  RAS1_Configure("*:0x80");
  std::string text = trace.text();
  // Both dumps must be present, or finding no Q would prove nothing.
  EXPECT_NE(text.find("(R)Child Contents of pipe follow"), std::string::npos);
  EXPECT_NE(text.find("(W)Child Contents of pipe follow"), std::string::npos);
  EXPECT_NE(text.find("LDAPPWD"), std::string::npos) << "the command itself is shown";
  EXPECT_EQ(text.find('Q'), std::string::npos) << text;
}

}  // namespace
}  // namespace zgt
