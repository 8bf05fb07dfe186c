/*
 * Picks out the messages that report a refused command, in one pass over the output. It remembers
 * the command echoed last and puts it before each later message whose number is not among the
 * harmless ones, so an unknown message counts as a refusal.
 */
#include "broker/tools/definitions.h"

#include <sstream>

#include "vx/messages.h"

namespace broker::tools {

std::vector<std::string> refusedDefinitions(const std::string& scriptOutput) {
  // A message is known by its number ("AVX4014:").
  auto numberOf = [](vx::msg::Id id) { return vx::msg::text(id).substr(0, 8); };
  const std::string taken[] = {numberOf(vx::msg::kScriptStart),    numberOf(vx::msg::kScriptRead),
                               numberOf(vx::msg::kScriptAllDone),  numberOf(vx::msg::kScriptFailures),
                               numberOf(vx::msg::kObjectCreated), numberOf(vx::msg::kObjectExists)};
  std::vector<std::string> refused;
  std::istringstream lines(scriptOutput);
  std::string line, command;
  while (std::getline(lines, line)) {
    // "     1 : DEFINE QLOCAL('Q') NOREPLACE" opens a command's answer.
    const size_t colon = line.find(" : ");
    if (line.rfind("AVX", 0) != 0) {
      // Skips the three characters of " : ", so "     2 : DEFINE QLOCAL('C')" leaves "DEFINE
      // QLOCAL('C')". The command stays current until the next echo, and several messages can name
      // it.
      if (colon != std::string::npos) command = line.substr(colon + 3);
      continue;
    }
    bool harmless = false;
    for (const std::string& prefix : taken) harmless = harmless || line.rfind(prefix, 0) == 0;
    if (!harmless) refused.push_back((command.empty() ? "" : command + ": ") + line);
  }
  return refused;
}

}  // namespace broker::tools
