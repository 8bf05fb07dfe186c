// The queue manager's socket server against hostile and unlucky peers: connection
// limits, failing thread creation, oversized and slow frames before authentication.
#include "vx/qm/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include "vx/names.h"
#include "vx/unix_socket.h"

namespace {

// Each test gets its own directory and queue manager from SetUp, but no server. The test adjusts
// limits_ first and then calls start(), because the server takes the limits by value and later
// changes to limits_ would not reach it.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vxserver.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    vx::qm::QMgrAttributes a;
    a.name = "QMS";
    a.owner = "tester";
    std::map<std::string, vx::qm::Queue> queues;
    vx::qm::addDefaultObjects(a, queues);
    qm_ = std::make_unique<vx::qm::QueueManager>(a, queues, dir_ + "/objects.ini", dir_);
    files_.dir = dir_;
    files_.ipcDir = dir_ + "/ipc";
    files_.socket = files_.ipcDir + "/vxs.sock";
    files_.portFile = dir_ + "/listener.port";
    files_.keyFile = files_.ipcDir + "/client.key";
    files_.statusFile = dir_ + "/status";
    // With the default floor of 2000 ms the 0.3 second limits below would be stretched to two
    // seconds.
    limits_.minimumWaitMs = 0;
    limits_.authenticateSeconds = 0.3;
    limits_.frameSeconds = 0.3;
  }
  void TearDown() override {
    // Client sockets go first, then the server, and the directory holding its socket and status
    // file last. Every descriptor in open_ must still be open, since a number closed earlier may
    // already belong to something else.
    for (int fd : open_) close(fd);
    server_.reset();
    system(("rm -rf " + dir_).c_str());
  }

  void start() {
    server_ = std::make_unique<vx::qm::Server>(*qm_, files_, limits_);
    std::string error;
    ASSERT_TRUE(server_->start(error)) << error;
    server_->serve();
    // Server::start() has written the port and key files by the time it returns true, so they can
    // be read without waiting.
    std::ifstream(files_.portFile) >> port_;
    std::ifstream(files_.keyFile) >> key_;
  }
  // The descriptor belongs to open_ and TearDown closes it; a test that closes it earlier must
  // also take it out of open_.
  int tcp() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval limit{10, 0};  // a test that goes wrong ends instead of hanging
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    open_.push_back(fd);
    return fd;
  }
  // Sends a connect request with the given key; the reply's reason, or -1 when the
  // connection ended without one.
  VXLONG connectWith(int fd, const std::string& key) {
    // Fixed-width fields laid end to end: 48 + 28 puts the third at offset 76, and 12 more puts
    // the key at 88. The array starts zeroed, and an integer follows it in the body.
    char fields[48 + 28 + 12 + vx::wire::kKeyLength] = {};
    vx::setField(fields, 48, "QMS");
    vx::setField(fields + 48, 28, "server_test");
    vx::setField(fields + 76, 12, "tester");
    vx::setField(fields + 88, vx::wire::kKeyLength, key);
    vx::wire::Writer w;
    w.bytes(fields, sizeof fields).put(int32_t{1});
    vx::wire::writeFrame(fd, vx::wire::kConn, w.data().data(), w.data().size());
    return replyReason(fd);
  }
  // Takes one frame and returns the first integer of its body. Each request needs its own call, or
  // the next call would read the older answer.
  static VXLONG replyReason(int fd) {
    vx::wire::Frame reply;
    if (!vx::wire::readFrame(fd, reply)) return -1;
    vx::wire::Reader r(reply.body);
    VXLONG reason = -1;
    r.get(reason);
    return reason;
  }
  // True when the server closed the connection (end of file, or a reset).
  static bool closedByServer(int fd) {
    // A byte received means the server answered instead of closing, and a receive timeout gives an
    // error other than ECONNRESET; both return false. A reset counts as closed because closing a
    // socket with unread input can send one instead of a plain end of file.
    char c;
    ssize_t n = recv(fd, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

  std::string dir_;
  std::unique_ptr<vx::qm::QueueManager> qm_;
  vx::QMgrFiles files_;
  vx::qm::ServerLimits limits_;
  // Holds a reference to *qm_, so it must be destroyed before qm_; declaring it later ensures that
  // even without the reset in TearDown.
  std::unique_ptr<vx::qm::Server> server_;
  int port_ = 0;
  std::string key_;
  std::vector<int> open_;
};

TEST_F(ServerTest, ConnectionsBeyondTheLimitAreRefusedWithAReasonAndTheOthersServed) {
  // Three connections fill the network socket's limit, so the fourth must be answered with the
  // limit reason and not merely dropped.
  limits_.maxConnections = 3;
  limits_.authenticateSeconds = 60;
  start();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(connectWith(tcp(), key_), VXRC_NONE) << "connection " << i;
  EXPECT_EQ(connectWith(tcp(), key_), VXRC_MAX_CONNS_LIMIT_REACHED);
  // The local socket has its own limit: the control programs still get in.
  int local = vx::connectUnixSocket(files_.socket);
  ASSERT_GE(local, 0);
  open_.push_back(local);
  vx::wire::Writer ping;
  // An administrative body starts with the request and an integer argument. A ping leaves the
  // argument 0; a stop request carries its mode there.
  ping.put(int32_t{vx::wire::kAdminPing}).put(int32_t{0});
  ASSERT_TRUE(vx::wire::writeFrame(local, vx::wire::kAdmin, ping.data().data(), ping.data().size()));
  EXPECT_EQ(replyReason(local), VXRC_NONE);
  // A served connection that ends makes room for another.
  close(open_[0]);
  // Index 0 is the first of the three served connections, not the refused one at index 3. Erasing
  // it keeps TearDown from closing the same number twice.
  open_.erase(open_.begin());
  // The server's thread of that connection notices its end (real time, bounded generously).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (qm_->connectionCount() > 2 && std::chrono::steady_clock::now() < deadline) usleep(10000);
  EXPECT_EQ(connectWith(tcp(), key_), VXRC_NONE);
}

TEST_F(ServerTest, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn) {
  // The flag is shared because the server keeps a copy of the lambda, and atomic because
  // connections are accepted on another thread while the test changes it.
  auto failing = std::make_shared<std::atomic<bool>>(true);
  // Copied before the member is replaced, so the lambda can still start real threads once the flag
  // is cleared.
  auto normal = limits_.startThread;
  limits_.startThread = [failing, normal](std::function<void()> body) {
    if (*failing) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    normal(std::move(body));
  };
  start();
  EXPECT_EQ(connectWith(tcp(), key_), VXRC_RESOURCE_PROBLEM);
  *failing = false;
  // The same server must serve this one: the exception from the earlier thread start may cost that
  // connection but not the accepting loop.
  EXPECT_EQ(connectWith(tcp(), key_), VXRC_NONE);
}

TEST_F(ServerTest, BeforeAuthenticationOnlyAConnectRequestOfItsSizeIsRead) {
  start();
  const struct {
    const char* name;
    uint32_t length;
    uint32_t code;
  } cases[] = {
      {"a claimed 100 MB body", 100u << 20, vx::wire::kConn},
      {"one byte more than a connect request", vx::wire::kConnectBody + 1, vx::wire::kConn},
      {"a put before connecting", 64, vx::wire::kPut},
      {"an administrative request over the network", 16, vx::wire::kAdmin},
  };
  for (const auto& c : cases) {
    int fd = tcp();
    // The header is written by hand, length first and then code, so the claimed length can differ
    // from what is sent.
    uint32_t header[2] = {c.length, c.code};
    ASSERT_EQ(send(fd, header, sizeof header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof header)) << c.name;
    // At most 64 bytes follow: the 100 MB claim (104857600 bytes) stays unfulfilled, while the
    // 64-byte put and the 16-byte administrative request arrive whole.
    std::vector<char> some(std::min<uint32_t>(c.length, 64), 'x');
    // The result is ignored because the server may already have closed on seeing the header;
    // MSG_NOSIGNAL then keeps SIGPIPE from ending the test process.
    send(fd, some.data(), some.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(closedByServer(fd)) << c.name;
  }
  EXPECT_EQ(connectWith(tcp(), key_), VXRC_NONE);
}

TEST_F(ServerTest, SilentAndStalledPeersAreCutOff) {
  start();
  // An authenticated connection may stay idle between requests, longer than the others take to be cut off.
  int idle = tcp();
  // Authenticated before the other two connect, so its idle time covers both of their cut-offs.
  ASSERT_EQ(connectWith(idle, key_), VXRC_NONE);
  // Says nothing at all.
  int silent = tcp();
  // Starts a connect request and never finishes it.
  int stalled = tcp();
  // Announces a full connect body of which no byte follows.
  uint32_t header[2] = {vx::wire::kConnectBody, vx::wire::kConn};
  ASSERT_EQ(send(stalled, header, sizeof header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof header));
  EXPECT_TRUE(closedByServer(silent));
  EXPECT_TRUE(closedByServer(stalled));
  // A request with an empty body is enough to show that the idle connection is still served.
  ASSERT_TRUE(vx::wire::writeFrame(idle, vx::wire::kCmit, nullptr, 0));
  EXPECT_EQ(replyReason(idle), VXRC_NONE);
}

TEST_F(ServerTest, AnOverlongScriptStatementIsAnsweredAndTheConnectionKept) {
  start();
  int local = vx::connectUnixSocket(files_.socket);
  ASSERT_GE(local, 0);
  open_.push_back(local);
  vx::wire::Writer script;
  // The description alone is kMaxAdminText characters long, so the statement exceeds that length
  // whatever the text around it adds.
  std::string statement = "DEFINE QLOCAL(A) DESCR('" + std::string(vx::wire::kMaxAdminText, 'x') + "')";
  script.put(int32_t{vx::wire::kAdminScript}).put(int32_t{0}).bytes(statement.data(), statement.size());
  ASSERT_TRUE(vx::wire::writeFrame(local, vx::wire::kAdmin, script.data().data(), script.data().size()));
  vx::wire::Frame reply;
  ASSERT_TRUE(vx::wire::readFrame(local, reply));
  // The frame is read here and not through replyReason because the completion code is in the frame
  // header and the message text in the body.
  EXPECT_EQ(reply.code, static_cast<uint32_t>(VXCC_FAILED));
  EXPECT_NE(std::string(reply.body.begin(), reply.body.end()).find("Statement too long"), std::string::npos);
  // An answered ping shows that nothing of the long script was left in the stream to be taken for
  // the next frame.
  vx::wire::Writer ping;
  ping.put(int32_t{vx::wire::kAdminPing}).put(int32_t{0});
  ASSERT_TRUE(vx::wire::writeFrame(local, vx::wire::kAdmin, ping.data().data(), ping.data().size()));
  EXPECT_EQ(replyReason(local), VXRC_NONE);
}

TEST_F(ServerTest, AnEndIsInForceOnceItsRequesterHasTheAnswer) {
  // Nothing runs the server's main loop here: whatever the end refuses must
  // already be refused when the answer arrives.
  start();
  int local = vx::connectUnixSocket(files_.socket);
  ASSERT_GE(local, 0);
  open_.push_back(local);
  struct Case {
    vx::wire::StopMode mode;
    vx::qm::RunState state;
    const char* status;
  } cases[] = {{vx::wire::kStopControlled, vx::qm::RunState::Quiescing, "Quiescing"},
               {vx::wire::kStopImmediate, vx::qm::RunState::Stopping, "Ending immediately"}};
  // The order matters: an end in force is never softened, so the controlled stop has to come
  // before the immediate one.
  for (const Case& c : cases) {
    vx::wire::Writer stop;
    stop.put(int32_t{vx::wire::kAdminStop}).put(int32_t{c.mode});
    ASSERT_TRUE(vx::wire::writeFrame(local, vx::wire::kAdmin, stop.data().data(), stop.data().size()));
    EXPECT_EQ(replyReason(local), VXRC_NONE) << c.mode;
    EXPECT_EQ(qm_->state(), c.state) << c.mode;
    std::string status;
    // The file is opened anew for each case, so the line read is the status after that request's
    // answer.
    std::getline(std::ifstream(files_.statusFile), status);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(ServerTest, AWrongKeyIsRefused) {
  start();
  // The key has the full length, which keeps the request at its normal size and leaves only the
  // key's content to be refused.
  EXPECT_EQ(connectWith(tcp(), std::string(vx::wire::kKeyLength, '0')), VXRC_NOT_AUTHORIZED);
}

}  // namespace

namespace {

// Needs no server: one end of a socket pair announces 90 MiB, sends 10 bytes and closes, so
// readFrame meets the end of the stream and fails instead of waiting.
TEST(WireReadFrame, CommitsMemoryOnlyAsTheBodyArrives) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  uint32_t header[2] = {90u << 20, vx::wire::kPut};
  ASSERT_EQ(write(pair[1], header, sizeof header), static_cast<ssize_t>(sizeof header));
  ASSERT_EQ(write(pair[1], "0123456789", 10), 10);
  close(pair[1]);
  vx::wire::Frame frame;
  EXPECT_FALSE(vx::wire::readFrame(pair[0], frame));
  // Capacity is checked, not size, because memory reserved up front from the announced length
  // would show only there. It must stay below 1 MiB (1048576 bytes).
  EXPECT_LT(frame.body.capacity(), size_t{1} << 20);
  close(pair[0]);
}

}  // namespace
