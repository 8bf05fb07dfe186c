// The configuration agent's application without a queue manager: its
// settings, host name, table names, product data, the update audit log and
// the discovery and properties requests.
#include "zgt/agent/vx_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/vx_host.h"
#include "zgt/agent/vx_series_trace.h"
#include "zgt/agent/vx_system_requests.h"
#include "zgt/framework/collectable.h"

namespace zgt {
namespace {

using testing_support::Add;

// Sets (or, with null, unsets) a variable for the scope; the value before comes back.
class Setting {
 public:
  // Must be declared before the application under test whenever that application reads the
  // variable in its constructor. Objects go in reverse order, so the value before comes back only
  // after the application is gone.
  Setting(const char* name, const char* value) : name_(name) {
    const char* before = getenv(name);
    hadValue_ = before != nullptr;
    // The text is copied because the setenv or unsetenv that follows may change or free the
    // storage getenv pointed to.
    if (hadValue_) before_ = before;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  // An unset variable and an empty one are told apart by hadValue_, since the settings read here
  // treat them differently: an unset ZGT_VX_MAXROWS gives 50, an empty one 2. Two settings of one
  // name may be nested; the inner one then restores the outer one's value.
  ~Setting() {
    if (hadValue_) setenv(name_, before_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool hadValue_ = false;
  std::string before_;
};

// A private directory, removed with what is in it.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zgtapp.XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  // rmdir removes only empty directories, which fixes the order: files first, then subdirectories
  // from the last made to the first (var/vxm before var), then the directory itself. Only what was
  // named through file() or directory() is removed; anything else left inside keeps the directory
  // in place.
  ~PrivateDirectory() {
    for (const std::string& file : files_) unlink(file.c_str());
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) rmdir(it->c_str());
    rmdir(path_.c_str());
  }
  // Records the path for removal but does not create the file. That is left to the test or the
  // code it runs, and a file that was never made only lets its unlink fail unnoticed.
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }
  // mkdir makes one level only, so a parent has to be asked for before its child, as var is before
  // var/vxm.
  std::string directory(const std::string& name) {
    directories_.push_back(path_ + "/" + name);
    mkdir(directories_.back().c_str(), 0755);
    return directories_.back();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_, directories_;
};

// A file that cannot be opened reads as empty text, so a caller's search for an expected string
// fails rather than this function.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Read as atoi reads it; 1 or less becomes 2. No value stops the start.
TEST(CMAgentVXApplication, MaximumRowsSetting) {
  // Leading blanks are skipped and reading stops at the first character that is no digit, so
  // "12abc" gives 12. Text without a number reads as 0 and is raised to 2, and a number too large
  // for an int is held at the largest one instead of wrapping.
  struct Case {
    const char* value;
    int rows;
  } cases[] = {{nullptr, 50}, {"100", 100}, {"2", 2},   {"3", 3},  {"1", 2},   {"0", 2},
               {"-5", 2},     {"abc", 2},   {"", 2},    {"12abc", 12}, {" 7", 7}, {"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    const char* shown = c.value != nullptr ? c.value : "unset";
    // A new application is made for each row because the limit is read once, in the constructor.
    Setting rows("ZGT_VX_MAXROWS", c.value);
    CMAgentVXApplication application;
    EXPECT_EQ(application.getMaxRowsToReturn(), c.rows) << shown;
    EXPECT_EQ(application.getRefusedSettings(), 0) << shown;
  }
}

// The switches and words of the framework and the agent are read as they are
// defined: only exactly "NO" switches a trace or error recovery off, an
// unknown trace word leaves the internal trace off, a trace size that reads
// as 0 gives 500, and the agent starts whatever they hold.
TEST(CMAgentVXApplication, SwitchesAndWordsNeverStopTheStart) {
  using Check = bool (*)(CMAgentVXApplication&);
  // Lambdas without captures convert to the plain function pointer, so each row can carry its own
  // check. The recovery rows ignore their argument because that switch is asked through a static
  // function.
  const struct {
    const char* name;
    const char* value;
    Check holds;
  } cases[] = {
      {"ZDW_RECOVERY", "NO", [](CMAgentVXApplication&) { return CMAgentApplication::isErrorRecoveryEnabled() == 0; }},
      {"ZDW_RECOVERY", "no", [](CMAgentVXApplication&) { return CMAgentApplication::isErrorRecoveryEnabled() == 1; }},
      {"ZDW_RECOVERY", "", [](CMAgentVXApplication&) { return CMAgentApplication::isErrorRecoveryEnabled() == 1; }},
      {"ZDW_RECOVERY", "NO ", [](CMAgentVXApplication&) { return CMAgentApplication::isErrorRecoveryEnabled() == 1; }},
      {"ZDW_AGENT_COMPONENT_TRACE", "NO", [](CMAgentVXApplication& a) { return a.isComponentTraceActive() == 0; }},
      {"ZDW_AGENT_COMPONENT_TRACE", "no", [](CMAgentVXApplication& a) { return a.isComponentTraceActive() == 1; }},
      {"ZDW_AGENT_COMPONENT_TRACE", "off", [](CMAgentVXApplication& a) { return a.isComponentTraceActive() == 1; }},
      {"ZGT_AGENT_VXSERIES_TRACE", "NO", [](CMAgentVXApplication& a) { return a.isVXSeriesTraceActive() == 0; }},
      {"ZGT_AGENT_VXSERIES_TRACE", "no", [](CMAgentVXApplication& a) { return a.isVXSeriesTraceActive() == 1; }},
      {"ZGT_AGENT_VXSERIES_TRACE", "yes please",
       [](CMAgentVXApplication& a) { return a.isVXSeriesTraceActive() == 1; }},
      {"ZDW_INTERNAL_TRACE", "minor", [](CMAgentVXApplication& a) { return a.isInternalTraceEnabled(0x1000) != 0; }},
      {"ZDW_INTERNAL_TRACE", "verbose", [](CMAgentVXApplication& a) { return a.isInternalTraceEnabled() == 0; }},
      {"ZDW_INTERNAL_TRACE", "", [](CMAgentVXApplication& a) { return a.isInternalTraceEnabled() == 0; }},
  };
  for (const auto& c : cases) {
    const std::string shown = std::string(c.name) + "=" + c.value;
    Setting setting(c.name, c.value);
    // Started before the application, so that what the constructor traces is captured as well.
    agf::TraceCapture capture;
    CMAgentVXApplication application;
    EXPECT_TRUE(c.holds(application)) << shown;
    EXPECT_EQ(application.getRefusedSettings(), 0) << shown;
    EXPECT_FALSE(capture.contains("ZDW setting")) << shown << "\n" << capture.text();
  }
}

// The block ends the first application before the global ring pointer is looked at, and before a
// second application is made with the trace off.
TEST(CMAgentVXApplication, OnlyExactlyNoSwitchesTheCallTraceOff) {
  {
    Setting trace("ZGT_AGENT_VXSERIES_TRACE", "YES");
    CMAgentVXApplication application;
    EXPECT_EQ(application.isVXSeriesTraceActive(), 1);
    EXPECT_EQ(CurrentVXSeriesTrace() != nullptr, true) << "the wrappers trace into the application's ring";
    // A result of 1 means the ring has taken the entry, so it is not deleted here.
    EXPECT_EQ(application.saveVXSeriesTraceEntry(new ZGTVXSeriesTraceEntry("VXGET", 2, 2033)), 1);
  }
  // The destructor clears the global pointer before it deletes the ring, and only if the pointer
  // still names its own ring.
  EXPECT_EQ(CurrentVXSeriesTrace(), nullptr) << "the ring leaves with the application";
  Setting trace("ZGT_AGENT_VXSERIES_TRACE", "NO");
  CMAgentVXApplication application;
  EXPECT_EQ(application.isVXSeriesTraceActive(), 0);
  auto* entry = new ZGTVXSeriesTraceEntry("VXGET", 0, 0);
  EXPECT_EQ(application.saveVXSeriesTraceEntry(entry), 0);
  delete entry;  // not stored: still the caller's
}

TEST(CMAgentVXApplication, ReplyModelOfAtMost48Characters) {
  // The two lengths stand on either side of kModelNameLength. A name of 49 characters is refused
  // whole and not cut to 48, unlike a host name that is too long.
  const std::string model48(48, 'M'), model49(49, 'M');
  {
    Setting model("ZGT_RQMODEL", model48.c_str());
    CMAgentVXApplication application;
    ASSERT_NE(application.getReplyQModel(), nullptr);
    EXPECT_EQ(application.getReplyQModel(), model48);
  }
  Setting model("ZGT_RQMODEL", model49.c_str());
  // The refusal is traced by the constructor, so the capture has to exist before the application.
  agf::TraceCapture capture;
  CMAgentVXApplication application;
  EXPECT_EQ(application.getReplyQModel(), nullptr);
  EXPECT_TRUE(capture.contains("ZGTRCA030I ZGT_RQMODEL setting for user specified model queue " + model49 +
                               " is too long."))
      << capture.text();
  EXPECT_TRUE(capture.contains("Will use system model queue instead."));
  // Hides the 49-character value for the rest of the test; the two settings then unwind in
  // reverse, this one first.
  Setting none("ZGT_RQMODEL", nullptr);
  // Lives beside the first application and takes over the current-application pointer. Each
  // destructor clears that pointer only if it still names its own object, so the reverse order of
  // destruction is harmless.
  CMAgentVXApplication unset;
  EXPECT_EQ(unset.getReplyQModel(), nullptr);
}

TEST(CMAgentVXApplication, HostNameChoices) {
  // The node name depends on the machine running the test, so the expected value is asked for at
  // run time and cut to 24 characters as getHostName does.
  const std::string node = CMAgentVXApplication::getCurrentSystemName().data();
  const std::string cutNode = node.substr(0, 24);
  struct Case {
    const char* name;
    const char* nodeName;
    const char* families;
    const char* framework;
    std::string expected;
  } cases[] = {
      {"both unset: the node name", nullptr, nullptr, "fw-host", cutNode},
      {"families sna", nullptr, "sna", "fw-host", cutNode},
      {"families other: the framework's name", nullptr, "IP.PIPE", "fw-host", "fw-host"},
      {"default named", "ZGT_DEFAULT", "TCP", "fw-host", "fw-host"},
      {"host name asked for", "ZGT_HOSTNAME", "TCP", "fw-host", cutNode},
      {"any other value", "config-node", nullptr, "fw-host", "config-node"},
      {"24 characters stay", "abcdefghijklmnopqrstuvwx", nullptr, "", "abcdefghijklmnopqrstuvwx"},
      {"25 characters are cut", "abcdefghijklmnopqrstuvwxy", nullptr, "", "abcdefghijklmnopqrstuvwx"},
      {"long framework name is cut", nullptr, "TCP", "framework-host-of-thirty-chars", "framework-host-of-thirty"},
  };
  // One application serves all rows, because getHostName reads both variables again at each call.
  CMAgentVXApplication application;
  for (const Case& c : cases) {
    Setting nodeName("ZGT_NODENAME", c.nodeName), families("ZQR_FAMILIES", c.families);
    EXPECT_EQ(application.getHostName(c.framework).data(), c.expected) << c.name;
    // The framework's name is stored whole, whatever name is chosen: the last row keeps all 30
    // characters here while the returned name has 24.
    EXPECT_EQ(OrigHostName, c.framework) << c.name;
  }
}

TEST(CMAgentVXApplication, ProductDataAndTableNames) {
  CMAgentVXApplication application;
  EXPECT_STREQ(application.getProductCode(), "GT");
  EXPECT_STREQ(application.getVersion(), "06.01.01");
  EXPECT_STREQ(application.getProductAffinity(), "AFF_VX_AGENT");
  EXPECT_EQ(application.isVXWinRunning(), 0);
  EXPECT_EQ(CMAgentVXApplication::getApplication(), &application);
  // The index is the table's enumeration value, so this order must follow _Tables. Value 7 stands
  // for a table without a name and gives null.
  const char* expected[] = {"ZGTGRCAC", "ZGTURCAC", "ZGTSRCA", "ZGTCONN", "ZGTPRCA", "ZGTACT", "ZDWUENV", nullptr};
  for (int table = 0; table < 8; ++table) {
    const char* name = application.getTableName(static_cast<CMAgentApplication::_Tables>(table));
    if (expected[table] == nullptr) EXPECT_EQ(name, nullptr) << table;
    else EXPECT_STREQ(name, expected[table]) << table;
  }
}

TEST(CMVXAuditLog, LinesOfChangesWithBlanksCollapsedAndCredentialsMasked) {
  PrivateDirectory directory;
  const std::string path = directory.file("audit.log");
  Setting logName("ZGT_VX_LOG_NAME", path.c_str());
  {
    CMAgentVXApplication application;
    CMAttributeSet none;
    application.getAgentAuditLog().AuditLogUpdate(AuditDelete, "QM1", "Q1", CMObjectType(0), CMResourceType(1, 5),
                                                  none);
    CMAttributeSet channel;
    // The value has seven characters, and the masked PASSWORD expected below has seven asterisks.
    Add(channel, 3518, {"secret1"}, 1);
    Add(channel, 3501, {"TO.QM2"}, 1);
    application.getAgentAuditLog().AuditLogUpdate(AuditChange, "QM1", "TO.QM2", CMObjectType(0),
                                                  CMResourceType(1, 9), channel);
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask 077 selects the group and other permission bits: mode 0600 leaves 0, while 0644 would
  // leave 044 and fail.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the audit file is its owner's only";
  const std::string text = fileText(path);
  std::istringstream lines(text);
  std::string deletion, change;
  std::getline(lines, deletion);
  std::getline(lines, change);
  EXPECT_NE(deletion.find(" COMMAND=<DELETE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<Q1> ATTRIBUTES=<DELETE "
                          "QLOCAL ('Q1')"),
            std::string::npos)
      << deletion;
  EXPECT_EQ(deletion.find("  "), std::string::npos) << "runs of blanks are one blank: " << deletion;
  EXPECT_NE(change.find("COMMAND=<CHANGE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<TO.QM2>"),
            std::string::npos)
      << change;
  EXPECT_NE(change.find("PASSWORD('*******')"), std::string::npos) << "masked, length kept" << change;
  // Searches the whole file, so the value may not appear in either line.
  EXPECT_EQ(text.find("secret1"), std::string::npos) << text;
}

TEST(CMAgentVXPropertiesRequest, TypeOneGivesTheSixPropertiesOtherTypesNone) {
  CMAgentVXApplication application;
  // This is a process-wide variable that getHostName also sets, so a test run earlier may have
  // left another name in it. Setting it here makes the host name and address checked below
  // predictable.
  OrigHostName = "localhost";
  CMAgentVXPropertiesRequest properties(1, &application);
  properties.process();
  EXPECT_EQ(properties.isDone(), 1);
  // An assertion that ends the test, because the next line takes element 0.
  ASSERT_EQ(properties.getAttributeSets().size(), 1u);
  const CMAttributeSet& set = *properties.getAttributeSets()[0];
  EXPECT_EQ(set.entries(), 6u);
  EXPECT_EQ(set.getAttributeValue(CMAttributeKey(28, 0)), RWCString("06.01.01"));
  EXPECT_FALSE(set.getAttributeValue(CMAttributeKey(21, 0)).isNull()) << "the time";
  EXPECT_EQ(set.getNumericAttributeValue(CMAttributeKey(27, 0)), 13);
  EXPECT_EQ(set.getAttributeValue(CMAttributeKey(87, 0)), CMAgentVXApplication::getCurrentSystemName());
  EXPECT_EQ(set.getAttributeValue(CMAttributeKey(26, 0)), RWCString("localhost"));
  EXPECT_EQ(set.getAttributeValue(CMAttributeKey(25, 0)), RWCString("127.0.0.1"));
  EXPECT_EQ(&myHost(), pMyHost) << "one host object for the process";

  // A type without properties still completes; it has no attribute sets rather than one empty set.
  CMAgentVXPropertiesRequest other(2, &application);
  other.process();
  EXPECT_EQ(other.isDone(), 1);
  EXPECT_TRUE(other.getAttributeSets().empty());
  EXPECT_EQ(getExtendedVersion(), 0);
}

TEST(CMAgentVXDiscoveryRequest, ListsTheInstalledQueueManagersInFileOrder) {
  PrivateDirectory root;
  root.directory("var");
  const std::string vxm = root.directory("var/vxm");
  std::ofstream(root.file("var/vxm/vxs.ini"))
      << "DefaultQueueManager:\n   Name=QMB\nQueueManager:\n   Name=QMC\nQueueManager:\n   Name=QMA\n"
         "QueueManager:\n   Name=QMB\n";
  // Discovery looks for var/vxm/vxs.ini below this root, so the test does not depend on what the
  // machine has installed.
  Setting hostRoot("AGF_HOST_ROOT", root.path().c_str());
  CMAgentVXApplication application;
  // The request is allocated with new and handed to the caller, so the test deletes it.
  CMAgentDiscoveryRequest* discovery = application.createDiscoveryRequest();
  discovery->process();
  EXPECT_EQ(discovery->isDone(), 1);
  RWSlistCollectables& names = discovery->getConfiguredSystemNames();
  std::vector<std::string> found;
  for (size_t i = 0; i < names.entries(); ++i) found.push_back(static_cast<CMCollectableString*>(names.at(i))->data());
  // Sorting would put QMA first and favouring the default would put QMB first, so this result
  // proves the order of the QueueManager entries. QMB appears once, although the default entry
  // names it too.
  EXPECT_EQ(found, (std::vector<std::string>{"QMC", "QMA", "QMB"}));
  delete discovery;

  // With no file below the root, the request completes with an empty list instead of staying
  // unfinished.
  Setting nowhere("AGF_HOST_ROOT", (root.path() + "/none").c_str());
  CMAgentDiscoveryRequest* empty = application.createDiscoveryRequest();
  empty->process();
  EXPECT_EQ(empty->isDone(), 1);
  EXPECT_EQ(empty->getConfiguredSystemNames().entries(), 0u);
  delete empty;
}

}  // namespace
}  // namespace zgt
