// What the end-to-end tests of zgtagent's updates and actions share: two
// installation roots (local and a remote host), the agent's system commands,
// updates (ZGTURCAC), actions (ZGTACT) and reads through agfctl, the audit
// file, and the texts of the agent's trace dumps.
#pragma once

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vx/testing/vx_test_fixture.h"
#include "zgtagent_remote_link.h"
#include "zgtagent_request_fixture.h"

namespace zgttest {

inline constexpr const char* kUpdateVariables[] = {"ZGT_NODENAME", "ZGT_VX_LOG_NAME", "AGF_TRACE"};

// Packed resource types of application 1.
inline constexpr int kQueueManager = 4096, kQueue = 4097, kNamelist = 4100, kLocalQueue = 4101, kStorageClass = 4110,
                     kSender = 4105;

using Codes = std::pair<std::string, std::string>;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The characters of every dump in a trace, joined, so that a text cut into
// rows of sixteen can be searched whole.
inline std::string dumpedCharacters(const std::string& trace) {
  std::string joined;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find(" |");
    if (line.compare(0, 3, "  +") != 0 || open == std::string::npos || line.back() != '|') continue;
    joined += line.substr(open + 2, line.size() - open - 3);
  }
  return joined;
}

// The resource qualifier attribute of an update row: QSGDISP with a value.
inline std::string disposition(int value) { return "<83;0;1;3570;;1;;1;;" + std::to_string(value) + ";;;>"; }

class ZgtAgentUpdateTest : public ZgtAgentRequestTest {
 protected:
  void SetUp() override {
    for (const char* name : kUpdateVariables) unsetenv(name);
    ZgtAgentRequestTest::SetUp();
    setenv("ZGT_VX_LOG_NAME", auditFile().c_str(), 1);
    setenv("ZGT_NODENAME", "zgt-e2e-node", 1);
  }
  void TearDown() override {
    ZgtAgentRequestTest::TearDown();
    for (const char* name : kUpdateVariables) unsetenv(name);
  }
  std::string auditFile() const { return local_.root() + "/RZGTVXLG"; }
  static void run(vx::test::Installation& root, const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") {
    const vx::test::RunResult r = root.run(program, args, input);
    ASSERT_EQ(r.exitCode, 0) << program << "\n" << input << r.output;
  }
  std::string display(vx::test::Installation& root, const std::string& qmgr, const std::string& statement) {
    return root.run("runvxsc", {qmgr}, statement + "\n").output;
  }
  std::string command(int type, const std::string& system, const std::string& attributes = "",
                      const std::string& through = "") {
    std::vector<std::string> terms = {"MGSYS=" + system, "CMDTYPE=" + std::to_string(type)};
    if (!attributes.empty()) terms.push_back("ATTRBLOB=" + attributes);
    if (!through.empty()) terms.push_back("THRUMGSYS=" + through);
    const auto rows = sample("ZGTSRCA", terms);
    return rows.size() == 1 ? rows[0].at("rc") : "no row";
  }
  // The rows of a unit of work's requests once it is done (224), trailer left out.
  std::vector<agftest::Row> outcome(const std::string& table, int luwid, const std::string& system) {
    std::vector<agftest::Row> done;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto rows = sample(table, {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=" + system});
      if (rows.empty()) break;
      done.insert(done.end(), rows.begin(), rows.end() - 1);
      if (rows.back().at("rc") == "224") return done;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << table << " " << luwid << " never done";
    return done;
  }
  // One update of one resource, its attribute text given over as many rows
  // as there are pieces; the codes of the done request.
  Codes update(int luwid, const std::string& system, int kind, const std::string& name, int type,
               const std::vector<std::string>& pieces = {""}) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      const auto rows = sample("ZGTURCAC", {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=" + system,
                                            "CORRID=1", "UPDTYPE=" + std::to_string(kind),
                                            "LAST=" + std::string(i + 1 < pieces.size() ? "2" : "1"),
                                            "RESNAME=" + name, "RESTYPE=" + std::to_string(type),
                                            "ATTRBLOB=" + pieces[i]});
      if (rows.size() != 1 || rows[0].at("rc") != "0") return {"submit refused", ""};
    }
    const std::vector<agftest::Row> done = outcome("ZGTURCAC", luwid, system);
    EXPECT_EQ(done.size(), 1u) << "one row for one update";
    return done.empty() ? Codes{"no row", ""} : Codes{done[0].at("rc"), done[0].at("reason")};
  }
  // One action on one resource: the codes and the result rows.
  struct Acted {
    Codes codes;
    std::vector<std::string> rows;
  };
  Acted act(int luwid, const std::string& system, int action, const std::string& name, int type,
            const std::string& input = "") {
    std::vector<std::string> terms = {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=" + system, "CORRID=1",
                                      "ACTTYPE=" + std::to_string(action), "RESNAME=" + name,
                                      "RESTYPE=" + std::to_string(type)};
    if (!input.empty()) terms.push_back("INATTR=" + input);
    const auto submitted = sample("ZGTACT", terms);
    if (submitted.size() != 1 || submitted[0].at("rc") != "0") return {{"submit refused", ""}, {}};
    const Collected got = collectFrom("ZGTACT", "outattr", luwid, system);
    EXPECT_EQ(got.trailer, "224");
    if (!got.failures.empty()) return {{got.failures[0].at("rc"), got.failures[0].at("reason")}, got.results};
    return {{"0", "0"}, got.results};
  }
  // The result rows of a get of one resource.
  std::vector<std::string> read(int luwid, const std::string& system, const std::string& name, int type) {
    EXPECT_EQ(submit(luwid, system, element(name, type, 1)), "0");
    const Collected got = collect(luwid, system);
    EXPECT_EQ(got.trailer, "224");
    return got.results;
  }
  // Waits until the channel's status shows the word, in real time.
  bool channelShows(vx::test::Installation& root, const std::string& qmgr, const std::string& channel,
                    const std::string& word) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (contains(display(root, qmgr, "DISPLAY CHSTATUS('" + channel + "')"), word)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  vx::test::Installation local_;
  vx::test::Installation remote_{vx::test::Installation::Role::Remote};
};

}  // namespace zgttest
