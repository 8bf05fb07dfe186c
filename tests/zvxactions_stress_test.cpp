// Stress: several framework threads issue take-action commands (user-issued
// through the framework's direct path, reflex through a situation's action)
// and message actions (purges through QMMSG_DEL) while the agent's collection
// thread samples a stand-in queue manager, another thread samples QMQUEUE and
// two QMACTLOG requests are open. Every action must complete and be logged
// once in each request, and nothing may deadlock.
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf/agf.h"
#include "agf/reflex_automation.h"
#include "agf/requests.h"
#include "agf/take_action.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/command_handler.h"
#include "zvx/agent/testing/collection_thread_bed.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/requests/action_log.h"
#include "zvx_qmactlog_data.h"

namespace {

using namespace std::chrono_literals;

constexpr char kQMgr[] = "QMSTRESS";
constexpr int kThreads = 4;
constexpr int kRounds = 4;

// The agent's own clock: its 60-second reply deadline must hold on a loaded machine.
const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "0.2", 1);
  return agf::timeScale();
}();

// The test's own user, read once (getpwuid is not reentrant) before any thread starts.
const std::string& ownUser() {
  static const std::string user = [] {
    const passwd* entry = getpwuid(geteuid());
    return std::string(entry != nullptr ? entry->pw_name : "");
  }();
  return user;
}

std::string text(const char* field, size_t width) {
  std::string value(field, strnlen(field, width));
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

// An open QMACTLOG request's rows, counted by command text.
class LogCounter : public agf::RowConsumer {
 public:
  int deliver(const char* rows, size_t count, size_t rowSize) override {
    std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = 0; i < count; ++i) {
      zvx_qmactlog_data_t row;
      std::memcpy(&row, rows + i * rowSize, std::min(rowSize, sizeof row));
      ++counts_[text(row.actcmd, sizeof row.actcmd)];
      ++total_;
    }
    return 0;
  }
  size_t total() {
    std::lock_guard<std::mutex> hold(mutex_);
    return total_;
  }
  std::map<std::string, int> counts() {
    std::lock_guard<std::mutex> hold(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> counts_;
  size_t total_ = 0;
};

class NoRows : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
};

qnagf* open(const std::string& table, const std::vector<agf::wire::Term>& terms, std::shared_ptr<agf::RowConsumer> to,
            const std::string& situation = "") {
  agf::wire::Query query;
  query.table = table;
  query.terms = terms;
  query.hasSituation = !situation.empty();
  query.situation = situation;
  std::string error;
  qnagf* request = agf::openRequest(query, ownUser(), std::move(to), error);
  EXPECT_NE(request, nullptr) << table << ": " << error;
  return request;
}

agf::wire::Term term(const std::string& column, const std::string& value) {
  agf::wire::Term t;
  t.column = column;
  t.value = value;
  return t;
}

// One framework thread's work: per round a user-issued command, a purge and a
// reflex command, each naming the thread and the round.
void issueActions(int thread, std::atomic<int>& failures) {
  qnagf* situation = open("QMANAGER", {}, std::make_shared<NoRows>(), "STRESS_" + std::to_string(thread));
  if (situation == nullptr) return;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = std::to_string(thread) + "." + std::to_string(round);
    std::string error;
    auto issued = agf::runAction("", "VX: ZGT:DEFINE QLOCAL(STRESS." + name + ") REPLACE", ownUser(), error);
    if (!issued || !issued->hasResult) ++failures;

    qnagf* purge = open("QMMSG_DEL", {term("QNAME", "STRESS." + name), term("MSGID", "ZVX:PURGE-MESSAGES-NO-MAXCHECK")},
                        std::make_shared<NoRows>());
    if (purge != nullptr) {
      if (!agf::sampleRequest(purge, error)) ++failures;
      agf::closeRequest(purge);
    }

    agf::ReflexAutomation reflex(situation, "VX: ZGT:DEFINE QLOCAL(REFLEX." + name + ") REPLACE");
    // The monitored queue manager's row, once the collection thread has one.
    std::string kept;
    const auto sampled = std::chrono::steady_clock::now() + 60s;
    while (agf::sampleRequest(situation, error, &kept) && kept.empty() && std::chrono::steady_clock::now() < sampled) {
      std::this_thread::sleep_for(20ms);
    }
    if (kept.empty()) {
      ++failures;
      continue;
    }
    reflex.fire(std::move(kept));
    std::vector<agf::wire::ReflexResult> outcomes;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (outcomes.empty() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{reflex.eventFd(), POLLIN, 0};
      ::poll(&ready, 1, 1000);
      outcomes = reflex.takeResults();
    }
    if (outcomes.size() != 1 || !outcomes[0].ran) ++failures;
  }
  agf::closeRequest(situation);
}

TEST(ActionStress, EveryActionCompletesAndIsLoggedOnce) {
  ASSERT_GT(kAgentScale, 0);
  ASSERT_FALSE(ownUser().empty());
  vx::test::Installation installation;
  installation.createAndStart(kQMgr);
  ASSERT_EQ(installation.run("strvxcsv", {kQMgr}).exitCode, 0);
  zvx::testing::RegisterTables();
  AGF_RegisterCommandCallback("VX", zvx::ZVX_CommandHandler);
  {
    // The collection thread samples every 30 seconds of the agent's clock.
    zvx::testing::CollectionThreadBed agent(kQMgr, 30);
    std::strcpy(agent.resource().ACTIONAUTHUSERS, "*");
    auto all = std::make_shared<LogCounter>();
    auto commands = std::make_shared<LogCounter>();
    qnagf* logAll = open("QMACTLOG", {}, all);
    agf::wire::Term commandsOnly = term("ACTTYPE", "1");
    qnagf* logCommands = open("QMACTLOG", {commandsOnly}, commands);
    ASSERT_NE(logAll, nullptr);
    ASSERT_NE(logCommands, nullptr);

    std::atomic<bool> stop{false};
    std::thread sampler([&] {
      qnagf* queues = open("QMQUEUE", {}, std::make_shared<NoRows>());
      std::string error;
      while (queues != nullptr && !stop) agf::sampleRequest(queues, error);
      if (queues != nullptr) agf::closeRequest(queues);
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([t, &failures] { issueActions(t, failures); });
    for (std::thread& thread : threads) thread.join();
    stop = true;
    sampler.join();
    EXPECT_EQ(failures.load(), 0);

    // Reflex commands complete after their answer: wait for every row.
    constexpr size_t kExpected = 3u * kThreads * kRounds;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((all->total() < kExpected || commands->total() < kExpected) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    for (const auto& [name, log] : {std::pair{"all", all}, std::pair{"ACTTYPE=1", commands}}) {
      const std::map<std::string, int> counts = log->counts();
      EXPECT_EQ(log->total(), kExpected) << name;
      for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < kRounds; ++r) {
          const std::string n = std::to_string(t) + "." + std::to_string(r);
          for (const std::string& command : {"DEFINE QLOCAL(STRESS." + n + ") REPLACE", "PURGE QLOCAL('STRESS." + n + "')",
                                             "DEFINE QLOCAL(REFLEX." + n + ") REPLACE"}) {
            const auto found = counts.find(command);
            EXPECT_EQ(found == counts.end() ? 0 : found->second, 1) << name << ": " << command;
          }
        }
      }
    }
    agf::closeRequest(logAll);
    agf::closeRequest(logCommands);
  }
  zvx::ActiontLogCollector::destroy();
}

}  // namespace
