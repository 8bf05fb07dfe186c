// What the end-to-end tests of zgtagent's requests share: the agent under test
// with the proxy and the stand-in's programs first on its search path, its
// tables sampled through agfctl, and the text forms of attributes and of the
// resource elements of a get request.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"

namespace zgttest {

inline constexpr auto kPatience = std::chrono::seconds(60);

// One attribute of application type 1 in the text form of a set.
inline std::string attribute(int key, const std::string& value) {
  return "<" + std::to_string(key) + ";1;1;" + value + ";>";
}

// A resource element of a get submit: name, packed type, CORRID and, when
// given, the qualifier.
inline std::string element(const std::string& name, int type, int correlatorId, const std::string& qualifier = "") {
  return "<80;0;" + std::string(qualifier.empty() ? "3" : "4") + ";" + name + ";" + std::to_string(type) + ";" +
         std::to_string(correlatorId) + ";" + (qualifier.empty() ? "" : qualifier + ";") + ">";
}

// What a collect returned: each result's whole text, and the rows that carry
// a request's failure.
struct Collected {
  std::vector<std::string> results;
  std::vector<agftest::Row> failures;
  std::string trailer;
};

class ZgtAgentRequestTest : public testing::Test {
 protected:
  // The agent waits on a fast clock; this process waits in real time.
  // Its units of work and partial requests are kept for as long as a loaded
  // machine may take between two rows or a submit and its collect (their
  // bounds count clock seconds, a hundredth of real ones here); a test of
  // a bound sets it before the agent starts.
  void SetUp() override {
    unsetenv("AGF_TIME_SCALE");
    setenv("ZDW_UOW_MAX_AGE", "0", 1);
    setenv("ZDW_PARTIAL_MAX_AGE", "2147483647", 1);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    if (agent_.process().running()) stop();
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("ZDW_UOW_MAX_AGE");
    unsetenv("ZDW_PARTIAL_MAX_AGE");
  }
  void start() {
    std::string why;
    ASSERT_TRUE(agent_.start(ZGTAGENT, why)) << why;
  }
  // An agent that connects through a local queue manager waits 101 clock
  // seconds for the remote's level: a slower clock (five real seconds) leaves
  // a loaded machine room for the round trip over the two channels.
  void connectsThrough() { agent_.setTimeScale("0.05"); }
  agftest::Outcome stop() {
    agent_.agfctl(AGFCTL, {"shutdown"});
    return agent_.process().finish(3000);
  }
  // A sample of the table with one equality term for each "NAME=value".
  std::vector<agftest::Row> sample(const std::string& table, const std::vector<std::string>& terms) {
    std::vector<std::string> options;
    for (const std::string& term : terms) {
      const size_t equals = term.find('=');
      options.insert(options.end(), {"--equals", term.substr(0, equals), term.substr(equals + 1)});
    }
    return agftest::sampleRows(AGFCTL, agent_.socket(), table, options);
  }
  std::string submit(int luwid, const std::string& system, const std::string& resources) {
    const auto rows =
        sample("ZGTGRCAC", {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=" + system, "ATTRBLOB=" + resources});
    return rows.size() == 1 ? rows[0].at("rc") : "no row";
  }
  // Collects until the unit of work is done (224), waiting for replies in real time.
  Collected collect(int luwid, const std::string& system) { return collectFrom("ZGTGRCAC", "attrblob", luwid, system); }
  // The same from a table whose result pieces are in the column `blob`.
  Collected collectFrom(const std::string& table, const std::string& blob, int luwid, const std::string& system) {
    Collected out;
    std::string piece;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto rows = sample(table, {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=" + system});
      if (rows.empty()) break;
      for (size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].at("rc") != "0") {
          out.failures.push_back(rows[i]);
          continue;
        }
        piece += rows[i].at(blob);
        if (rows[i].at("last") == "1") out.results.push_back(piece), piece.clear();
      }
      out.trailer = rows.back().at("rc");
      if (out.trailer == "224") break;
      if (out.trailer == "222") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
  }

  agftest::AgentUnderTest agent_;
  std::string savedPath_;
};

}  // namespace zgttest
