#include "zvx/model/testing/fake_command_server.h"

#include <chrono>
#include <cstring>
#include <fnmatch.h>

#include "clock/clock.h"
#include "vx/vxc.h"
#include "zvx/model/testing/model_test_support.h"

namespace zvx::testing {

namespace {
struct Request {
  long command = 0;
  std::string mask = "*";
};

int32_t at(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The command and its object-name mask (parameter 2016 or 3501).
Request parse(const unsigned char* data, long length) {
  Request request;
  if (length < 36) return request;
  request.command = at(data + 12);
  long position = 36;
  while (position + 8 <= length) {
    int32_t type = at(data + position), strucLength = at(data + position + 4), id = at(data + position + 8);
    if (strucLength < 8 || position + strucLength > length) break;
    if (type == 4 && (id == 2016 || id == 3501) && strucLength >= 20) {
      int32_t n = at(data + position + 16);
      if (n >= 0 && 20 + n <= strucLength) {
        request.mask.assign(reinterpret_cast<const char*>(data + position + 20), static_cast<size_t>(n));
        request.mask.erase(request.mask.find_last_not_of(' ') + 1);
      }
    }
    position += strucLength;
  }
  return request;
}

bool matches(const std::string& mask, const std::string& name) {
  return fnmatch(mask.c_str(), name.c_str(), 0) == 0;
}
}  // namespace

FakeCommandServer::FakeCommandServer(const std::string& managerName)
    : thread_([this, managerName] { run(managerName); }) {
  while (!ready_.load()) std::this_thread::yield();
}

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
  if (cc == VXCC_FAILED) return false;
  VXOD od = VXOD_DEFAULT;
  std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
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
      connected = reason == VXRC_NO_MSG_AVAILABLE;
      continue;
    }
    answer(buffer.data(), std::min<long>(length, static_cast<long>(buffer.size())), &md);
  }
  close(hobj);
}

void FakeCommandServer::answer(const unsigned char* data, long length, const void* descriptor) {
  const VXMD& request = *static_cast<const VXMD*>(descriptor);
  Request parsed = parse(data, length);
  std::vector<std::unique_ptr<PCFMessage>> replies;
  auto reply = [&](long command) {
    replies.push_back(NewReply({.command = command, .sequence = 0, .last = 0}));
    return replies.back().get();
  };
  {
    std::lock_guard<std::mutex> guard(mutex_);
    switch (parsed.command) {
      case 2:
        reply(2)->NewParameter(2015, Padded("QM", 48).c_str());
        break;
      case 13:
      case 17:
        for (const FakeQueue& q : objects_.queues) {
          if (!matches(parsed.mask, q.name)) continue;
          PCFMessage* r = reply(parsed.command);
          r->NewParameter(2016, Padded(q.name, 48).c_str());
          if (parsed.command == 17) {
            r->NewParameter(37, 3L);
            r->NewParameter(38, 2L);
            r->NewParameter(36, 5L);
            continue;
          }
          r->NewParameter(20, q.type);
          r->NewParameter(7, q.definitionType);
          r->NewParameter(3, 0L);
          if (!q.cluster.empty()) {
            r->NewParameter(2029, Padded(q.cluster, 48).c_str());
            r->NewParameter(2031, Padded(q.clusterQmgr, 48).c_str());
          }
        }
        break;
      case 25:
        for (const FakeChannel& c : objects_.channels) {
          if (!matches(parsed.mask, c.name)) continue;
          PCFMessage* r = reply(25);
          r->NewParameter(3501, Padded(c.name, 20).c_str());
          r->NewParameter(1511, c.type);
        }
        break;
      case 70:
        for (const FakeClusterQmgr& c : objects_.clusterQmgrs) {
          if (!matches(parsed.mask, c.channel)) continue;
          PCFMessage* r = reply(70);
          r->NewParameter(3501, Padded(c.channel, 20).c_str());
          r->NewParameter(2029, Padded(c.cluster, 48).c_str());
          r->NewParameter(2031, Padded(c.qmgr, 48).c_str());
        }
        break;
      case 42:
        for (const FakeInstance& i : objects_.instances) {
          if (!matches(parsed.mask, i.channel)) continue;
          PCFMessage* r = reply(42);
          r->NewParameter(3501, Padded(i.channel, 20).c_str());
          r->NewParameter(1511, i.type);
          r->NewParameter(3506, Padded(i.connection, 264).c_str());
        }
        break;
      default:
        break;
    }
  }
  if (replies.empty()) {
    // Nothing matched: one failed reply, as the command server answers then.
    replies.push_back(NewReply({.command = parsed.command, .compCode = 2, .reason = 2085}));
  }
  for (size_t i = 0; i < replies.size(); ++i) {
    auto* cfh = reinterpret_cast<VXCFH*>(replies[i]->Address());
    cfh->MsgSeqNumber = static_cast<VXLONG>(i + 1);
    cfh->Control = i + 1 == replies.size() ? 1 : 0;
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REPLY;
    std::memcpy(md.CorrelId, request.MsgId, sizeof md.CorrelId);
    std::memcpy(md.Format, "VXADMIN ", 8);
    VXOD od = VXOD_DEFAULT;
    std::memcpy(od.ObjectName, request.ReplyToQ, sizeof od.ObjectName);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT;
    VXLONG cc = 0, reason = 0;
    // A full reply queue (its default depth is smaller than a large answer) waits for the reader.
    do {
      if (reason == VXRC_Q_FULL) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(replies[i]->DataLength()), replies[i]->Address(), &cc,
             &reason);
    } while (cc == 2 && reason == VXRC_Q_FULL && !stop_.load());
    if (cc != 2) replies_.fetch_add(1);
  }
  answered_.fetch_add(1);
}

}  // namespace zvx::testing
