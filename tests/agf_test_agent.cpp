// A small agent for the framework's end-to-end tests: two tables (ZTSQUEUE
// pulled, ZTSEVENT pushed) and take-action commands with the prefix "ZT":
//   ZT PUSH n TEXT  pushes n ZTSEVENT rows (seq 1..n) from an agent thread
//   ZT COUNT        result: the number of open ZTSEVENT requests
//   ZT USER         message: the user the framework names for the command
//   ZT ROW          a situation's action: message: the situation, the request's
//                   table and the queue name of the row that fired it; result:
//                   the row's number
// With --own-sigterm it sets its own action for SIGTERM before zhpmain: a shutdown
// with code 5. It returns zhpmain's result as its exit status.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "agf/agf.h"
#include "agf/sig1.h"
#include "agf/test_tables.h"

namespace {

void loadTables() {
  ztsqueue_init();
  ztsevent_init();
}

long commandCallback(QnagfAutomationCapsule* capsule) {
  std::istringstream words(capsule->Command());
  std::string prefix, verb;
  words >> prefix >> verb;
  long result = -1;
  std::string message = "unknown command";
  if (verb == "PUSH") {
    int count = 0;
    std::string text;
    words >> count >> text;
    std::thread pusher([&] {
      for (int i = 1; i <= count; ++i) {
        ztsevent_data_t row{};
        row.seq = i;
        ztsFill(row.text, 32, text.c_str());
        ztsevent_manager::EventArrived(&row, 1);
      }
    });
    pusher.join();
    result = count;
    message = "pushed " + std::to_string(count) + " rows";
  } else if (verb == "COUNT") {
    result = ztsevent_manager::OpenRequests();
    message = "open requests";
  } else if (verb == "USER") {
    result = 0;
    message = capsule->User();
  } else if (verb == "ROW") {
    qnagf* request = capsule->Request();
    const char* situation = request->SituationName();
    const auto* row = reinterpret_cast<const ztsqueue_data_t*>(request->Data(capsule->DataRowNum()));
    result = capsule->DataRowNum();
    message = std::string(situation != nullptr ? situation : "(none)") + " " + request->TableName() + " " +
              (row != nullptr ? std::string(row->qname, strnlen(row->qname, sizeof row->qname)) : "(no row)");
    message.erase(message.find_last_not_of(' ') + 1);
  }
  capsule->SetResults(result);
  capsule->SetMessage(message.data());
  capsule->Request()->FinishedAutomationCommand(capsule);
  return result < 0 ? 1 : 0;
}

void ownStopAction(int) { AGF_Shutdown(5); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--own-sigterm") == 0) {
    const SIG1_ACTION action{ownStopAction, SIG1_RESTART, 0};
    if (SIG1_Action(SIGTERM, &action, nullptr) != 0) return 3;
  }
  AGF_SetSubsystemId("TEST");
  AGF_SetNodeType("ZT");
  AGF_RegisterAgentLoader(loadTables);
  AGF_RegisterCommandCallback("ZT", commandCallback);
  return zhpmain(argc, argv);
}
