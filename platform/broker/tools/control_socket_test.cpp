// The control socket's file removed (its folder with it) or replaced under a
// running broker: its next look makes it again and listens on the new one under
// the same descriptor, said once; its close removes only its own file.
#include "broker/tools/control_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "broker/cni.h"
#include "vx/files.h"
#include "vx/unix_socket.h"

namespace broker::tools {
namespace {

TEST(ControlSocketTest, ASocketRemovedOrReplacedIsMadeAgain) {
  std::string pattern = (std::filesystem::temp_directory_path() / "brokersocket.XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so the pattern is a mutable string and is
  // copied to dir afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  BrokerFiles f;
  f.ipcDir = dir + "/ipc";
  f.socket = f.ipcDir + "/control.sock";
  std::vector<std::string> log;
  {
    // The type goes in front of the text, so the comparison below checks the severity of each
    // entry too.
    ControlSocket socket(f, [&](int32_t type, const std::string& text) { log.push_back(std::to_string(type) + " " + text); });
    ASSERT_TRUE(socket.open());
    // Noted once, before anything is lost: the server holds this number, so it must stay valid
    // through each remaking.
    const int listening = socket.fd();
    const std::string madeAgain = std::to_string(CCI_LOG_WARNING) + " " + f.socket +
                                  " no longer led to the control socket (removed or replaced); it is made again";
    struct Case {
      const char* name;
      std::function<void()> lose;
    };
    // The cases share one socket and run in order, each starting from what keep left after the one
    // before.
    const Case cases[] = {
        {"nothing lost", [] {}},
        {"its folder removed", [&] { std::filesystem::remove_all(f.ipcDir); }},
        {"its file removed", [&] { ASSERT_EQ(unlink(f.socket.c_str()), 0); }},
        {"a file in its place", [&] { ASSERT_TRUE(vx::replaceFile(f.socket, "", 0600)); }},
    };
    size_t made = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A failed ASSERT inside the lambda returns from the lambda alone; this wrapper makes it end
      // the test.
      ASSERT_NO_FATAL_FAILURE(c.lose());
      socket.keep();
      // The second look must find the device and inode noted by the first, and so neither remake
      // the socket nor log again.
      socket.keep();
      // The log is never cleared, so the expected entries add up over the cases: 0, 1, 2, then 3.
      if (std::string(c.name) != "nothing lost") ++made;
      EXPECT_EQ(log, std::vector<std::string>(made, madeAgain)) << "said once each time";
      EXPECT_EQ(socket.fd(), listening);
      // The client connects by path while the server side accepts on the old descriptor number;
      // both succeed together when that number refers to the socket now at the path.
      const int client = vx::connectUnixSocket(f.socket, 1000);
      ASSERT_GE(client, 0);
      const int served = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      EXPECT_GE(served, 0) << "the descriptor listens on the socket made again";
      if (served >= 0) close(served);
      close(client);
    }
    // The folder was removed and made again in the second case, so this also checks the mode that
    // the remaking gives it.
    EXPECT_EQ(std::filesystem::status(f.ipcDir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The destructor calls close again at the end of the block, which then returns at once because
    // the socket is marked closed.
    socket.close();
    EXPECT_FALSE(std::filesystem::exists(f.socket));
    socket.keep();
    EXPECT_FALSE(std::filesystem::exists(f.socket)) << "not made again once closed";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace broker::tools
