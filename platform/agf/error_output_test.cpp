// The bounded writer on a pipe that other writers share. This program is
// linked with poll wrapped (--wrap=poll): a test arms what another writer does
// between the writer's poll that found room and its write, which makes that
// race happen every time. Each case runs in a child of its own (the writer's
// state is the process's), awaited with a bound: a write that waits for a
// reader for ever fails the test instead of holding it.
#include "agf/error_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "agf/testing/child_status.h"
#include "agf/testing/full_pipe.h"

extern "C" int __real_poll(pollfd* fds, nfds_t count, int timeout);

namespace {

// What another writer does once, right after a poll for room that found some.
std::function<void()> gAfterRoom;

}  // namespace

extern "C" int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
  const int ready = __real_poll(fds, count, timeout);
  if (ready > 0 && count == 1 && (fds[0].revents & POLLOUT) != 0 && gAfterRoom) {
    const std::function<void()> peer = std::move(gAfterRoom);
    gAfterRoom = nullptr;
    peer();
  }
  return ready;
}

namespace {

using agf::testing::FullPipe;

constexpr auto kBound = std::chrono::seconds(30);  // real time; the writer's patience is 0.6 s here

// Runs body in a child whose standard output and error are the pipe's write
// end; success when it ended by itself and body found nothing wrong (an empty
// answer; otherwise what it found).
::testing::AssertionResult passesInChild(FullPipe& pipe, const std::function<std::string()>& body) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) return ::testing::AssertionFailure() << "no pipe for the report";
  const int status = agf::testing::statusOfChild(
      [&] {
        ::dup2(pipe.writeEnd(), STDOUT_FILENO);
        ::dup2(pipe.writeEnd(), STDERR_FILENO);
        const std::string why = body();
        (void)::write(report[1], why.data(), why.size());
        ::_exit(why.empty() ? 0 : 1);
      },
      kBound);
  ::close(report[1]);
  char text[512];
  const ssize_t n = ::read(report[0], text, sizeof text);
  ::close(report[0]);
  if (status == -1) return ::testing::AssertionFailure() << "still writing after 30 seconds";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "wait status " << status << ": " << std::string(text, n > 0 ? n : 0);
  return ::testing::AssertionSuccess();
}

bool blocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// Uses up every descriptor the process may have: no pipe and no open is left.
bool exhaustDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  limit.rlim_cur = 64;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  while (::dup(STDERR_FILENO) >= 0) {
  }
  return errno == EMFILE;
}

// A pipe (or a named FIFO) with exactly one free page, which another writer
// fills between the writer's poll and its write: the writer does not wait in
// the write, it goes back to waiting for room (at most its patience, the pipe
// staying full), and the shared descriptor stays blocking for everyone else;
// also when the process has no descriptor left.
TEST(SharedPipe, AWriterWhoseRoomAnotherWriterTookDoesNotWaitInTheWrite) {
  const std::string page(4096, 'p');
  const auto note = [] {
    agf::writeWithoutWaiting(STDERR_FILENO, {"Fatal signal: ", "a note", "\n"});
    return true;
  };
  const auto fill = [&](int fd) { (void)::write(fd, page.data(), page.size()); };
  const struct {
    const char* name;
    bool fifo;
    bool atLimit;
    std::function<bool()> write;
    std::function<void(int)> peer;  // the other writer, given the pipe's write end: it fills the page
  } cases[] = {
      {"standard error, another writer on the pipe", false, false, [] { return !agf::writeErrorOutput("a line\n"); },
       fill},
      {"standard output, standard error on the same pipe", false, false,
       [] { return !agf::writeStandardOutput("a line\n"); },
       [&](int) { agf::writeErrorOutput(page.substr(1) + "\n"); }},
      {"a note in signal context, another writer on the pipe", false, false, note, fill},
      {"standard error, a named FIFO", true, false, [] { return !agf::writeErrorOutput("a line\n"); }, fill},
      {"a note in signal context, a named FIFO", true, false, note, fill},
      {"standard error, no descriptor left", false, true, [] { return !agf::writeErrorOutput("a line\n"); }, fill},
      {"a note in signal context, no descriptor left", false, true, note, fill},
  };
  char dir[] = "/tmp/agfoutput.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
  for (const auto& c : cases) {
    FullPipe pipe = c.fifo ? FullPipe(fifo.c_str()) : FullPipe();
    EXPECT_TRUE(pipe.full()) << c.name;
    if (!pipe.full()) continue;
    EXPECT_TRUE(passesInChild(pipe, [&]() -> std::string {
      if (!pipe.freePage()) return "no page freed";
      if (c.atLimit && !exhaustDescriptors()) return "descriptors left";
      const int fd = pipe.writeEnd();
      gAfterRoom = [&] { c.peer(fd); };
      if (!c.write()) return "the line was taken from a full pipe";
      if (gAfterRoom != nullptr) return "the other writer never wrote";
      if (!blocking(STDOUT_FILENO) || !blocking(STDERR_FILENO)) return "the shared descriptor became non-blocking";
      return "";
    })) << c.name;
  }
  ::rmdir(dir);
}

// The same when the pipe cannot be opened anew (another user's pipe: this
// process no longer may open it through /proc): the writer still never waits
// in the write.
TEST(SharedPipe, AWriterThatCannotOpenThePipeAnewDoesNotWaitInTheWriteEither) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  FullPipe pipe;
  ASSERT_TRUE(pipe.full());
  EXPECT_TRUE(passesInChild(pipe, [&]() -> std::string {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return "no other user";
    if (!pipe.freePage()) return "no page freed";
    const std::string self = "/proc/self/fd/" + std::to_string(STDERR_FILENO);
    if (::open(self.c_str(), O_WRONLY | O_NONBLOCK) >= 0) return "the pipe could be opened anew";
    const int fd = pipe.writeEnd();
    gAfterRoom = [fd] {
      const std::string page(4096, 'p');
      (void)::write(fd, page.data(), page.size());
    };
    if (agf::writeErrorOutput("a line\n")) return "the line was taken from a full pipe";
    if (gAfterRoom != nullptr) return "the other writer never wrote";
    return blocking(STDERR_FILENO) ? "" : "the shared descriptor became non-blocking";
  }));
}

// A line longer than PIPE_BUF that the pipe takes only the start of is cut;
// the note that counts it, once the pipe takes lines again, starts a line of
// its own, and the next line follows.
TEST(SharedPipe, TheNoteAfterACutLineStartsALineOfItsOwn) {
  FullPipe pipe;
  ASSERT_TRUE(pipe.full());
  EXPECT_TRUE(passesInChild(pipe, [&]() -> std::string {
    if (!pipe.freePage()) return "no page freed";
    if (agf::writeErrorOutput(std::string(6000, 'x') + "\n")) return "the long line was taken whole";
    const std::string held = pipe.take();
    if (held.size() < 4096 || held.substr(held.size() - 4096) != std::string(4096, 'x'))
      return "the pipe did not end with the line's first 4096 bytes";
    if (!agf::writeErrorOutput("next\n")) return "the next line was not taken";
    const std::string after = pipe.take();
    return after == "\n(1 lines lost: standard error did not take them within 60 seconds)\nnext\n"
               ? ""
               : "after the cut line came: " + after;
  }));
}

}  // namespace
