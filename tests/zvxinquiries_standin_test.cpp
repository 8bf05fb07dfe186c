// The channel, namelist, connection and listener cursor functions against a
// stand-in queue manager and its own command server, with the agent's
// collection thread in this process (on a clock ten times slower than the
// stand-in's): channel walks of each kind with cluster queue managers, the
// details record of both phases, a discarded first inquiry, channel
// instances, long namelists, connection handles and listeners.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "zvx/access/channel_inquiries.h"
#include "zvx/access/connection_inquiries.h"
#include "zvxrequests_standin_bed.h"

namespace zvx {
namespace {

const double kAgentScale = FixAgentClockScale("0.1");

// Builds a comma-separated list of distinct names, each padded to the full 48 characters: names(2,
// 'N') gives N0XXX...,N1XXX.... The full width makes the row split of NL.BIG predictable.
std::string names(int count, char letter) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(1, letter) + std::to_string(i);
    name += std::string(48 - name.size(), 'X');
    list += (i == 0 ? "" : ",") + name;
  }
  return list;
}

class ChannelInquiriesAgainstStandIn : public InquiryStandInBed {
 protected:
  void SetUp() override {
    InquiryStandInBed::SetUp();
    // An ASSERT that fails in the base's SetUp only returns from that function, so without this
    // check the script would run against a half-built bed.
    if (HasFatalFailure()) return;
    // Only L1 is started, which separates the listener status walk from the definition walk. The
    // two cluster channels supply the cluster queue managers QMINQ and QMREPOS.
    const std::string script =
        "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) CONNAME('hub(1414)') XMITQ(APP.OUT) DESCR('to the hub')\n"
        "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
        "DEFINE CHANNEL(TO.CL1.QMINQ) CHLTYPE(CLUSRCVR) CLUSTER(CL1) CONNAME('me(1414)')\n"
        "DEFINE CHANNEL(TO.CL1.QMREPOS) CHLTYPE(CLUSSDR) CLUSTER(CL1) QMNAME(QMREPOS) CONNAME('repos(1414)')\n"
        "DEFINE NAMELIST(NL.BIG) NAMES(" + names(30, 'N') + ")\n"
        "DEFINE NAMELIST(NL.EMPTY)\n"
        "DEFINE LISTENER(L1) TRPTYPE(TCP) PORT(1414) DESCR('first')\n"
        "DEFINE LISTENER(L2) TRPTYPE(TCP) PORT(1415)\n"
        "START LISTENER(L1)\n";
    const vx::test::RunResult r = installation_.run("runvxsc", {kQMgr}, script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // (name, chtype) of every row of one channel walk, in order.
  std::vector<std::pair<std::string, int32_t>> channelRows(int kind) {
    char name[49] = "*";
    char qmgr[49] = "QMINQ";
    chinfoDataHandle handle;
    zvx_qmch_data_data_t row{};
    std::vector<std::pair<std::string, int32_t>> rows;
    while (ZVX_GetChannelInfo(&row, &handle, name, qmgr, kind) != 0) rows.emplace_back(text(row.chname, 20), row.chtype);
    // The call that returned 0 must also have released the request, so a finished walk leaves
    // nothing for its caller to free.
    EXPECT_EQ(handle.request, nullptr);
    return rows;
  }
};

TEST_F(ChannelInquiriesAgainstStandIn, WalksOfEachKind) {
  // Confirms that the scale set during initialisation is the one in force.
  ASSERT_EQ(kAgentScale, 0.1);
  using Rows = std::vector<std::pair<std::string, int32_t>>;
  // The number is the row's chtype. 254 marks a cluster queue manager row, which carries the name
  // of its channel and so repeats names from the first list.
  const Rows channels = {{"FROM.HUB", 3}, {"TO.CL1.QMINQ", 8}, {"TO.CL1.QMREPOS", 9}, {"TO.HUB", 1}};
  const Rows clusterQmgrs = {{"TO.CL1.QMINQ", 254}, {"TO.CL1.QMREPOS", 254}};
  struct Case {
    int kind;
    Rows rows;
  };
  Rows both = channels;
  both.insert(both.end(), clusterQmgrs.begin(), clusterQmgrs.end());
  // Kind 0 walks both phases, 1 only the channel definitions and 2 only the cluster queue
  // managers.
  const Case cases[] = {{0, both}, {1, channels}, {2, clusterQmgrs}};
  for (const Case& c : cases) {
    Rows rows = channelRows(c.kind);
    // Channel definitions come first; within a phase the order is the queue manager's.
    auto firstCluster = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.second == 254; });
    EXPECT_TRUE(std::all_of(firstCluster, rows.end(), [](auto& r) { return r.second == 254; })) << c.kind;
    // The phases are sorted separately: sorting everything would hide a cluster row that came too
    // early. For kind 1 firstCluster is the end, and the second range is empty.
    std::sort(rows.begin(), firstCluster);
    std::sort(firstCluster, rows.end());
    EXPECT_EQ(rows, c.rows) << "kind " << c.kind;
  }
}

