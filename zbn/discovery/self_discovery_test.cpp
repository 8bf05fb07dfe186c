/*
 * Builds registry trees, profile scripts, package lists and live processes under a root directory
 * of its own, lets ZBN_SelfDiscovery run over them and compares what it found. A test first sets
 * the agent's parameter document, then writes the files, and only then calls discovery. Results
 * are read in three ways: from the linked broker and component records, from the trace, and from
 * the captured catalogue messages. A message capture or trace capture has to exist before the
 * calls whose output it is to see. Fresh discovery objects are used where a case must not inherit
 * records from the one before.
 */
#include "zbn/discovery/self_discovery.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf/testing/fifo_call.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/discovery/spawn.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/runtime/testing/message_capture.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DiscoveryRoot;
using testing::MessageCapture;

// Common ground of the tests. gtest makes a new fixture for each test, so root_ and agent_ are
// constructed before SetUp runs and start anew each time. root_ is declared first and is therefore
// destroyed last.
class DiscoveryTest : public ::testing::Test {
 protected:
  // The trace is set to "*:0" here because tests switch on the unit's flags and leave them on;
  // without this the next test would start with the former setting.
  void SetUp() override {
    agent_.install();
    RAS1_Configure("*:0");
  }
  void TearDown() override { agent_.uninstall(); }

  // Parameters with the profile path list and MonitorBroker entries given.
  void setParms(const std::string& profiles, const std::string& monitorBrokers = "",
                const std::string& rootAttributes = "") {
    // The pieces are joined as plain text with no escaping, so rootAttributes must be complete
    // attributes, such as discoveryInterval="300", and monitorBrokers complete elements.
    std::string document = "<ZBNAgent agentId=\"BK01\" " + rootAttributes;
    // With no profiles the attribute is left out altogether, which differs from giving it an empty
    // value.
    if (!profiles.empty()) document += " defaultVxsiProfilePath=\"" + profiles + "\"";
    document += ">" + monitorBrokers + "</ZBNAgent>";
    agent_.setParmsDocument(document);
  }

  // registry("vxsi") is /var/vxsi/registry below the root of the test, not the directory of the
  // host.
  std::string registry(const char* which) const { return root_.path(std::string("/var/") + which + "/registry"); }

  // The state dump of the trace, from its heading on.
  static std::string dumpOf(const agf::TraceCapture& trace) {
    // Records traced before the heading are dropped, so a golden file holds the dump alone. A
    // trace without a dump gives an empty text.
    std::string text = trace.text();
    size_t start = text.find("ZBNAgent self-discovery contents:");
    return start == std::string::npos ? "" : text.substr(start);
  }
  static std::string golden(const std::string& name) {
    // The expected text is read whole, line ends included, so a comparison with it is exact to the
    // byte.
    std::ifstream in(std::string(ZBN_DISCOVERY_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Both id and key must match, because one id is logged from several places: ZBNA070W appears in
  // these tests with the keys 022, 024 and 071.
  bool logged(const MessageCapture& capture, const std::string& id, const std::string& key) const {
    for (const testing::LoggedMessage& message : capture.messages())
      if (message.id == id && message.key == key) return true;
    return false;
  }

  DiscoveryRoot root_;
  AgentDouble agent_;
};

// Brokers of the older layout in /var/fvxi/registry and /var/fvxps/registry,
// a configuration manager, a version-6 directory left to pass 3, and a
// /var/vxsi/registry that is not read because the others exist.
TEST_F(DiscoveryTest, OlderLayoutRegistriesGiveTheGoldenDump) {
  setParms("");
  MessageCapture capture;
  auto values = DiscoveryRoot::requiredValues("QMA");
  values["BrokerUUID"] = "1234-uuid";
  values["LilPath"] = "/opt/lil";
  values["HttpListenerPort"] = "7080";
  values["HttpListenerTraceLevel"] = "none";
  values["HttpListenerTraceSize"] = "1024";
  values["StatisticsMajorInterval"] = "60";
  values["FADLevel"] = "2";
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "BRKA", values);
  auto noQueueManager = DiscoveryRoot::requiredValues("QMB");
  // brkb is the one component here whose queue manager name is missing; the messages checked below
  // are about missing values and incomplete records.
  noQueueManager.erase("QueueManagerName");
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "brkb", noQueueManager);
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "ConfigMgr", DiscoveryRoot::requiredValues("QMC"));
  DiscoveryRoot::writeVersion6Component(registry("fvxi"), "LATER", DiscoveryRoot::requiredValues("QM6"), true);
  DiscoveryRoot::writeOlderComponent(registry("fvxps"), "BRKA", DiscoveryRoot::requiredValues("QMP"));
  DiscoveryRoot::writeOlderComponent(registry("vxsi"), "UNREAD", DiscoveryRoot::requiredValues("QMU"));
  root_.writePackageList({"vxsi.ev.core-5.1.0.2-1.x86_64", "other-1.0-1"});

  // Flag 0x80 of the unit turns the state dump on. It must be set before discovery runs, since
  // under the fixture's "*:0" no dump is written.
  RAS1_Configure("zbnasdsc:0x80");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  EXPECT_EQ(dumpOf(trace), golden("older.dump"));
  EXPECT_TRUE(logged(capture, "ZBNA068E", "zbnasdsc.023"));
  EXPECT_TRUE(logged(capture, "ZBNA070W", "zbnasdsc.024"));
  EXPECT_TRUE(logged(capture, "ZBNA066W", "zbnasdsc.031"));

