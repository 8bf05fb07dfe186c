// Fuzzing harness of the request rows the agent takes from the framework: a
// few samples of its request tables (connect, system command, properties,
// get, update, action), each with filter terms as a requester sends them,
// through the framework stand-in's request path into the tables' collectors,
// which read the terms (MGSYS, THRUMGSYS, REQTYPE, LUWID, CORRID, LAST,
// RESNAME, RESTYPE, UPDTYPE, ATTRBLOB, INATTR, UDESC_VAL, ...), refuse what
// they cannot take, start requests in units of work, gather partial updates
// and collect results. The requests the collectors start complete at once,
// in the calling thread, echoing what they were given; after each input the
// units of work and partial updates it left are dropped, so that each input
// starts as the first did.
// Input: up to four samples, each a byte for the table, a byte for the user
// and the number of terms (bits 0-3 terms, bit 4 another user), then per term
// a byte for the column, a byte of flags (bit 0: ends its AND group; bits
// 1-3: the comparison when bit 4 is set, else equality) and the value as a
// record (fuzz::InputReader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agf/requests.h"
#include "fuzz/testing/input_reader.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/resource_request.h"
#include "zgt/framework/system_requests.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/fuzz_environment.h"
#include "zgt/framework/utilities.h"

namespace {

using namespace zgt;

const char* const kTables[] = {"zdwconn", "zdwsrca", "zdwprca", "zdwgrcac", "zdwurcac", "zdwact"};
const char* const kColumns[] = {"MGSYS",  "THRUMGSYS", "REQTYPE", "LUWID",   "CORRID",    "LAST",
                                "RESNAME", "RESTYPE",  "UPDTYPE", "ATTRBLOB", "INATTR",   "UDESC_VAL",
                                "ACTION", "ACTTYPE",   "CMDTYPE", "CAPPL",    "ORIGINNODE", "USERID"};

// A resource request that is answered at once: a get or an action gives one
// result echoing its name and input, an update its input as its result
// attributes; a name that begins with "fail" fails with return code 2.
class InstantRequest : public CMAgentResourceRequest {
 public:
  using CMAgentResourceRequest::CMAgentResourceRequest;
  void process() override {
    CMAttributeSet echo(getInputAttributes());
    auto* name = new CMAttribute(4, 0);
    name->setValue(getResourceName().data());
    echo.insert(name);
    if (getKind() >= CreateResource && getKind() != ResourceAction) {
      CMSerializedObjectHold hold(*this, LockExclusive);
      getResultAttributes() = echo;
    } else {
      newResult(*new CMAgentResourceResult(getResourceName(), getResourceType(), echo));
    }
    if (getResourceName().index("fail") == 0) setReturnCode(2);
    setRequestComplete();
  }
};

class InstantCommand : public CMAgentCommandRequest {
 public:
  using CMAgentCommandRequest::CMAgentCommandRequest;
  void process() override {
    setReturnCode(getCommandType());
    setRequestComplete();
  }
};

class InstantProperties : public CMAgentPropertiesRequest {
 public:
  using CMAgentPropertiesRequest::CMAgentPropertiesRequest;
  void process() override {
    for (int i = 0; i < (getPropertiesRequestType() & 3); ++i) {
      CMAttributeSet set("<3807;1;1;1;><2013;1;1;a description;>", 1);
      returnAttributeSet(*new CMAttributeSet(set));
    }
    setRequestComplete();
  }
};

class InstantDiscovery : public CMAgentDiscoveryRequest {
 public:
  using CMAgentDiscoveryRequest::CMAgentDiscoveryRequest;
  void process() override {
    getConfiguredSystemNames().insert(new RWCollectableString("QMTEST"));
    setRequestComplete();
  }
};

class FuzzApplication : public zgt::testing::ScriptedApplication {
 public:
  FuzzApplication() : ScriptedApplication([] { return 0; }) {}

