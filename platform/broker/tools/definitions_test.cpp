/*
 * Runs sample script outputs through refusedDefinitions and compares the whole list returned, so a
 * missing, extra or wrongly paired refusal fails. The samples spell the message numbers out, which
 * ties them to the texts the function takes its harmless numbers from.
 */
#include "broker/tools/definitions.h"

#include <gtest/gtest.h>

namespace {

using broker::tools::refusedDefinitions;

TEST(RefusedDefinitionsTest, OnlyRealRefusalsCountAndNameTheirCommand) {
  const std::string frame = "AVX4001: Running script commands on queue manager QM1.\n\n";
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> refused;
  };
  // In the first case the summary counts one failed command, yet nothing is refused: the object
  // that exists already accounts for it. In the third, 'A' exists and 'C' is in use, so the one
  // entry must carry the second command.
  const Case cases[] = {
      {"created and existing",
       frame + "     1 : DEFINE QLOCAL('A') NOREPLACE\nAVX4021: An object of that name exists already.\n"
               "     2 : DEFINE QLOCAL('B') NOREPLACE\nAVX4014: The queue was defined.\n"
               "AVX4002: 2 commands read.\nAVX4004: 1 commands failed or were not understood.\n",
       {}},
      {"all done", frame + "     1 : DEFINE QLOCAL('B') NOREPLACE\nAVX4014: The queue was defined.\n"
                           "AVX4002: 1 commands read.\nAVX4003: All valid commands were processed.\n",
       {}},
      {"refused", frame + "     1 : DEFINE QLOCAL('A') NOREPLACE\nAVX4021: An object of that name exists already.\n"
                          "     2 : DEFINE QLOCAL('C') NOREPLACE\nAVX4022: The object is in use.\n",
       {"DEFINE QLOCAL('C') NOREPLACE: AVX4022: The object is in use."}},
      {"message before any command", "AVX9999: something else\n", {"AVX9999: something else"}},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedDefinitions(c.output), c.refused) << c.name;
}

}  // namespace