  // The same name under two registry types is two records; the component
  // type must match too.
  int records = 0;
  // The list is walked by hand because a lookup returns one record, which would hide that there
  // are two of this name.
  for (BrokerDiscoveredData* b = discovery.getDiscoveredBrokers(); b != nullptr; b = b->next)
    if (std::strcmp(b->brokerNameNative, "BRKA") == 0) ++records;
  EXPECT_EQ(records, 2);
  ASSERT_NE(discovery.getBroker("BRKA", 2), nullptr);
  // The broker was recorded with component type 2, so the same name with type 1 finds nothing.
  EXPECT_EQ(discovery.getBroker("BRKA", 1), nullptr);
  // Lookup respects case, although the list is sorted without regard to it: "brka" does not find
  // "BRKA".
  EXPECT_EQ(discovery.getBrokerWithoutUpdate("brka", 2), nullptr);
}

TEST_F(DiscoveryTest, VxsiRegistryIsReadOnlyWhenBothOlderRegistriesAreAbsent) {
  setParms("");
  DiscoveryRoot::writeOlderComponent(registry("vxsi"), "ONLY", DiscoveryRoot::requiredValues("QM1"));
  {
    // The inner block ends this object before the second run, which has to begin with an empty
    // list.
    ZBN_SelfDiscovery discovery;
    discovery.discoverBrokers();
    BrokerDiscoveredData* broker = discovery.getDiscoveredBrokers();
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->registryType, kVxsiRegistry);
    EXPECT_EQ(broker->componentType, 1);
    EXPECT_STREQ(broker->qmgrName, "QM1");
  }
  // An empty directory is enough. What counts is that an older registry exists, not that it holds
  // a broker, so ONLY is no longer found.
  DiscoveryRoot::makeDirectory(registry("fvxps"));
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  EXPECT_EQ(discovery.getDiscoveredBrokers(), nullptr);
}

// Version-6 brokers through the profile path list: a profile that prints
// text of its own (and more on its standard error than the log keeps), two
// separators in a row, a profile that cannot be read.
TEST_F(DiscoveryTest, Version6BrokersAreFoundThroughProfileScripts) {
  const std::string first = root_.path("/v6a");
  const std::string second = root_.path("/v6b");
  DiscoveryRoot::writeProfile(root_.path("/prof/a.sh"), first);
  // The extra script text prints a line that starts like a marker and sends 70000 bytes to
  // standard error. Neither may keep discovery from learning the registry that this profile sets.
  DiscoveryRoot::writeProfile(root_.path("/prof/b.sh"), second,
                              "echo '@@ not a marker'\nhead -c 70000 /dev/zero >&2\n");
  auto values = DiscoveryRoot::requiredValues("QMV6");
  values["FADLevel"] = "3";
  values["converters"] = "/opt/conv";
  DiscoveryRoot::writeVersion6Component(first + "/registry", "V6BRK", values, true);
  DiscoveryRoot::writeVersion6Component(second + "/registry", "OTHER", DiscoveryRoot::requiredValues("QMO"), true);
  // The list holds a.sh, an empty entry, none.sh, which is not written, and b.sh. The two useless
  // entries must be passed over rather than end the search, which the lookup of OTHER at the end
  // proves.
  setParms(root_.path("/prof/a.sh") + ";;" + root_.path("/prof/none.sh") + ";" + root_.path("/prof/b.sh"));
  root_.writePackageList({"vxsi60-6.0.0.3-1.x86_64"});

  RAS1_Configure("zbnasdsc:0x80");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  // gtest's capture redirects the descriptor itself, so output of child processes is caught as
  // well. It is taken back straight after the run, before the checks write anything of their own.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // The note on what the log left out names the profile, not the shell that reads it.
  EXPECT_NE(logged.find("\n" + root_.path("/prof/b.sh") + ": " + std::to_string(70000 - kLoggedOutputBytes) +
                        " more bytes of its output left out\n"),
            std::string::npos);
  EXPECT_EQ(dumpOf(trace), golden("version6.dump"));
  BrokerDiscoveredData* broker = discovery.getBrokerWithoutUpdate("V6BRK", 1);
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(broker->registryType, kVxsi6Registry);
  EXPECT_EQ(broker->profilePath, root_.path("/prof/a.sh"));
  // The profile names /v6a, and the registry read is the directory "registry" below it.
  EXPECT_EQ(broker->registryPath, first + "/registry");
  // A record with FADLevel 3 is expected to show release 6.0; the configuration manager with level
  // 4 further down shows 6.1.
  EXPECT_STREQ(broker->release, "6.0");
  EXPECT_STREQ(discovery.getRK6Version(), "6.0");
  EXPECT_EQ(discovery.isProductInstalled(), 1);
  EXPECT_NE(discovery.getBrokerWithoutUpdate("OTHER", 1), nullptr);
}

TEST_F(DiscoveryTest, EveryProfileFailingFallsBackToTheDefaultRegistry) {
  // This profile can be read and run but sets no registry, so it counts as failing just as the
  // missing file does.
  DiscoveryRoot::writeFile(root_.path("/prof/unset.sh"), "echo no registry here\n");
  setParms(root_.path("/prof/missing.sh") + ";" + root_.path("/prof/unset.sh"));
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "DEFAULT6", DiscoveryRoot::requiredValues("QMD"), true);
  MessageCapture capture;
  RAS1_Configure("zbnasdsc:detail");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  // The trace speaks of no path found although a list was given: entries that yield no registry
  // are treated like an absent list.
  EXPECT_TRUE(trace.contains("No defaultVxsiProfilePath found in zbn.xml. Will use the default one"));
  BrokerDiscoveredData* broker = discovery.getBrokerWithoutUpdate("DEFAULT6", 1);
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(broker->registryPath, registry("vxsi"));
  // A broker of the default registry was not reached through a profile, so its profile path stays
  // empty.
  EXPECT_STREQ(broker->profilePath, "");
  // No package list: "n/a" and message 126.
  EXPECT_STREQ(discovery.getVXSIVersion(), "n/a");
  EXPECT_TRUE(logged(capture, "ZBNA126E", "zbnasdsc.020"));
}