TEST_F(ChannelInquiriesAgainstStandIn, TheDetailsRecordServesBothPhases) {
  char name[49] = "TO.CL1.QMREPOS";
  char qmgr[49] = "QMINQ";
  chinfoDataHandle handle;
  ZVX_ChannelDetails* details = nullptr;
  // Collects the addresses handed out. One address for two rows means that each call overwrites
  // the record of the call before, so values must be used or copied inside the loop.
  std::set<ZVX_ChannelDetails*> records;
  std::vector<int32_t> types;
  while (ZVX_GetChannelDetails(&details, &handle, name, qmgr, 0) != 0) {
    records.insert(details);
    types.push_back(details->channelType);
    if (details->channelType == 254) {
      EXPECT_EQ(text(details->clusterQmgrName, 48), "QMREPOS");
      EXPECT_EQ(text(details->clusterName, 48), "CL1");
    }
  }
  EXPECT_EQ(types, (std::vector<int32_t>{9, 254}));
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(handle.details, nullptr);
}

TEST_F(ChannelInquiriesAgainstStandIn, ADiscardedFirstInquiryEndsTheWalkWhateverTheKind) {
  // The switch stays on for all three kinds and is turned off again at the end of the test.
  testSwitch({"csvfail", "3008"});
  for (int kind : {0, 1, 2}) {
    std::string log;
    char name[49] = "*";
    char qmgr[49] = "QMINQ";
    chinfoDataHandle handle;
    zvx_qmch_data_data_t row{};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int found = ZVX_GetChannelInfo(&row, &handle, name, qmgr, kind);
    log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, 0) << kind;
    EXPECT_EQ(handle.request, nullptr) << kind;
    // Kind 2 starts in phase 2. Kinds 0 and 1 must stop in phase 1; for kind 0 this shows that the
    // failure ended the walk before its second phase.
    EXPECT_EQ(handle.phase, kind == 2 ? 2 : 1) << kind << ": no cluster inquiry after a discarded channel inquiry";
    // The message tells which inquiry failed, 226 for channels and 227 for cluster queue managers,
    // and the next check rules out the other one.
    EXPECT_NE(log.find(kind == 2 ? "ZVXMI227E" : "ZVXMI226E"), std::string::npos) << log;
    EXPECT_EQ(log.find(kind == 2 ? "ZVXMI226E" : "ZVXMI227E"), std::string::npos) << log;
  }
  testSwitch({"csvfail", "0"});
}

TEST_F(ChannelInquiriesAgainstStandIn, ChannelInstancesEachGiveARow) {
  testSwitch({"channel", "TO.HUB", "status", "RETRYING"});
  // Two instances of one receiver give two rows with the same name, told apart by connam. The
  // sender is switched without an instance, and its row shows the connection name from its
  // definition.
  testSwitch({"channel", "FROM.HUB", "instance", "10.0.0.1", "status", "RUNNING"});
  testSwitch({"channel", "FROM.HUB", "instance", "10.0.0.2", "status", "RUNNING"});
  char name[49] = "*";
  char qmgr[49] = "QMINQ";
  chstatusDataHandle handle;
  zvx_qmchan_st_data_t row{};
  std::vector<std::string> rows;
  while (ZVX_GetChannelStatus(&row, &handle, name, qmgr) != 0) {
    rows.push_back(text(row.chname, 20) + " " + text(row.connam, 264) + " " + std::to_string(row.status));
    EXPECT_EQ(row.maxmsgl, -1);
    EXPECT_EQ(row.kaint, -2);
    EXPECT_EQ(text(row.sslcertu, 12), "");
    EXPECT_EQ(row.chldisp, -2);
    EXPECT_EQ(row.stcomprate, 0) << "a pair of two values";
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"FROM.HUB 10.0.0.1 3", "FROM.HUB 10.0.0.2 3", "TO.HUB hub(1414) 5"}));
}

TEST_F(ChannelInquiriesAgainstStandIn, NamelistsAreSpreadOverRows) {
  char name[49] = "NL.*";
  char qmgr[49] = "QMINQ";
  namelistDataHandle handle;
  zvx_qmnamels_data_t row{};
  std::vector<std::string> rows;
  while (ZVX_GetNamelistInfo(&row, &handle, name, qmgr) != 0) {
    const std::string list = text(row.nlnames, 1024);
    // Names are separated by single blanks and contain none, so a list has one name more than it
    // has blanks. An empty list needs its own case, or it would count as one.
    const int shown = list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), ' ')) + 1;
    rows.push_back(text(row.namelist, 48) + " " + std::to_string(row.nlcount) + " " + std::to_string(shown));
  }
  std::sort(rows.begin(), rows.end());
  // Twenty names of 48 characters with 19 blanks take 979 of the 1024 characters, and a 21st would
  // need 1028. The 30 names therefore split into 20 and 10, while nlcount repeats the total in
  // both rows. Sorting puts the shorter row first.
  EXPECT_EQ(rows, (std::vector<std::string>{"NL.BIG 30 10", "NL.BIG 30 20", "NL.EMPTY 0 0"}));
}

