// A configuration agent for the end-to-end tests of the get, update and
// action tables: its application's resource requests go to a fake connection
// thread that completes them as their resource names script (see
// zgt/framework/testing/resource_script.h). QMTEST is its one connected
// system. Take-action commands: "RELEASE" opens the fake connection's gate,
// "IDLE" only; both return once the connection has worked off every request.
#include <cstdio>
#include <cstring>

#include "zgt/framework/agent_application.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/testing/resource_script.h"

namespace {

using namespace zgt;

class TestApplication : public testing::ResourceScriptApplication<CMAgentApplication> {
 public:
  const char* getTableName(_Tables table) const override {
    static const char* const kNames[] = {"ZGTGRCAC", "ZGTURCAC", "ZGTSRCA", "ZGTCONN", "ZGTPRCA", "ZGTACT", "ZDWUENV"};
    return table >= 0 && table <= UpdateEnvTable ? kNames[table] : nullptr;
  }
  const char* getVersion() const override { return "01.02.03"; }
  const char* getProductCode() const override { return "TQ"; }
  const char* getProductAffinity() const override { return "AFF_ZGT_TEST"; }
};

TestApplication* theApplication = nullptr;

}  // namespace

extern "C" int agf_sendCommand(int count, char** values) {
  if (count == 0 || theApplication == nullptr) return 1;
  const bool release = std::strcmp(values[count - 1], "RELEASE") == 0;
  if (!release && std::strcmp(values[count - 1], "IDLE") != 0) return 1;
  if (release) theApplication->connection().release();
  theApplication->connection().waitUntilIdle();
  std::fprintf(stderr, "fake connection idle\n");
  return 0;
}

int main(int argc, char** argv) {
  theApplication = new TestApplication;
  theApplication->defineNewConnection(*new CMDirectConnectedCfgSys("QMTEST", 7));
  const int result = theApplication->Process(argc, argv);
  TestApplication* application = theApplication;
  theApplication = nullptr;
  delete application;
  return result;
}