  CMAgentCommandRequest* createSystemCommandRequest(const RWCString& system, const RWCString& through, int type,
                                                    const CMAttributeSet& attributes) override {
    return new InstantCommand(type, system, through, attributes, this);
  }
  CMAgentPropertiesRequest* createPropertiesRequest(int kind) override { return new InstantProperties(kind, this); }
  CMAgentDiscoveryRequest* createDiscoveryRequest() override { return new InstantDiscovery(this); }
  CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set, const RWCString& name,
                                                   const CMResourceType& type, int correlatorId,
                                                   const RWCString& userId, const char* qualifier) override {
    return new InstantRequest(name, type, correlatorId, userId, CMAgentResourceRequest::GetResource, set, this,
                              CMAttributeSet(), qualifier);
  }
  CMAgentResourceRequest* createUpdateResourceRequest(CMAgentUpdateResourceRequestSet* set, const RWCString& name,
                                                      const CMResourceType& type, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      CMAgentResourceRequest::_ResourceRequestType kind,
                                                      const char* qualifier) override {
    return new InstantRequest(name, type, correlatorId, userId, kind, set, this, attributes, qualifier);
  }
  CMAgentResourceRequest* createResourceActionRequest(CMAgentResourceActionRequestSet* set, const RWCString& name,
                                                      const CMResourceType& type, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      int /*actionType*/, const char* qualifier) override {
    return new InstantRequest(name, type, correlatorId, userId, CMAgentResourceRequest::ResourceAction, set, this,
                              attributes, qualifier);
  }
};

FuzzApplication* application = nullptr;

struct Rows : agf::RowConsumer {
  int deliver(const char*, size_t, size_t) override { return 0; }
};

void sample(const agf::wire::Query& query, const std::string& user) {
  std::string error;
  qnagf* request = agf::openRequest(query, user, std::make_shared<Rows>(), error);
  if (request == nullptr) return;
  (void)agf::sampleRequest(request, error);
  agf::closeRequest(request);
}

// Drops every unit of work and partial update the input left.
void dropWhatIsLeft(const std::set<int32_t>& ids) {
  application->forEachRequest(
      [](CMSerializedObject* object, void*) {
        auto* set = static_cast<CMAgentResourceRequestSet*>(object);
        delete application->removePendingRequest(*set);
        return 0;
      },
      nullptr);
  for (int32_t unit : ids) {
    for (int32_t correlator : ids) {
      CMPartialAgentRequest* partial = nullptr;
      (void)application->takePartialRow(
          unit, correlator, [](const CMPartialAgentRequest&) { return true; }, true, partial);
      delete partial;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zgt::testing::FuzzSetUp();
  // Bounds a few inputs can reach, which no request outlives.
  setenv("ZDW_PARTIAL_MAX_REQUESTS", "16", 0);
  setenv("ZDW_PARTIAL_MAX_TEXT", "65536", 0);
  setenv("ZDW_PARTIAL_MAX_AGE", "1000000", 0);
  setenv("ZGT_VX_MAXROWS", "8", 0);
  application = new FuzzApplication;
  application->Process(0, nullptr);
  CMAgentApplication::LoadAgents();
  application->defineNewConnection(*new CMDirectConnectedCfgSys("QMTEST", 7));
  application->defineNewConnection(*new CMDirectConnectedCfgSys("QMOTHER", 7));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  // The numbers the collectors read from LUWID and CORRID terms, to find what
  // the input left behind.
  std::set<int32_t> ids;
  for (int s = 0; s < 4 && !input.done(); ++s) {
    agf::wire::Query query;
    query.table = kTables[input.byte() % std::size(kTables)];
    const uint8_t head = input.byte();
    const std::string user = (head & 16) ? "other" : "tester";
    for (int t = 0; t < (head & 15) && !input.done(); ++t) {
      agf::wire::Term term;
      term.column = kColumns[input.byte() % std::size(kColumns)];
      const uint8_t flags = input.byte();
      term.logical = (flags & 1) ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
      term.compare = (flags & 16) ? (flags >> 1 & 7) : INTF_EQ;
      const std::vector<uint8_t> value = input.record();
      term.value.assign(value.begin(), value.end());
      if (term.column == "LUWID" || term.column == "CORRID")
        ids.insert(zgt::CMAtoi(term.value.c_str()));
      query.terms.push_back(std::move(term));
    }
    sample(query, user);
  }
  ids.insert(0);
  dropWhatIsLeft(ids);
  zgt::testing::FuzzInputDone();
  return 0;
}