TEST_F(ChannelInquiriesAgainstStandIn, ListenersByStatusAndByDefinition) {
  char qmgr[49] = "QMINQ";
  lsstatusDataHandle statusHandle;
  zvx_qmlsstatus_data_t row{};
  std::vector<std::string> running;
  while (ZVX_GetListenerStatus(&row, &statusHandle, qmgr) != 0) {
    running.push_back(text(row.lsname, 48) + " " + std::to_string(row.status));
    EXPECT_GT(row.pid, 0);
    EXPECT_NE(text(row.stdat_tim, 16), "0000000000000000");
    // lsdesc is read up to its terminator, unlike the columns passed to text() with a width.
    std::string description(row.lsdesc);
    EXPECT_EQ(description.erase(description.find_last_not_of(' ') + 1), "first");
  }
  EXPECT_EQ(running, (std::vector<std::string>{"L1 2"}));
  listenerDataHandle definitionHandle;
  std::vector<std::string> defined;
  while (ZVX_GetListenerInfo(&row, &definitionHandle, qmgr) != 0) {
    defined.push_back(text(row.lsname, 48) + " " + std::to_string(row.port));
    // row still holds the values of running L1 from the status walk, so these checks also show
    // that the definition walk resets status and start time.
    EXPECT_EQ(row.status, -1);
    EXPECT_EQ(text(row.stdat_tim, 16), "0000000000000000");
  }
  std::sort(defined.begin(), defined.end());
  EXPECT_EQ(defined, (std::vector<std::string>{"L1 1414", "L2 1415"}));
}

TEST_F(ChannelInquiriesAgainstStandIn, ConnectionsAndTheirHandles) {
  // A second program holds APP.EMPTY open for input while it waits for a message.
  const std::string vxsget = std::string(VX_BIN_DIR) + "/vxsget";
  pid_t child = fork();
  if (child == 0) {
    execl(vxsget.c_str(), "vxsget", "-w", "80000", "APP.EMPTY", kQMgr, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers it
    // copied from the test process.
    _exit(127);
  }
  char qmgr[49] = "QMINQ";
  std::string holder;
  // The child needs time to connect and open its queue, so the walk is repeated. Each round clears
  // holder and goes on to the end even after a match, so the handle finishes its walk.
  ASSERT_TRUE(waitUntil([&] {
    appconnDataHandle handle;
    zvx_qmconnobj_data_t row{};
    char all[] = "*";
    holder.clear();
    while (ZVX_GetConnObj(&row, &handle, qmgr, all) != 0)
      if (text(row.objname, 48) == "APP.EMPTY") holder = std::string(row.connid, 48);
    return !holder.empty();
  })) << "no connection holds APP.EMPTY open";
  EXPECT_EQ(holder.find_first_not_of("0123456789ABCDEF"), std::string::npos) << holder;

  appconnDataHandle apps;
  zvx_qmconnapp_data_t app{};
  bool listed = false;
  while (ZVX_GetConnApp(&app, &apps, qmgr) != 0) {
    if (std::string(app.connid, 48) != holder) continue;
    listed = true;
    // The two parts, 32 and 16 characters, join to the 48-character connection id, which links the
    // rows of the two tables.
    EXPECT_EQ(std::string(app.extconn, 32) + std::string(app.conn, 16), holder);
    EXPECT_EQ(text(app.connopts, 8).size(), 8u);
    EXPECT_GT(app.pid, 0);
  }
  EXPECT_TRUE(listed);

  char id[49];
  std::memcpy(id, holder.data(), 48);
  // The connid column is 48 characters without a terminator, but the function takes the id as a C
  // string.
  id[48] = '\0';
  appconnDataHandle one;
  zvx_qmconnobj_data_t row{};
  std::vector<std::string> objects;
  while (ZVX_GetConnObj(&row, &one, qmgr, id) != 0) {
    // With an id in place of *, the walk must stay within that one connection.
    EXPECT_EQ(std::string(row.connid, 48), holder);
    objects.push_back(text(row.objname, 48));
  }
  EXPECT_NE(std::find(objects.begin(), objects.end(), "APP.EMPTY"), objects.end());
  // The child would otherwise go on waiting for a message that this test does not put. waitpid
  // then collects it, so no zombie is left.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace zvx