TEST_F(DiscoveryTest, MonitorBrokerEntriesWithAProfileAreLookedUpInTheirRegistry) {
  const std::string own = root_.path("/own");
  DiscoveryRoot::writeProfile(root_.path("/prof/own.sh"), own);
  DiscoveryRoot::writeVersion6Component(own + "/registry", "HIDDEN", DiscoveryRoot::requiredValues("QMH"), true);
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "SEEN", DiscoveryRoot::requiredValues("QMS"), true);
  const std::string profile = root_.path("/prof/own.sh");
  // The four entries differ in where the broker lives: NOSUCH is in neither registry, SEEN is in
  // the default registry and not in that of its profile, HIDDEN is only in that of its profile,
  // and NOPROFILE gives no place to look.
  setParms("",
           "<MonitorBroker name=\"NOSUCH\" vxsiProfilePath=\"" + profile + "\"/>"
           "<MonitorBroker name=\"SEEN\" vxsiProfilePath=\"" + profile + "\"/>"
           "<MonitorBroker name=\"HIDDEN\" vxsiProfilePath=\"" + profile + "\"/>"
           "<MonitorBroker name=\"NOPROFILE\"/>");
  RAS1_Configure("zbnasdsc:detail");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  EXPECT_TRUE(trace.contains("Found broker in checkBrokerIn ParmData"));
  BrokerDiscoveredData* hidden = discovery.getBrokerWithoutUpdate("HIDDEN", 1);
  ASSERT_NE(hidden, nullptr);
  // Only the entry's own profile leads to this broker, so the record must carry that path.
  EXPECT_EQ(hidden->profilePath, profile);
  EXPECT_EQ(hidden->isCreated, 1);
  BrokerDiscoveredData* seen = discovery.getBrokerWithoutUpdate("SEEN", 1);
  ASSERT_NE(seen, nullptr);
  // SEEN was already recorded from the default registry, so its entry neither adds a second record
  // nor fills in the profile path.
  EXPECT_STREQ(seen->profilePath, "");
  EXPECT_EQ(discovery.getBrokerWithoutUpdate("NOSUCH", 1), nullptr);
  int count = 0;
  for (BrokerDiscoveredData* b = discovery.getDiscoveredBrokers(); b != nullptr; b = b->next) ++count;
  // HIDDEN and SEEN. An entry whose broker is not found leaves no empty record behind.
  EXPECT_EQ(count, 2);
}

// A version-6 configuration manager with FAD level 4 and a user name server
// in a directory of another name.
TEST_F(DiscoveryTest, Version6ComponentsAndTheirRefreshes) {
  setParms("");
  const std::string v6 = registry("vxsi");
  auto configMgr = DiscoveryRoot::requiredValues("QMCM");
  configMgr["ComponentType"] = "ConfigMgr";
  configMgr["FADLevel"] = "4";
  DiscoveryRoot::writeVersion6Component(v6, "CM1", configMgr, false);
  // The directory is named UNS1, so this component can be known as a user name server only by its
  // ComponentType value.
  auto uns = DiscoveryRoot::requiredValues("QMOWN");
  uns["ComponentType"] = "UserNameServer";
  DiscoveryRoot::writeVersion6Component(v6, "UNS1", uns, false);
  // The type "Other" gives this directory no record of its own: the list ends after UNS1. It is
  // here to supply QMSHARED, a name that tells which directory was read.
  auto shared = DiscoveryRoot::requiredValues("QMSHARED");
  shared["ComponentType"] = "Other";
  DiscoveryRoot::writeVersion6Component(v6, "UserNameServer", shared, false);

  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  EXPECT_EQ(discovery.isConfigMgrInstalled(), 1);
  EXPECT_EQ(discovery.isUserNameSvrInstalled(), 1);
  EXPECT_STREQ(discovery.getRK6Version(), "6.1");
  OtherComponentDiscoveredData* cm = discovery.getDiscoveredComponents();
  ASSERT_NE(cm, nullptr);
  EXPECT_STREQ(cm->name, "CM1");
  EXPECT_STREQ(cm->release, "6.1");
  EXPECT_EQ(cm->componentType, 3);
  OtherComponentDiscoveredData* unsRecord = cm->next;
  ASSERT_NE(unsRecord, nullptr);
  EXPECT_STREQ(unsRecord->name, "UNS1");
  // Type 3 is the configuration manager's number as well. A user name server of the older layout
  // gets 4, as the next test expects.
  EXPECT_EQ(unsRecord->componentType, 3);
  // The run reads the directory "UserNameServer" of the same registry.
  EXPECT_STREQ(unsRecord->qmgrName, "QMSHARED");
  EXPECT_STREQ(unsRecord->userNameServerQmgr, "QMSHARED");
  // The component table's refresh treats it as a configuration manager.
  discovery.getDataLock();
  // Called with the data lock held. The record fetched earlier is used again afterwards, so the
  // refresh has to update it in place and not replace it.
  discovery.getUpdatedDiscoveredComponents();
  discovery.releaseDataLock();
  // QMOWN stands in UNS1's own directory, so the change from QMSHARED shows that the refresh read
  // another directory than the run did.
  EXPECT_STREQ(unsRecord->qmgrName, "QMOWN");
  EXPECT_STREQ(unsRecord->userNameServerQmgr, "UNSQM");
  EXPECT_EQ(unsRecord->next, nullptr);
}

TEST_F(DiscoveryTest, OlderLayoutUserNameServerMissingValues) {
  setParms("");
  MessageCapture capture;
  // Only AdminAgentPID is written, so the required values are missing. The record is kept all the
  // same, with type 4, and the gap is reported as message 070.
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "UserNameServer", {{"AdminAgentPID", "0"}});
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  OtherComponentDiscoveredData* uns = discovery.getDiscoveredComponents();
  ASSERT_NE(uns, nullptr);
  EXPECT_EQ(uns->componentType, 4);
  EXPECT_EQ(uns->isCreated, 1);
  EXPECT_TRUE(logged(capture, "ZBNA070W", "zbnasdsc.022"));
}

