// A configuration agent built on the agent framework for the end-to-end tests:
// its application answers system-command requests by command type (1 success,
// 2 codes 12/34, 3 a recoverable raise, 4 a raise that is not recoverable),
// discovers the systems named in ZGT_TEST_DISCOVERED (comma separated),
// registers QMREG (version 7), returns one property set with a text longer
// than a column for properties type 1, and takes unclaimed take-action
// commands through its own agf_sendCommand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agf/bss1.h"
#include "agf/ras1.h"
#include "rw/collstr.h"
#include "zdw_rnodests_agent.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/system_requests.h"

namespace {

using namespace zgt;

class ScriptedCommand : public CMAgentCommandRequest {
 public:
  using CMAgentCommandRequest::CMAgentCommandRequest;
  void process() override {
    switch (getCommandType()) {
      case 2:
        setReturnCode(12);
        setReasonCode(34);
        break;
      case 3:
        CMRaise(CMException(CM_OUT_OF_STORAGE, 1, 0));
        break;
      case 4:
        CMRaise(CMException(CM_QUIESCE, 0, 0));
        break;
      default:
        break;
    }
    setRequestComplete();
  }
};

class ScriptedDiscovery : public CMAgentDiscoveryRequest {
 public:
  using CMAgentDiscoveryRequest::CMAgentDiscoveryRequest;
  void process() override {
    const std::string names = BSS1_GetEnv("ZGT_TEST_DISCOVERED", "");
    size_t at = 0;
    while (at < names.size()) {
      const size_t end = names.find(',', at);
      const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!name.empty()) getConfiguredSystemNames().append(new CMCollectableString(name.c_str()));
      at = end == std::string::npos ? names.size() : end + 1;
    }
    setRequestComplete();
  }
};

class ScriptedProperties : public CMAgentPropertiesRequest {
 public:
  using CMAgentPropertiesRequest::CMAgentPropertiesRequest;
  void process() override {
    if (getPropertiesRequestType() == 1) {
      auto* set = new CMAttributeSet;
      auto* version = new CMAttribute(28, 0);
      version->setValue("01.02.03");
      set->insertIfUnique(version);
      auto* note = new CMAttribute(99, 0);
      note->setValue(std::string(1100, 'x').c_str());
      set->insertIfUnique(note);
      returnAttributeSet(*set);
    }
    setRequestComplete();
  }
};

class TestApplication : public CMAgentApplication {
 public:
  const char* getTableName(_Tables table) const override {
    static const char* const kNames[] = {"ZGTGRCAC", "ZGTURCAC", "ZGTSRCA", "ZGTCONN", "ZGTPRCA", "ZGTACT", "ZDWUENV"};
    return table >= 0 && table <= UpdateEnvTable ? kNames[table] : nullptr;
  }
  const char* getVersion() const override { return "01.02.03"; }
  const char* getProductCode() const override { return "TQ"; }
  const char* getProductAffinity() const override { return "AFF_ZGT_TEST"; }

  CMAgentCommandRequest* createSystemCommandRequest(const RWCString& system, const RWCString& through, int type,
                                                    const CMAttributeSet& attributes) override {
    return new ScriptedCommand(type, system, through, attributes, this);
  }
  CMAgentDiscoveryRequest* createDiscoveryRequest() override { return new ScriptedDiscovery(this); }
  CMAgentPropertiesRequest* createPropertiesRequest(int kind) override { return new ScriptedProperties(kind, this); }
};

}  // namespace

// The take-action entry of this agent: "SHUTDOWN" marks the agent offline;
// every command's result is 10 times its number of words.
extern "C" int agf_sendCommand(int count, char** values) {
  std::fprintf(stderr, "agf_sendCommand: %d words, last '%s'\n", count, count > 0 ? values[count - 1] : "");
  if (count > 0 && std::strcmp(values[count - 1], "SHUTDOWN") == 0) {
    BSS1_Sleep(4);
    zdw_rnodests_agent::SetOffline();
    return 0;
  }
  return count * 10;
}

int main(int argc, char** argv) {
  auto* application = new TestApplication;
  application->defineNewConnection(*new CMDirectConnectedCfgSys("QMREG", 7));
  const int result = application->Process(argc, argv);
  delete application;
  return result;
}
