// A queue manager's command level and platform (crtvxm settings, vxtestsw switches,
// kept with the definitions), the failing inquiry of the non-persistent message class
// and the model queue for the replies of configuration tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vx/names.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

// Unsets a setting when the test ends, passed or not.
struct ScopedSetting {
  // The pointer is kept, not copied, so the name must outlive the object; the tests pass string
  // literals.
  const char* name;
  ScopedSetting(const char* n, const char* value) : name(n) { setenv(name, value, 1); }
  ~ScopedSetting() { unsetenv(name); }
};

// Connects in the constructor and disconnects in the destructor, so a test ends a connection by
// closing its scope. A connect that fails does not fail the test by itself: callers check ok()
// before they ask anything.
class Connection {
 public:
  explicit Connection(const std::string& qmgr) {
    char name[48];
    vx::setField(name, qmgr);
    VXCONN(name, &hconn_, &cc_, &rc_);
  }
  ~Connection() {
    // cc_ still holds the connect's completion code here, because the inquiries below use a cc of
    // their own. A connection that was never made is therefore not disconnected.
    if (cc_ == VXCC_OK) VXDISC(&hconn_, &cc_, &rc_);
  }
  bool ok() const { return cc_ == VXCC_OK; }
  VXHCONN handle() const { return hconn_; }

  // The command level and the platform, as an inquiry of the queue manager answers them.
  std::pair<VXLONG, VXLONG> levels() {
    VXOD od = VXOD_DEFAULT;
    // The object is the queue manager itself, so the type is set and the name stays as the default
    // gives it.
    od.ObjectType = VXOT_Q_MGR;
    VXHOBJ q = 0;
    VXLONG cc, rc;
    VXOPEN(hconn_, &od, VXOO_INQUIRE, &q, &cc, &rc);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function with a
    // result cannot do.
    EXPECT_EQ(cc, VXCC_OK) << rc;
    VXLONG selectors[] = {VXIA_COMMAND_LEVEL, VXIA_PLATFORM};
    // The values come back in the order of the selectors, the command level first. The -1 keeps an
    // inquiry that fills in nothing from looking like a real answer.
    VXLONG ints[2] = {-1, -1};
    VXINQ(hconn_, q, 2, selectors, 2, ints, 0, nullptr, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    VXCLOSE(hconn_, &q, VXCO_NONE, &cc, &rc);
    return {ints[0], ints[1]};
  }
  // The reason of an inquiry of the queue's non-persistent message class.
  VXLONG npmClassReason(const std::string& queue) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXHOBJ q = 0;
    VXLONG cc, rc;
    VXOPEN(hconn_, &od, VXOO_INQUIRE, &q, &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    VXLONG selectors[] = {VXIA_NPM_CLASS};
    VXLONG value = -1;
    // A failing inquiry is a result here, not a test failure, so only the open above is checked.
    VXINQ(hconn_, q, 1, selectors, 1, &value, 0, nullptr, &cc, &rc);
    // Copied before the close, which writes its own reason to rc.
    const VXLONG reason = rc;
    VXCLOSE(hconn_, &q, VXCO_NONE, &cc, &rc);
    return reason;
  }

 private:
  VXHCONN hconn_ = 0;
  VXLONG cc_ = VXCC_FAILED, rc_ = 0;
};

TEST(VxQMgrLevels, CreateSettingsGiveTheLevelsAndSwitchesChangeThemDurably) {
  vx::test::Installation inst;
  {
    // The inner scope unsets both variables before QMDF is created below, which must get the
    // defaults.
    ScopedSetting level("VX_CMDLEVEL", "499"), platform("VX_PLATFORM", "1");
    inst.createAndStart("QMLV");
  }
  ASSERT_EQ(inst.run("crtvxm", {"QMDF"}).exitCode, 0) << "without the settings, the defaults";
  ASSERT_EQ(inst.run("strvxm", {"QMDF"}).exitCode, 0);
  {
    // This scope disconnects c and d before QMLV is ended and started again.
    Connection c("QMLV");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.levels(), std::make_pair(VXLONG{499}, VXLONG{1}));
    // c stays connected while the switches change the levels. levels() opens the queue manager
    // anew at each call, and the second call must see 531 and 3 without a new connection.
    ASSERT_EQ(inst.run("vxtestsw", {"-m", "QMLV", "cmdlevel", "531"}).exitCode, 0);
    ASSERT_EQ(inst.run("vxtestsw", {"-m", "QMLV", "platform", "3"}).exitCode, 0);
    ASSERT_EQ(inst.run("vxtestsw", {"-m", "QMLV", "clear"}).exitCode, 0) << "clearing faults keeps the levels";
    EXPECT_EQ(c.levels(), std::make_pair(VXLONG{531}, VXLONG{3}));
    Connection d("QMDF");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.levels(), std::make_pair(VXLONG{VXCMDL_CURRENT}, VXLONG{VXPL_UNIX}));
  }
  ASSERT_EQ(inst.run("endvxm", {"-i", "QMLV"}).exitCode, 0);
  ASSERT_EQ(inst.run("strvxm", {"QMLV"}).exitCode, 0);
  Connection again("QMLV");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.levels(), std::make_pair(VXLONG{531}, VXLONG{3})) << "kept over a restart";
}