// One content of installed.xml with the results expected for it; installed and version are what
// the discovery object must return, not input.
struct ToolkitCase {
  const char* name;
  const char* installedXml;  // null: no installed.xml
  int installed;
  const char* version;
};

TEST_F(DiscoveryTest, DevelopmentToolkits) {
  // A version counts only when it follows the toolkit's offering. The 9.9 that comes before the
  // offering and the 1.0 that belongs to another one both give an empty version, and the first of
  // these still counts as installed.
  const ToolkitCase cases[] = {
      {"offering and version", "<x>\n<offering id='plovane.toolkit'>\n<p name='cic.info.version' value='6.1.2'/>\n",
       1, "6.1.2"},
      {"offering without version", "<offering id='plovane.toolkit'>\n<other/>\n", 1, ""},
      {"version before offering", "<p name='cic.info.version' value='9.9'/>\n<offering id='plovane.toolkit'/>\n", 1,
       ""},
      {"other offering", "<offering id='another'>\n<p name='cic.info.version' value='1.0'/>\n", 0, ""},
      {"no installed.xml", nullptr, 0, ""},
  };
  setParms("");
  for (const ToolkitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string installer = root_.path("/inst");
    const std::string data = root_.path("/instdata");
    // The chain has three links: location= in this file leads to the installer,
    // cic.appDataLocation= in its config.ini leads to the data directory, and installed.xml there
    // names the offering. The lines put before both keys show that a key need not stand first.
    DiscoveryRoot::writeFile(root_.path("/etc/.orv/registry/Tarnholm.dat"), "other=1\nlocation=" + installer + "\n");
    DiscoveryRoot::writeFile(installer + "/eclipse/configuration/config.ini",
                             "x=y\ncic.appDataLocation=" + data + "\n");
    // Removes the file of the case before; otherwise "no installed.xml" would find the one written
    // for "other offering".
    unlink((data + "/installed.xml").c_str());
    if (c.installedXml != nullptr) DiscoveryRoot::writeFile(data + "/installed.xml", c.installedXml);
    ZBN_SelfDiscovery discovery;
    EXPECT_EQ(discovery.findFRKToolkit61(), c.installed);
    EXPECT_STREQ(discovery.getRKToolkitVersion(), c.version);
  }
  // The directory alone makes the version 6 control center count as installed, and it must not be
  // taken for 6.1.
  DiscoveryRoot::makeDirectory(root_.path("/opt/orv/Quelbrook"));
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  EXPECT_EQ(discovery.isRKv6CtrlCenterInstalled(), 1);
  EXPECT_EQ(discovery.isRKv61CtrlCenterInstalled(), 0);
}

// A FIFO with no writer in place of any file of the toolkit's chain is a file
// that cannot be read: discovery goes on at once and finds no toolkit.
TEST_F(DiscoveryTest, AFifoInTheToolkitChainIsAFileThatCannotBeRead) {
  const std::string installer = root_.path("/inst");
  const std::string data = root_.path("/instdata");
  const struct {
    const char* name;
    std::string fifo;  // empty: every file is a regular file
    int installed;
    const char* version;
  } cases[] = {
      {"regular files", "", 1, "6.1.2"},
      {"registry", root_.path("/etc/.orv/registry/Tarnholm.dat"), 0, ""},
      {"configuration", installer + "/eclipse/configuration/config.ini", 0, ""},
      {"installed.xml", data + "/installed.xml", 0, ""},
  };
  setParms("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole chain is written again in each round, because the round before may have removed
    // one of its files together with the FIFO.
    DiscoveryRoot::writeFile(root_.path("/etc/.orv/registry/Tarnholm.dat"), "location=" + installer + "\n");
    DiscoveryRoot::writeFile(installer + "/eclipse/configuration/config.ini", "cic.appDataLocation=" + data + "\n");
    DiscoveryRoot::writeFile(data + "/installed.xml",
                             "<offering id='plovane.toolkit'>\n<p name='cic.info.version' value='6.1.2'/>\n");
    // A regular file has just been written at this path, so makeFifo has to put the FIFO in its
    // place.
    if (!c.fifo.empty()) {
      ASSERT_TRUE(agf::testing::makeFifo(c.fifo));
    }
    ZBN_SelfDiscovery discovery;
    // Starts at -1, a value the cases do not expect, so a call that never came to its end is not
    // mistaken for "no toolkit".
    int installed = -1;
    // The time limit turns a reader that hangs on the FIFO into a failed test instead of a test
    // run that never ends.
    ASSERT_TRUE(agf::testing::endsWithin(c.fifo, [&] { installed = discovery.findFRKToolkit61(); }));
    EXPECT_EQ(installed, c.installed);
    EXPECT_STREQ(discovery.getRKToolkitVersion(), c.version);
    // The FIFO must go before the next round writes this path: opening a FIFO for writing waits
    // until somebody reads it.
    if (!c.fifo.empty()) unlink(c.fifo.c_str());
  }
}

// The content of a registry value file that is a FIFO with no writer.
constexpr char kFifo[] = "(FIFO)";

// One value file and the lookup made for it: the fields up to valueName are input, the last three
// are what is expected.
struct ValueCase {
  const char* name;
  const char* content;  // null: no file; kFifo: a FIFO
  int pathLength;       // 0: a short path; else the length of the whole path
  int logFlag;
  const char* valueName;
  int result;
  const char* output;
  bool message;
};

