// Arbitrary command texts and control-queue messages fed to the administration
// face's readers for a bounded time, with a fixed seed: no crash, no hang, and
// every command with a reply-to queue is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "broker/admin/core.h"
#include "broker/admin/rfh2.h"
#include "vx/names.h"

namespace broker::admin {
namespace {

// The limit is elapsed time, so the number of rounds differs between machines while the sequence
// of inputs stays the same.
constexpr auto kBudget = std::chrono::seconds(2);

// Broker commands and psc folders share one list, so each reader also gets the other's kind of
// text.
const char* kSeeds[] = {
    "<Broker uuid=\"u\" label=\"B\" version=\"1\"><Report><BrokerControl></BrokerControl></Report></Broker>",
    "<Broker uuid=\"u\" label=\"B\" version=\"1\"><Report recursive=\"no\"><AllExecutionGroups/></Report></Broker>",
    "<Broker uuid=\"u\"><ExecutionGroup uuid=\"a\"><Report recursive=\"no\"><TraceLog/><UserTraceLog/><EventLog/>"
    "</Report><Report recursive=\"no\"><AllMessageFlows/></Report></ExecutionGroup></Broker>",
    "<Broker uuid=\"u\"><ExecutionGroup uuid=\"a\"><Status><AllMessageFlows/></Status></ExecutionGroup></Broker>",
    "<Broker uuid=\"u\"><ExecutionGroup uuid=\"a\"><Stop><MessageFlow uuid=\"b\"/></Stop></ExecutionGroup></Broker>",
    "<Broker uuid=\"u\"><ControlGroup><DynamicSubscriptionEngine><Topic name=\"t\"><Delete><AllRetainedPublications/>"
    "</Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>",
    "<psc><Command>RegSub</Command><RegOpt>CorrelAsId</RegOpt><RegOpt>InformIfRet</RegOpt><Topic>$SYS/Broker/B/#"
    "</Topic></psc>",
    "<psc><Command>DeregSub</Command><RegOpt>CorrelAsId</RegOpt><Topic>+/a/#</Topic></psc>",
};

// Makes one to eight edits on its own copy. The position may equal the length, which is valid for
// an insertion; erasing and overwriting therefore check that it lies inside the text.
std::string mutate(std::string s, std::mt19937& rng) {
  const char pieces[] = "<>/=\"'&;#x ";
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 8); break;
      // The subtraction leaves out the array's terminating null.
      case 1: s.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
      case 2: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
      case 3: if (at < s.size()) s[at] = static_cast<char>(rng() % 256); break;
      // Repeats up to 31 bytes from the start of the text at the chosen position, which yields
      // doubled or nested tags.
      default: s.insert(at, s.substr(0, std::min<size_t>(s.size(), rng() % 32))); break;
    }
  }
  return s;
}

TEST(AdminFuzz, CommandTextsAndControlMessages) {
  std::string error;
  auto read = readDeployment("group G a\nflow F b\n  state=started\nnode N c\n  class=XNode\n", &error);
  ASSERT_TRUE(read) << error;
  Deployment deployment = *read;
  // The change callback accepts whatever is asked, so damaged commands that still name a flow run
  // to their end.
  AdminCore core("B", "QM", "u", [&] { return deployment; }, [](const FlowChange&, std::string*) { return true; });
  std::mt19937 rng(20261214);
  const auto end = std::chrono::steady_clock::now() + kBudget;
  long rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++rounds;
    std::string text = mutate(kSeeds[rng() % std::size(kSeeds)], rng);
    VXMD md = VXMD_DEFAULT;
    vx::setField(md.ReplyToQ, "R");
    if (rng() % 2 == 0) {
      std::memcpy(md.Format, kXmlFormat, 8);
      auto out = core.onCommand(md, text);
      // However damaged the text is, the descriptor names a reply queue, so an answer is due.
      ASSERT_FALSE(out.empty()) << text;
    } else {
      std::memcpy(md.Format, VXFMT_RF_HEADER_2, 8);
      // The header is built in the same encoding that the descriptor declares; only the damage
      // below makes the two disagree.
      md.Encoding = rng() % 2 ? VXENC_NORMAL : VXENC_REVERSED;
      std::string data = buildRfh2({text}, rng() % 3 == 0 ? "<b/>" : "", md.Encoding);
      // Now and then the header itself is damaged.
      if (rng() % 3 == 0) data = mutate(data, rng);
      // The answers are dropped, as returning at all is the test here. Registrations that survive
      // stay in the core, so the publish that follows can have subscribers to serve.
      core.onControl(md, data);
      core.publish("$SYS/Broker/B/Status", "<b/>", rng() % 2);
    }
  }
  // Fails when rounds become so slow that a hundred do not fit into the budget.
  EXPECT_GT(rounds, 100);
}

}  // namespace
}  // namespace broker::admin