TEST(VxQMgrLevels, MalformedSettingsAndSwitchValuesAreRefused) {
  vx::test::Installation inst;
  // Not a number, a negative one, digits with a letter after them, and a number refused for its
  // size.
  for (const char* bad : {"abc", "-1", "12x", "1000000"}) {
    ScopedSetting level("VX_CMDLEVEL", bad);
    EXPECT_NE(inst.run("crtvxm", {"QMBAD"}).exitCode, 0) << bad;
  }
  inst.createAndStart("QMSW");
  for (const char* bad : {"abc", "-3", ""}) {
    EXPECT_NE(inst.run("vxtestsw", {"-m", "QMSW", "cmdlevel", bad}).exitCode, 0) << bad;
    EXPECT_NE(inst.run("vxtestsw", {"-m", "QMSW", "platform", bad}).exitCode, 0) << bad;
  }
  EXPECT_NE(inst.run("vxtestsw", {"-m", "QMSW", "npmclassfail", "maybe"}).exitCode, 0);
}

TEST(VxQMgrLevels, NonPersistentClassInquiryFailsWhileSwitchedOn) {
  vx::test::Installation inst;
  inst.createAndStart("QMNP");
  Connection c("QMNP");
  ASSERT_TRUE(c.ok());
  // The same inquiry succeeds before the switch is set, so the failure after it comes from the
  // switch and not from the queue or the selector.
  EXPECT_EQ(c.npmClassReason("SYSTEM.DEFAULT.LOCAL.QUEUE"), VXRC_NONE);
  ASSERT_EQ(inst.run("vxtestsw", {"-m", "QMNP", "npmclassfail", "on"}).exitCode, 0);
  EXPECT_EQ(c.npmClassReason("SYSTEM.DEFAULT.LOCAL.QUEUE"), VXRC_SELECTOR_ERROR);
  EXPECT_EQ(c.levels().first, VXCMDL_CURRENT) << "inquiries of other selectors go on";
  // Switching off must bring the first answer back on the same connection, without a restart.
  ASSERT_EQ(inst.run("vxtestsw", {"-m", "QMNP", "npmclassfail", "off"}).exitCode, 0);
  EXPECT_EQ(c.npmClassReason("SYSTEM.DEFAULT.LOCAL.QUEUE"), VXRC_NONE);
}

TEST(VxQMgrLevels, ConfigurationReplyModelMakesTemporaryQueuesAndTheScriptDefinesIt) {
  vx::test::Installation inst;
  inst.createAndStart("QMRQ");
  Connection c("QMRQ");
  ASSERT_TRUE(c.ok());
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.VXSC.REPLY.QUEUE");
  // The part before the asterisk is the prefix of the name that the new queue gets.
  vx::setField(od.DynamicQName, "ZGT.AGF.V601.QUEUE.*");
  VXHOBJ q = 0;
  VXLONG cc, rc;
  // The inquire option is there for the VXINQ below, which asks for the definition type through
  // the same handle.
  VXOPEN(c.handle(), &od, VXOO_INPUT_EXCLUSIVE | VXOO_INQUIRE, &q, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK) << rc;
  // The open has replaced the model's name in od.ObjectName with that of the queue it made. rfind
  // with position 0 matches at the start only, so this is a test for the prefix.
  EXPECT_EQ(vx::fieldText(od.ObjectName, 48).rfind("ZGT.AGF.V601.QUEUE.", 0), 0u) << vx::fieldText(od.ObjectName, 48);
  VXLONG selectors[] = {VXIA_DEFINITION_TYPE};
  VXLONG type = 0;
  VXINQ(c.handle(), q, 1, selectors, 1, &type, 0, nullptr, &cc, &rc);
  EXPECT_EQ(type, VXQDT_TEMPORARY_DYNAMIC);
  VXCLOSE(c.handle(), &q, VXCO_NONE, &cc, &rc);
  // The default-objects script defines it again after a deletion.
  vx::test::RunResult r = inst.run("runvxsc", {"QMRQ"}, "DELETE QMODEL(SYSTEM.VXSC.REPLY.QUEUE)\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::ifstream file(inst.root() + "/opt/vxm/samp/avxscoma.tst");
  std::stringstream script;
  // A file that cannot be read would leave the script empty, and runvxsc ends with 0 when it read
  // no statement. The DISPLAY at the end is therefore what proves that the model is defined again.
  script << file.rdbuf();
  r = inst.run("runvxsc", {"QMRQ"}, script.str());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = inst.run("runvxsc", {"QMRQ"}, "DISPLAY QMODEL(SYSTEM.VXSC.REPLY.QUEUE)\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("QUEUE(SYSTEM.VXSC.REPLY.QUEUE)"), std::string::npos) << r.output;
}

}  // namespace