TEST_F(DiscoveryTest, RegistryValues) {
  // Three rules lie behind the cases. The result is the first word after any blanks or line
  // breaks; an empty file is found and gives an empty word, while a missing one gives result 0;
  // and a missing ComponentType is not logged even when the flag asks for it. The last two rows
  // mark the limit: a path of 207 characters is read, one of 208 counts as missing.
  const ValueCase cases[] = {
      {"several words", "first second\nthird", 0, 1, "QueueManagerName", 1, "first", false},
      {"two blanks around the first word", "  1234-abcd  other\n", 0, 1, "BrokerUUID", 1, "1234-abcd", false},
      {"leading blanks", "  \n\tword", 0, 1, "QueueManagerName", 1, "word", false},
      {"empty file", "", 0, 1, "QueueManagerName", 1, "", false},
      {"missing, logged", nullptr, 0, 1, "QueueManagerName", 0, "", true},
      {"missing, not logged", nullptr, 0, 0, "QueueManagerName", 0, "", false},
      {"missing component type", nullptr, 0, 1, "ComponentType", 0, "", false},
      {"FIFO, logged as missing", kFifo, 0, 1, "QueueManagerName", 0, "", true},
      {"path of 207 characters", "ok", 207, 1, "QueueManagerName", 1, "ok", false},
      {"path of 208 characters", "ok", 208, 1, "QueueManagerName", 0, "", true},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    std::string directory = root_.path("/values");
    if (c.pathLength != 0) {
      // The 2 stands for the slashes before the filler and before the value name. With a directory
      // of 30 characters and QueueManagerName (16), fixed is 48 and 159 letters are added: 30 + 1
      // + 159 + 1 + 16 = 207. The root's path must be short enough for this, as the subtraction is
      // unsigned.
      size_t fixed = directory.size() + 2 + std::strlen(c.valueName);
      directory += "/" + std::string(static_cast<size_t>(c.pathLength) - fixed, 'd');
    }
    DiscoveryRoot::makeDirectory(directory);
    const std::string file = directory + "/" + c.valueName;
    // The cases with short paths share one file, so the file or FIFO of the case before is removed
    // first. The missing-value cases depend on that.
    unlink(file.c_str());
    // Compared by address, not by text: the rows that name kFifo itself are meant, whatever
    // characters it holds.
    if (c.content == kFifo) {
      ASSERT_TRUE(agf::testing::makeFifo(file));
    } else if (c.content != nullptr) {
      DiscoveryRoot::writeFile(file, c.content);
    }
    ZBN_SelfDiscovery discovery;
    // Filled beforehand, so that a failed lookup must be seen to empty the output and not merely
    // to leave it alone.
    char output[1024] = "stale";
    int result = -1;
    ASSERT_TRUE(agf::testing::endsWithin(file, [&] {
      result = discovery.lookupRegistryValue(directory.c_str(), c.valueName, output, sizeof output, c.logFlag);
    }));
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(output, c.output);
    EXPECT_EQ(logged(capture, "ZBNA066W", "zbnasdsc.031"), c.message);
  }
  // A word longer than the buffer is cut.
  DiscoveryRoot::writeFile(root_.path("/values/long"), "abcdefghij");
  ZBN_SelfDiscovery discovery;
  // Five bytes hold four characters and the terminator, so "abcdefghij" comes back as "abcd" and
  // still counts as found.
  char small[5];
  EXPECT_EQ(discovery.lookupRegistryValue(root_.path("/values").c_str(), "long", small, sizeof small, 1), 1);
  EXPECT_STREQ(small, "abcd");
  MessageCapture capture;
  char output[64];
  // A value below a listener key is reported with a key of its own, 064, and not with the 031 of
  // the plain lookup.
  EXPECT_EQ(discovery.lookupRegistryKeyValue(root_.path("/values").c_str(), "HTTPConnector", "port", output,
                                             sizeof output),
            0);
  EXPECT_TRUE(logged(capture, "ZBNA066W", "zbnasdsc.064"));
}

// A registry number is the decimal conversion of its value's first word: its
// leading digits, 0 when it has none; an empty value file counts as found and
// gives 0. A number past 32 bits is held at the most instead of wrapping.
TEST_F(DiscoveryTest, ARegistryNumberIsTheLeadingDigitsOfItsFirstWord) {
  setParms("");
  const struct {
    const char* text;  // the whole content of the value files
    int32_t number;
  } cases[] = {
      {"300\n", 300},   {"12abc\n", 12},  {"", 0},      {"\n", 0},          {"-5\n", 0},
      {"+5\n", 0},      {"0x10\n", 0},    {"12 13\n", 12}, {"  300  \n", 300}, {"\n\n 42\n", 42},
      {"1e3\n", 1},     {"abc\n", 0},     {"2147483647\n", 2147483647},      {"99999999999\n", 2147483647},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value file ") + ::testing::PrintToString(std::string(c.text)));
    MessageCapture capture;
    // Each case gets a broker of its own, NUM0, NUM1 and so on. The earlier ones stay in the
    // registry, so the record is fetched by name rather than from the head of the list.
    const std::string name = "NUM" + std::to_string(n++);
    DiscoveryRoot::writeVersion6Component(registry("vxsi"), name, DiscoveryRoot::requiredValues("QMB"), true);
    const std::string current = registry("vxsi") + "/" + name + "/CurrentVersion";
    // Overwrites these files after the component has been written in full, so that only their
    // content is unusual. converters is not compared as a number below; it is here for the check
    // that no message calls it missing.
    for (const char* value : {"ConfigurationTimeout", "AdminAgentPID", "converters"})
      DiscoveryRoot::writeFile(current + "/" + value, c.text);
    DiscoveryRoot::writeFile(current + "/HTTPListener/HTTPConnector/port", c.text);
    ZBN_SelfDiscovery discovery;
    discovery.discoverBrokers();
    BrokerDiscoveredData* broker = discovery.getBrokerWithoutUpdate(name.c_str(), 1);
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->configurationTimeout, c.number);
    EXPECT_EQ(broker->adminAgentPID, c.number);
    EXPECT_EQ(broker->httpListenerPort, c.number);
    // Each value was found, however it reads: none is logged as missing, and
    // the record has its required values.
    for (const testing::LoggedMessage& message : capture.messages()) {
      // Other values may be absent and logged, so only messages that name one of the four files
      // written here are held against the run.
      if (message.id != "ZBNA066W") continue;
      for (const char* value : {"ConfigurationTimeout", "AdminAgentPID", "converters", "port"})
        EXPECT_EQ(message.text.find(value), std::string::npos) << message.text;
    }
    // Covers the brokers of earlier cases too, as they are read again in each run and still hold
    // their odd contents.
    EXPECT_FALSE(logged(capture, "ZBNA070W", "zbnasdsc.071"));
  }
}

