// End-to-end tests of the agent's event streams: a stand-in queue manager with
// performance and channel events enabled and a queue of depth 3 that a fourth
// put fills, the agent (zvxlocal) started from a command file in a private
// directory, and the agent's settings in this process to read its event log back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/history_files.h"
#include "zvx/streams/pure_events.h"
#include "zvx_agent_process.h"
#include "zvx_qmeventh_data.h"

namespace zvxtest {

class EventLogBed : public ::testing::Test {
 protected:
  // Creates and starts the queue manager with events enabled and APP.Q, and
  // the agent's directory with its event log.
  void startManager(const char* qmgr) {
    qmgr_ = qmgr;
    dir_ = installation_.root() + "/agent";
    std::filesystem::create_directories(dir_ + "/evlog");
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    installation_.createAndStart(qmgr);
    container_.EventLogDir = dir_ + "/evlog";
    zvx::pAGFBaseContainer = &container_;
    zvx::Logger = &log_;
  }
  // The objects every event test uses, after the test's own.
  void defineObjects(const std::string& more) {
    script("ALTER QMGR PERFMEV(ENABLED) CHLEV(ENABLED)\n"
           "DEFINE QLOCAL(APP.Q) MAXDEPTH(3)\n" +
           more);
  }
  void TearDown() override {
    zvx::pAGFBaseContainer = nullptr;
    zvx::Logger = nullptr;
  }

  void script(const std::string& text) {
    vx::test::RunResult r = installation_.run("runvxsc", {qmgr_}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Starts the agent on the queue manager with EVENTS(events), the further
  // commands, the event log's directory and a 60-second sample interval.
  std::unique_ptr<Agent> startAgent(const std::string& events, const std::string& commands = "") {
    const std::string path = dir_ + "/agent.cfg";
    std::ofstream(path) << "SET MANAGER NAME(" << qmgr_ << ") EVENTS(" << events << ")\n"
                        << commands << "SET EVENTLOG DIR(" << dir_ << "/evlog)\n"
                        << "PERFORM STARTMON SAMPINT(60)\n";
    return std::make_unique<Agent>(std::vector<std::string>{ZVXLOCAL, path}, dir_);
  }
  // The event log's rows, oldest first.
  std::vector<zvx_qmeventh_data_t> eventRows() {
    std::vector<zvx_qmeventh_data_t> rows;
    zvx::HistoryFiles log("QMEVENTH", zvx::HistoryReading{zvx::kEventLogRowLength});
    zvx_qmeventh_data_t row;
    while (log.GetNextRow(&row) == 0) rows.push_back(row);
    return rows;
  }
  // A text column without its trailing blanks.
  static std::string trimmed(const char* column, size_t width) {
    std::string text(column, width);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  vx::test::Installation installation_;
  std::string qmgr_;
  std::string dir_;
  zvx::AGFBaseContainer container_;
  zvx::Log log_;
};

}  // namespace zvxtest
