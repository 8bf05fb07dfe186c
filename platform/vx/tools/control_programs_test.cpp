// The control programs: exit codes, printed messages and the installation file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "agf/host_path.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

std::string iniText() {
  std::ifstream in(AGF_HostPath(vx::kIniFile));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VxControlPrograms, LifecycleExitCodesAndInstallationFile) {
  vx::test::Installation inst;
  struct Step {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } steps[] = {
      {"crtvxm", {"-q", "-uMY.DLQ", "-lc", "-lf", "1024", "QM.A/1"}, 0, "VXSeries queue manager created."},
      {"crtvxm", {"QM.A/1"}, 8, "AVX8110"},
      {"crtvxm", {"QM2"}, 0, "Setup completed."},
      {"crtvxm", {"bad name"}, 36, "AVX8117"},
      {"strvxm", {"NOPE"}, 16, "AVX8118"},
      {"strvxm", {}, 0, "VXSeries queue manager 'QM.A/1' started."},
      {"strvxm", {"QM.A/1"}, 5, "VXSeries queue manager running"},
      {"dspvxm", {}, 0, "QMNAME(QM.A/1)"},
      {"dltvxm", {"QM.A/1"}, 5, "VXSeries queue manager running"},
      {"endvxm", {"QM2"}, 16, "AVX8146"},
      {"endvxm", {"-w", "QM.A/1"}, 0, "ended."},
      {"endvxm", {"QM.A/1"}, 16, "AVX8146"},
      {"dspvxm", {"-m", "QM.A/1"}, 0, "STATUS(Ended normally)"},
      {"dltvxm", {"QM.A/1"}, 0, "deleted."},
      {"dltvxm", {"QM.A/1"}, 16, "AVX8118"},
  };
  for (const Step& s : steps) {
    vx::test::RunResult r = inst.run(s.program, s.args);
    std::string label = std::string(s.program) + (s.args.empty() ? "" : " " + s.args.back());
    EXPECT_EQ(r.exitCode, s.exitCode) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(s.printed), std::string::npos) << label << "\n" << r.output;
    if (std::string(s.program) == "strvxm" && s.exitCode == 0) {
      // Attributes given to crtvxm reach the running queue manager.
      char name[48];
      vx::setField(name, "");  // the default queue manager
      VXHCONN h = 0;
      VXLONG cc, rc;
      VXCONN(name, &h, &cc, &rc);
      ASSERT_EQ(cc, VXCC_OK) << rc;
      VXOD od = VXOD_DEFAULT;
      od.ObjectType = VXOT_Q_MGR;
      VXHOBJ q = 0;
      VXOPEN(h, &od, VXOO_INQUIRE, &q, &cc, &rc);
      VXLONG selectors[] = {VXCA_Q_MGR_NAME, VXCA_DEAD_LETTER_Q_NAME};
      char chars[96];
      VXINQ(h, q, 2, selectors, 0, nullptr, 96, chars, &cc, &rc);
      EXPECT_EQ(vx::fieldText(chars, 48), "QM.A/1");
      EXPECT_EQ(vx::fieldText(chars + 48, 48), "MY.DLQ");
      VXDISC(&h, &cc, &rc);
    }
    if (std::string(s.program) == "crtvxm" && s.exitCode == 0 && s.args.back() == "QM.A/1") {
      std::string ini = iniText();
      EXPECT_NE(ini.find("DefaultQueueManager:\n   Name=QM.A/1"), std::string::npos) << ini;
      EXPECT_NE(ini.find("Name=QM.A/1\n   Prefix=/var/vxm\n   Directory=QM!A&1"), std::string::npos) << ini;
    }
  }
  std::string ini = iniText();
  EXPECT_EQ(ini.find("QM.A/1"), std::string::npos) << "deleting removes the stanza and the default";
  EXPECT_NE(ini.find("Name=QM2"), std::string::npos);
}

TEST(VxControlPrograms, ControlledEndRefusesNewConnectionsUntilLastLeaves) {
  vx::test::Installation inst;
  inst.createAndStart("QMC");
  char name[48];
  vx::setField(name, "QMC");
  VXHCONN h = 0;
  VXLONG cc, rc;
  VXCONN(name, &h, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK);
  vx::test::RunResult r = inst.run("endvxm", {"-c", "QMC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  VXOD od = VXOD_DEFAULT;
  od.ObjectType = VXOT_Q_MGR;
  VXHOBJ q = 0;
  VXOPEN(h, &od, VXOO_INQUIRE | VXOO_FAIL_IF_QUIESCING, &q, &cc, &rc);
  EXPECT_EQ(rc, VXRC_Q_MGR_QUIESCING);
  VXOPEN(h, &od, VXOO_INQUIRE, &q, &cc, &rc);
  EXPECT_EQ(cc, VXCC_OK) << "work without fail-if-quiescing goes on";
  VXDISC(&h, &cc, &rc);
  r = inst.run("endvxm", {"-w", "QMC"});  // ends by itself now; a second request may find it gone
  r = inst.run("dspvxm", {"-m", "QMC"});
  for (int attempt = 0; attempt < 2000 && r.output.find("Ended normally") == std::string::npos; ++attempt)
    r = inst.run("dspvxm", {"-m", "QMC"});
  EXPECT_NE(r.output.find("STATUS(Ended normally)"), std::string::npos) << r.output;
}

}  // namespace