// A value file that cannot be opened is logged (066) at every refresh that
// misses it, and a record without its required values (070) at every
// discovery pass, as long as they stay missing.
TEST_F(DiscoveryTest, AMissingValueIsLoggedAtEveryRefresh) {
  setParms("");
  MessageCapture capture;
  auto values = DiscoveryRoot::requiredValues("QMF");
  // converters is not among the supplied values either, so two files are missing: both are logged
  // as 066, and the record is reported as incomplete.
  values.erase("ConfigurationTimeout");
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "FAULTY", values, true);
  const std::string directory = registry("vxsi") + "/FAULTY/CurrentVersion";
  // Counts captured messages by id, key and a piece of their text. The default insert is empty,
  // and an empty piece is found in every text, so it sets no condition.
  auto count = [&](const std::string& id, const std::string& key, const std::string& insert = "") {
    int lines = 0;
    for (const testing::LoggedMessage& message : capture.messages())
      if (message.id == id && message.key == key && message.text.find(insert) != std::string::npos) ++lines;
    return lines;
  };
  ZBN_SelfDiscovery discovery;
  // One object runs ten times, so each count of 10 below means once for each pass, with no memory
  // of what was logged before.
  for (int cycle = 0; cycle < 10; ++cycle) EXPECT_EQ(discovery.discoverBrokers(), 1);
  EXPECT_EQ(count("ZBNA066W", "zbnasdsc.031", "converters"), 10);
  EXPECT_EQ(count("ZBNA066W", "zbnasdsc.031", "ConfigurationTimeout"), 10);
  EXPECT_EQ(count("ZBNA070W", "zbnasdsc.071"), 10);
  // A collector's refresh reads the values again, and logs them again.
  for (int cycle = 0; cycle < 5; ++cycle) ASSERT_NE(discovery.getBroker("FAULTY", 1), nullptr);
  // Ten passes and five refreshes make 15. The count for 070 stays at 10, because getBroker reads
  // the values again without judging the record as a whole.
  EXPECT_EQ(count("ZBNA066W", "zbnasdsc.031", "converters"), 15);
  EXPECT_EQ(count("ZBNA070W", "zbnasdsc.071"), 10);

  // Found: nothing more is logged.
  DiscoveryRoot::writeFile(directory + "/converters", "/opt/conv\n");
  DiscoveryRoot::writeFile(directory + "/ConfigurationTimeout", "300\n");
  // The same object picks up files that appeared later. The counts stay at 15, 15 and 10, so a
  // value is no longer logged once it is there.
  for (int cycle = 0; cycle < 3; ++cycle) discovery.discoverBrokers();
  EXPECT_EQ(count("ZBNA066W", "zbnasdsc.031", "converters"), 15);
  EXPECT_EQ(count("ZBNA066W", "zbnasdsc.031", "ConfigurationTimeout"), 15);
  EXPECT_EQ(count("ZBNA070W", "zbnasdsc.071"), 10);
}

TEST_F(DiscoveryTest, RequiredValuesMissingInVersion6Registry) {
  setParms("");
  MessageCapture capture;
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "BARE", {{"AdminAgentPID", "0"}}, false);
  ZBN_SelfDiscovery discovery;
  // The run still succeeds and the broker is still recorded; missing values cost two messages, not
  // the record.
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  EXPECT_TRUE(logged(capture, "ZBNA068E", "zbnasdsc.070"));
  EXPECT_TRUE(logged(capture, "ZBNA070W", "zbnasdsc.071"));
  BrokerDiscoveredData* broker = discovery.getBrokerWithoutUpdate("BARE", 1);
  ASSERT_NE(broker, nullptr);
  EXPECT_STREQ(broker->qmgrName, "");
  // -1 differs from the 0 that an empty port file gives in the number test above.
  EXPECT_EQ(broker->httpListenerPort, -1);
}

// A process whose command name is "qfnbroker": a copy of sleep.
class RunningProcess {
 public:
  // Linux names a process after the file it executes, which is why sleep is copied under the
  // wanted name instead of being started with another argv[0]. The program runs for 60 seconds, so
  // the checks have to be done by then.
  RunningProcess(const std::string& directory, const std::string& name) {
    const std::string program = directory + "/" + name;
    DiscoveryRoot::makeDirectory(directory);
    std::ifstream in("/bin/sleep", std::ios::binary);
    // The stream is a temporary and is closed at the end of this statement. Were it still open for
    // writing, Linux would refuse to execute the file.
    std::ofstream(program, std::ios::binary) << in.rdbuf();
    // A file made by a stream has no execute permission.
    chmod(program.c_str(), 0755);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      // Reached only if the exec failed. _exit leaves at once, so the child does not run on into
      // the test or its cleanup.
      _exit(127);
    }
    // Wait (up to 20 real seconds) until the exec has renamed the process.
    for (int i = 0; i < 2000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      // The kernel keeps 15 characters of the name and shows them in parentheses:
      // "abcdefghijklmnopq" appears as (abcdefghijklmno). Until the exec the child still bears the
      // name of the test program.
      if (text.find("(" + name.substr(0, 15) + ")") != std::string::npos) break;
      usleep(10000);
    }
  }
  ~RunningProcess() {
    kill(pid_, SIGKILL);
    // Collects the killed child; without it a zombie would keep the process number in use.
    waitpid(pid_, nullptr, 0);
  }
  int pid() const { return static_cast<int>(pid_); }

 private:
  pid_t pid_ = -1;
};

