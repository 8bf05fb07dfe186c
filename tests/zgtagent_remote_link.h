// What the end-to-end tests of zgtagent's remote queue managers share: a
// sender channel from one stand-in queue manager to another (of the same or of
// another installation root), started and running.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vx/testing/vx_test_fixture.h"
#include "zgtagent_request_fixture.h"

namespace zgttest {

inline std::string firstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Defines the transmission queue toQMgr and the sender channel on fromQMgr,
// gives the channel the target's key and waits until it runs.
inline testing::AssertionResult linkQueueManagers(vx::test::Installation& from, const std::string& fromQMgr,
                                                  const std::string& channel, vx::test::Installation& to,
                                                  const std::string& toQMgr) {
  const vx::QMgrFiles target = to.files(toQMgr);
  const auto run = [&](const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    const vx::test::RunResult r = from.run(program, args, input);
    return r.exitCode == 0 ? testing::AssertionSuccess()
                           : testing::AssertionFailure() << program << "\n" << input << r.output;
  };
  testing::AssertionResult step =
      run("runvxsc", {fromQMgr},
          "DEFINE QLOCAL('" + toQMgr + "') USAGE(XMITQ)\nDEFINE CHANNEL('" + channel +
              "') CHLTYPE(SDR) CONNAME('127.0.0.1(" + firstLineOf(target.portFile) + ")') XMITQ('" + toQMgr + "')\n");
  if (step) step = run("vxtestsw", {"-m", fromQMgr, "channel", channel, "keyfile", target.keyFile}, "");
  if (step) step = run("runvxsc", {fromQMgr}, "START CHANNEL('" + channel + "')\n");
  if (!step) return step;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string output;
  while (std::chrono::steady_clock::now() < deadline) {
    output = from.run("runvxsc", {fromQMgr}, "DISPLAY CHSTATUS('" + channel + "')\n").output;
    if (output.find(" STATUS(3)") != std::string::npos) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return testing::AssertionFailure() << channel << " never ran:\n" << output;
}

}  // namespace zgttest
