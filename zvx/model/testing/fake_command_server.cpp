/*
 * Plays the command server for tests, answering PCF requests from a table of objects on its own
 * thread. The constructor starts run, which reads one request at a time and passes it to answer.
 * That method filters the table by the request's name mask and puts the replies on the queue the
 * request names. SetObjects can replace the table while the thread runs, because mutex_ guards
 * both sides. The destructor raises stop_ and joins the thread.
 */
#include "zvx/model/testing/fake_command_server.h"

#include <chrono>
#include <cstring>
#include <fnmatch.h>

#include "clock/clock.h"
#include "vx/qm/pcf.h"
#include "vx/vxc.h"
#include "vx/vxpcf.h"

namespace zvx::testing {

namespace {
// The defaults describe a request without a name parameter, which matches every object, and a
// command number that answer does not know.
struct Request {
  long command = 0;
  std::string mask = "*";
};

// Copies the bytes because a parameter may start at an address not aligned for an int32_t. The
// value is read in the host's byte order.
int32_t at(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The command and its object-name mask (parameter 2016 or 3501).
Request parse(const unsigned char* data, long length) {
  Request request;
  // Data shorter than the 36-byte header keeps command 0 and so gets the failed reply.
  if (length < 36) return request;
  request.command = at(data + 12);
  long position = 36;
  while (position + 8 <= length) {
    int32_t type = at(data + position), strucLength = at(data + position + 4), id = at(data + position + 8);
    // A length below 8 would stall the walk (0 would repeat the same position for ever), and one
    // past the end would leave the message.
    if (strucLength < 8 || position + strucLength > length) break;
    if (type == 4 && (id == 2016 || id == 3501) && strucLength >= 20) {
      int32_t n = at(data + position + 16);
      // The text starts 20 bytes into the structure, so a 48-character name needs a structure of
      // at least 68 bytes. A count that does not fit leaves the mask unchanged.
      if (n >= 0 && 20 + n <= strucLength) {
        request.mask.assign(reinterpret_cast<const char*>(data + position + 20), static_cast<size_t>(n));
        // Names arrive padded with blanks, which would keep the mask from matching. For a text of
        // blanks only, npos + 1 is 0 and the mask becomes empty.
        request.mask.erase(request.mask.find_last_not_of(' ') + 1);
      }
    }
    position += strucLength;
  }
  return request;
}

// With flags 0 the asterisk also spans slashes and leading periods, so DEV.* matches DEV.QUEUE.1.
// Case counts.
bool matches(const std::string& mask, const std::string& name) {
  return fnmatch(mask.c_str(), name.c_str(), 0) == 0;
}
}  // namespace

// Waits until the first open is over. run sets ready_ whether or not it worked, so an unreachable
// manager does not hang the constructor.
FakeCommandServer::FakeCommandServer(const std::string& managerName)
    : thread_([this, managerName] { run(managerName); }) {
  while (!ready_.load()) std::this_thread::yield();
}

// run looks at stop_ between gets that wait at most 50 milliseconds, and the put loop checks it
// too, so the join does not depend on another request arriving.
FakeCommandServer::~FakeCommandServer() {
  stop_.store(true);
  thread_.join();
}

void FakeCommandServer::SetObjects(FakeObjects objects) {
  std::lock_guard<std::mutex> guard(mutex_);
  objects_ = std::move(objects);
}

// Connects and opens the command queue; false when either fails.
bool FakeCommandServer::open(const std::string& managerName, long& hobj) {
  VXLONG cc = 0, reason = 0;
  VXHCONN hconn = 0;
  VXCONN(managerName.c_str(), &hconn, &cc, &reason);
  hconn_ = hconn;
  // The handle is stored before this test, so close has a value to work with even after a failed
  // connect.
  if (cc == VXCC_FAILED) return false;
  VXOD od = VXOD_DEFAULT;
  std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
  // Copies the 26 characters without a terminator; the rest of the field stays blank.
  std::memcpy(od.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE", 26);
  VXHOBJ handle = 0;
  VXOPEN(hconn, &od, VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, &handle, &cc, &reason);
  hobj = handle;
  return cc != VXCC_FAILED;
}

void FakeCommandServer::close(long& hobj) {
  VXLONG cc = 0, reason = 0;
  VXHOBJ handle = hobj;
  VXHCONN hconn = hconn_;
  VXCLOSE(hconn, &handle, 0, &cc, &reason);
  VXDISC(&hconn, &cc, &reason);
  hobj = 0;
}

// Reads and answers until stopped. Like the real command server it connects
// again when its connection is lost, so that faults switched on and off in
// the queue manager do not silence it for good.
void FakeCommandServer::run(std::string managerName) {
  long hobj = 0;
  bool connected = open(managerName, hobj);
  ready_.store(true);
  std::vector<unsigned char> buffer(65536);
  while (!stop_.load()) {
    if (!connected) {
      // Releases what a failed open or a lost connection left behind before trying again. The
      // pause keeps the retries from spinning.
      close(hobj);
      agf::sleepFor(std::chrono::milliseconds(50));
      connected = open(managerName, hobj);
      continue;
    }
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = 50;
    VXLONG length = 0, cc = 0, reason = 0;
    VXGET(hconn_, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &reason);
    if (cc == VXCC_FAILED) {
      // An empty queue is the normal end of a wait. Other failures count as a lost connection and
      // lead to a new one.
      connected = reason == VXRC_NO_MSG_AVAILABLE;
      continue;
    }
    // The reported length may exceed the buffer, so it is cut to the bytes actually held.
    answer(buffer.data(), std::min<long>(length, static_cast<long>(buffer.size())), &md);
  }
  close(hobj);
}

void FakeCommandServer::answer(const unsigned char* data, long length, const void* descriptor) {
  const VXMD& request = *static_cast<const VXMD*>(descriptor);
  Request parsed = parse(data, length);
  // The replies are built with the queue manager's own PCF builder, not with the
  // agent's PCFMessage: that class gives up on a parameter while the agent's
  // process-wide error state holds an error, which the collecting thread sets
  // and clears while this thread answers.
  std::vector<vx::pcf::Message> replies;
  // The reference points into the vector and is valid only until the next reply is added, so each
  // message is completed before another is started.
  auto reply = [&](long command) -> vx::pcf::Message& {
    replies.push_back({vx::pcf::header(VXCFT_RESPONSE, static_cast<VXLONG>(command)), {}});
    return replies.back();
  };
  using vx::pcf::Parameter;
  {
    // Held only while the replies are built. The puts below can wait for a full queue and must not
    // block SetObjects meanwhile.
    std::lock_guard<std::mutex> guard(mutex_);
    switch (parsed.command) {
      case 2:
        reply(2).add(Parameter::string(2015, "QM", 48));
        break;
      case 13:
      case 17:
        for (const FakeQueue& q : objects_.queues) {
          if (!matches(parsed.mask, q.name)) continue;
          vx::pcf::Message& r = reply(parsed.command);
          r.add(Parameter::string(2016, q.name, 48));
          // Both commands select queues by name, but 17 answers with three fixed integers and
          // skips the definition parameters that 13 returns.
          if (parsed.command == 17) {
            r.add(Parameter::integer(37, 3)).add(Parameter::integer(38, 2)).add(Parameter::integer(36, 5));
            continue;
          }
          r.add(Parameter::integer(20, static_cast<VXLONG>(q.type)))
              .add(Parameter::integer(7, static_cast<VXLONG>(q.definitionType)))
              .add(Parameter::integer(3, 0));
          if (!q.cluster.empty()) {
            r.add(Parameter::string(2029, q.cluster, 48)).add(Parameter::string(2031, q.clusterQmgr, 48));
          }
        }
        break;
      case 25:
        for (const FakeChannel& c : objects_.channels) {
          if (!matches(parsed.mask, c.name)) continue;
          reply(25).add(Parameter::string(3501, c.name, 20)).add(Parameter::integer(1511, static_cast<VXLONG>(c.type)));
        }
        break;
      case 70:
        for (const FakeClusterQmgr& c : objects_.clusterQmgrs) {
          if (!matches(parsed.mask, c.channel)) continue;
          reply(70)
              .add(Parameter::string(3501, c.channel, 20))
              .add(Parameter::string(2029, c.cluster, 48))
              .add(Parameter::string(2031, c.qmgr, 48));
        }
        break;
      case 42:
        for (const FakeInstance& i : objects_.instances) {
          if (!matches(parsed.mask, i.channel)) continue;
          reply(42)
              .add(Parameter::string(3501, i.channel, 20))
              .add(Parameter::integer(1511, static_cast<VXLONG>(i.type)))
              .add(Parameter::string(3506, i.connection, 264));
        }
        break;
      default:
        break;
    }
  }
  // Ensures that a request is answered even for an unknown command. Reason 2085 is among those
  // that SystemCommand::Process does not log.
  if (replies.empty()) {
    // Nothing matched: one failed reply, as the command server answers then.
    vx::pcf::Message& failed = reply(parsed.command);
    failed.header.CompCode = 2;
    failed.header.Reason = 2085;
  }
  // Three replies carry the numbers 1, 2 and 3, and only the last has Control 1, from which
  // SystemCommand::Process learns to expect three.
  for (size_t i = 0; i < replies.size(); ++i) {
    replies[i].header.MsgSeqNumber = static_cast<VXLONG>(i + 1);
    replies[i].header.Control = i + 1 == replies.size() ? 1 : 0;
    const std::vector<uint8_t> bytes = vx::pcf::build(replies[i], false);
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REPLY;
    // SystemCommand::OKToProcess accepts a reply only with this identifier and format.
    std::memcpy(md.CorrelId, request.MsgId, sizeof md.CorrelId);
    std::memcpy(md.Format, "VXADMIN ", 8);
    VXOD od = VXOD_DEFAULT;
    std::memcpy(od.ObjectName, request.ReplyToQ, sizeof od.ObjectName);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT;
    VXLONG cc = 0, reason = 0;
    // A full reply queue (its default depth is smaller than a large answer) waits for the reader.
    do {
      // reason is 0 on the first pass, so the pause comes only after a put that found the queue
      // full.
      if (reason == VXRC_Q_FULL) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(bytes.size()), bytes.data(), &cc, &reason);
    } while (cc == 2 && reason == VXRC_Q_FULL && !stop_.load());
    // Counts only replies that were put, while answered_ rises once per request after its last put
    // attempt.
    if (cc != 2) replies_.fetch_add(1);
  }
  answered_.fetch_add(1);
}

}  // namespace zvx::testing