TEST_F(DiscoveryTest, ProcessInspection) {
  RunningProcess process(root_.path("/proc-bin"), "qfnbroker");
  ZBN_SelfDiscovery discovery;
  char job[21] = "";
  char start[17] = "";
  char asid[5] = "";
  EXPECT_EQ(discovery.getJobInfo(process.pid(), "qfnbroker", "B", job, start, asid), 1);
  EXPECT_STREQ(job, "qfnbroker");
  EXPECT_STREQ(asid, "n/a");
  // The start lies within a few minutes of now, in local time.
  std::string text = start;
  // An assertion, because the substr calls below throw on a text that is too short. The 16 digits
  // are three for the year, two each for month, day, hour, minute and second, and three more that
  // are zeros.
  ASSERT_EQ(text.size(), 16u);
  EXPECT_EQ(text.substr(13), "000");
  struct tm local {};
  // The three digits count from 1900, as tm_year does, so they are used unchanged: 2001 is 101.
  // The month is written from 1 and tm_mon counts from 0.
  local.tm_year = std::stoi(text.substr(0, 3));
  local.tm_mon = std::stoi(text.substr(3, 2)) - 1;
  local.tm_mday = std::stoi(text.substr(5, 2));
  local.tm_hour = std::stoi(text.substr(7, 2));
  local.tm_min = std::stoi(text.substr(9, 2));
  local.tm_sec = std::stoi(text.substr(11, 2));
  // Lets mktime find out whether summer time applies. With 0 the result would be an hour off in
  // summer, far more than the 300 seconds allowed.
  local.tm_isdst = -1;
  EXPECT_LT(std::abs(std::difftime(std::mktime(&local), std::time(nullptr))), 300.0) << text;

  struct NameCase {
    const char* processName;
    int active;
  };
  // The command that runs must be the beginning of the name asked for. "qfnbroker" begins
  // "qfnbrokerlonger", so that counts as active, but it does not begin the shorter "qfnbro".
  const NameCase names[] = {{"qfnbroker", 1}, {"qfnbrokerlonger", 1}, {"qfnbro", 0}, {"qfnconfigmgr", 0}};
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.processName);
    EXPECT_EQ(discovery.isProcessActive(process.pid(), c.processName, "B", start), c.active);
  }
  // A command name of 15 characters matches every name that starts with it.
  RunningProcess longName(root_.path("/proc-bin"), "abcdefghijklmnopq");
  // The two names differ from the 16th character on, which the kernel has cut off, so they cannot
  // be told apart.
  EXPECT_EQ(discovery.isProcessActive(longName.pid(), "abcdefghijklmnoXYZ", "B", start), 1);

  // The number is higher than Linux gives to a process, so none can be running under it. The start
  // time is then sixteen zeros and not the time left by the calls above.
  EXPECT_EQ(discovery.isProcessActive(999999999, "qfnbroker", "B", start), 0);
  EXPECT_STREQ(start, "0000000000000000");
  std::strcpy(job, "kept");
  // Process number 0 means no process: the call returns 0 and leaves the job name as it was.
  EXPECT_EQ(discovery.getJobInfo(0, "qfnbroker", "B", job, start, asid), 0);
  EXPECT_STREQ(job, "kept");
}

TEST_F(DiscoveryTest, RunningBrokerFromItsAdminAgentPID) {
  setParms("");
  RunningProcess process(root_.path("/proc-bin"), "qfnbroker");
  auto values = DiscoveryRoot::requiredValues("QM1");
  // The live process number goes into the registry before discovery runs, as it is the link from
  // the broker record to the process.
  values["AdminAgentPID"] = std::to_string(process.pid());
  DiscoveryRoot::writeOlderComponent(registry("vxsi"), "LIVE", values);
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  BrokerDiscoveredData* broker = discovery.getBroker("LIVE", 1);
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(broker->running, 1);
  EXPECT_STREQ(broker->jobName, "qfnbroker");
  EXPECT_STREQ(broker->asid, "n/a");
  // Sixteen zeros are the start time of a process that was not found, so anything else shows that
  // the live one was read.
  EXPECT_STRNE(broker->startTime, "0000000000000000");
}

// One list of installed packages with the versions, flags and messages expected for it.
struct VersionCase {
  const char* name;
  std::vector<std::string> packages;  // empty with noProgram: no package-list program
  bool noProgram;
  const char* productVersion;
  const char* version6Level;
  int integrationServices;
  int productInstalled;
  int result;
  bool message126;
  bool message69;
};

TEST_F(DiscoveryTest, ProductVersions) {
  const VersionCase cases[] = {
      {"integration services only", {"VXSI.IB.CORE-5.0.0.1234-1.x86_64", "vxsi.ib.core-5.0.0.1234-1.x86_64"}, false,
       "5.0.0.12", "", 1, 1, 1, false, false},
      {"version 2 without version 6", {"vxsi.ev.core-2.1.0-1.x86_64"}, false, "2.1.0", "", 0, 0, 0, false,
       true},
      {"version 6.1 package", {"vxsi61-6.1.0.5-1.x86_64"}, false, "n/a", "6.1.0.5", 0, 1, 1, false, false},
      {"no package", {"unrelated-1.0-1"}, false, "n/a", "", 0, 1, 1, true, false},
      {"no package-list program", {}, true, "n/a", "", 0, 1, 1, true, false},
  };
  setParms("");
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the program left by the case before, so that the case without a package-list program
    // really has none.
    unlink(root_.path("/bin/rpm").c_str());
    if (!c.noProgram) root_.writePackageList(c.packages);
    MessageCapture capture;
    ZBN_SelfDiscovery discovery;
    EXPECT_EQ(discovery.discoverBrokers(), c.result);
    EXPECT_STREQ(discovery.getVXSIVersion(), c.productVersion);
    EXPECT_STREQ(discovery.getRK6Version(), c.version6Level);
    EXPECT_EQ(discovery.isIntegrationServices(), c.integrationServices);
    EXPECT_EQ(discovery.isProductInstalled(), c.productInstalled);
    EXPECT_EQ(logged(capture, "ZBNA126E", "zbnasdsc.020"), c.message126);
    EXPECT_EQ(logged(capture, "ZBNA069E", "zbnasdsc.025"), c.message69);
  }
  // Integration services: a new broker of /var/fvxi/registry gets component type 1.
  root_.writePackageList({"vxsi.ib.core-5.0.0.1-1"});
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "IB", DiscoveryRoot::requiredValues("QM"));
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  ASSERT_NE(discovery.getDiscoveredBrokers(), nullptr);
  // Without the integration services package a broker in this registry gets type 2, as the first
  // test expects.
  EXPECT_EQ(discovery.getDiscoveredBrokers()->componentType, 1);
}

TEST_F(DiscoveryTest, BrokersAreKeptInAscendingCaseInsensitiveOrder) {
  ZBN_SelfDiscovery discovery;
  discovery.addDiscoveredBroker("delta", nullptr, kVxsiRegistry);
  discovery.addDiscoveredBroker("Alpha", "QM", kVxsiRegistry);
  BrokerDiscoveredData* first = discovery.addDiscoveredBroker("charlie", nullptr, kVxsiRegistry);
  // "CHARLIE" equals "charlie" but for case, so it becomes a second record, and it goes in front
  // of the equal one already there.
  BrokerDiscoveredData* equal = discovery.addDiscoveredBroker("CHARLIE", nullptr, kVxsiRegistry);
  // The very same name and registry type give back the existing record instead of adding another.
  EXPECT_EQ(discovery.addDiscoveredBroker("charlie", nullptr, kVxsiRegistry), first);
  std::vector<std::string> names;
  for (BrokerDiscoveredData* b = discovery.getDiscoveredBrokers(); b != nullptr; b = b->next)
    names.push_back(b->brokerNameNative);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "CHARLIE", "charlie", "delta"}));
  EXPECT_EQ(discovery.getDiscoveredBrokers()->next, equal);
  EXPECT_STREQ(discovery.getDiscoveredBrokers()->qmgrName, "QM");
}

TEST_F(DiscoveryTest, StateDumpEveryDaySummedOverDiscoveryIntervals) {
  setParms("", "", "discoveryInterval=\"300\"");
  RAS1_Configure("zbnasdsc:0x80");
  ZBN_SelfDiscovery discovery;
  agf::TraceCapture trace;
  // Counts the heading, which stands once in each dump, so the number of headings is the number of
  // dumps.
  auto dumps = [&trace] {
    int count = 0;
    for (const agf::TraceRecord& record : trace.records())
      if (record.text == "ZBNAgent self-discovery contents:") ++count;
    return count;
  };
  discovery.discoverBrokers();
  EXPECT_EQ(dumps(), 1);
  // A day of 86400 seconds holds 288 intervals of 300. The first run dumps at once, runs 2 to 288
  // do not, and run 289 begins the next day with the second dump.
  for (int run = 1; run < 288; ++run) discovery.discoverBrokers();
  EXPECT_EQ(dumps(), 1);
  discovery.discoverBrokers();
  EXPECT_EQ(dumps(), 2);
  RAS1_Configure("*:0");
  // 300 runs are more than another day of intervals, yet with the trace off no dump is written.
  for (int run = 0; run < 300; ++run) discovery.discoverBrokers();
  EXPECT_EQ(dumps(), 2);
}

// The agent's user must belong to "vxbrkrs" and "vxm"; the groups are set in
// a child process, which needs root and both groups on this host.
TEST_F(DiscoveryTest, GroupMembership) {
  struct group* brokers = getgrnam("vxbrkrs");
  gid_t brokersId = brokers != nullptr ? brokers->gr_gid : 0;
  struct group* vxm = getgrnam("vxm");
  // Only root may set the groups of a process, so without root or without either group the test is
  // skipped rather than failed.
  if (geteuid() != 0 || brokers == nullptr || vxm == nullptr)
    GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
  gid_t vxmId = vxm->gr_gid;
  struct GroupCase {
    const char* name;
    std::vector<gid_t> groups;
    int result;
    bool vxmMessage;
  };
  const GroupCase cases[] = {{"both groups", {brokersId, vxmId}, 1, false},
                             {"without vxm", {brokersId}, 0, true}};
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    // The groups are changed in a child so that the test program keeps its own for the tests that
    // follow.
    pid_t child = fork();
    if (child == 0) {
      // 100 cannot be confused with the 0 or 1 that discoverSystem is expected to return, so a
      // failed setup shows up as such.
      if (setgroups(c.groups.size(), c.groups.data()) != 0) _exit(100);
      ZBN_SelfDiscovery discovery;
      // The result travels as the exit status. _exit keeps the child from running the test
      // program's cleanup a second time.
      _exit(discovery.discoverSystem());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.result);
    // The child logged this message, so the capture cannot rest on memory of the parent alone; it
    // has to see output written by both processes.
    EXPECT_EQ(logged(capture, "ZBNA141E", "zbnasdsc.008"), c.vxmMessage);
    // Both cases include vxbrkrs, so the message with key 007 must stay out in each of them.
    EXPECT_FALSE(logged(capture, "ZBNA141E", "zbnasdsc.007"));
    EXPECT_TRUE(logged(capture, "ZBNA140I", "zbnasdsc.006"));
  }
}

}  // namespace
}  // namespace zbn
