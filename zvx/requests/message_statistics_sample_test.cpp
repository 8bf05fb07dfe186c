// Message statistics samples: the update rules, the hash over the group
// identifier, the fixed-width getters, copies and the class factory.
#include "zvx/requests/message_statistics_sample.h"

#include <gtest/gtest.h>

#include <string>

#include "rw/factory.h"

namespace zvx {
namespace {

// Samples made here share queue manager, queue and time, so two of them differ in identity only by
// their group. The default latency of 100 is one second.
ZVX_MessageStatisticsSample sampleOf(const char* group, int latency = 100) {
  return ZVX_MessageStatisticsSample("QM1", "Q1", group, kGroupNone, latency, RWTime(4000000000UL));
}

// The first age of 0 leaves the newest age at its unset value, so 250 is taken although it is
// larger; 120 then replaces it as the smaller one.
TEST(MessageStatisticsSample, AgeZeroFirstLeavesTheNewestAgeForTheNextMessage) {
  ZVX_MessageStatisticsSample s = sampleOf("");
  s.updateStatistics(0, 0);
  EXPECT_EQ(s.getNewestMessageSeconds(), 0);
  s.updateStatistics(250, 0);
  EXPECT_EQ(s.getNewestMessageSeconds(), 250);
  s.updateStatistics(120, 0);
  EXPECT_EQ(s.getNewestMessageSeconds(), 120);
  EXPECT_EQ(s.getOldestMessageSeconds(), 250);
  EXPECT_EQ(s.getTotalMessageSeconds(), 370);
  EXPECT_EQ(s.getTotalMessages(), 3);
  EXPECT_EQ(s.getDelayedMessages(), 2) << "120 and 250 reach the latency of 100";
}

TEST(MessageStatisticsSample, HighestPriorityAgeFollowsOnlyAHigherPriority) {
  struct Step {
    double age;
    int priority;
    int highest;
    double highAge;
  };
  // Age 900 is the oldest of all but has priority 5, below 7, so the high-priority age stays 300.
  // Priority 8 drops the 400 collected for priority 7 and starts at 50, and 12 does the same with
  // 10 although it has no counter of its own.
  const Step steps[] = {{300, 7, 7, 300}, {900, 5, 7, 300}, {400, 7, 7, 400}, {50, 8, 8, 50}, {10, 12, 12, 10}};
  ZVX_MessageStatisticsSample s = sampleOf("");
  int i = 0;
  for (const Step& step : steps) {
    s.updateStatistics(step.age, step.priority);
    EXPECT_EQ(s.getHighestPriority(), step.highest) << "step " << i;
    EXPECT_EQ(s.getHighPriorityMessageSeconds(), step.highAge) << "step " << i;
    ++i;
  }
  EXPECT_EQ(s.getPriority7Messages(), 2);
  EXPECT_EQ(s.getPriority5Messages(), 1);
  EXPECT_EQ(s.getPriority8Messages(), 1);
  EXPECT_EQ(s.getTotalMessages(), 5) << "priority 12 counts only in the total";
}

TEST(MessageStatisticsSample, AMessageExactlyAsOldAsTheLatencyIsDelayed) {
  ZVX_MessageStatisticsSample s = sampleOf("", 12000);
  s.updateStatistics(11999.99, 0);
  s.updateStatistics(12000, 0);
  EXPECT_EQ(s.getDelayedMessages(), 1);
}

TEST(MessageStatisticsSample, HashOfTheGroupIdentifier) {
  struct Case {
    std::string id;
    unsigned hash;
  };
  // "ABCDE" is 0x41424344 ^ 0x42434445 = 0x03010701, or 50398977. "ABCDEABCD" begins and ends with
  // the same four bytes, which cancel to 0, the hash of the empty identifier too; equality has to
  // tell such groups apart.
  const Case cases[] = {{"ABCD", 1094861636u}, {"AB", 1094844416u},     {"ABCDE", 50398977u},
                        {"", 0u},              {"ABCDEABCD", 0u},        {std::string("A\0\0B", 4), 0x41000042u}};
  for (const Case& c : cases) {
    ZVX_MessageStatisticsSample s = sampleOf("");
    // The setter with a length is needed here: the one for terminated text would cut the last
    // identifier to "A".
    s.setGroupIdentifier(c.id.data(), c.id.size());
    EXPECT_EQ(s.hash(), c.hash) << "id \"" << c.id << "\"";
  }
}

TEST(MessageStatisticsSample, FixedWidthGettersPadAndCutWithoutTerminator) {
  struct Case {
    const char* queue;
    const char* expected;
  };
  for (const Case& c : {Case{"Q1", "Q1  "}, Case{"QUEUE.A", "QUEU"}}) {
    ZVX_MessageStatisticsSample s("QM1", c.queue, "", kGroupNone, 0, RWTime(1UL));
    // The field is two bytes wider than the width asked for. Those two must still be 'x'
    // afterwards, which shows that neither padding nor a terminator is written past the width.
    char field[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    s.getQueueName(field, 4);
    EXPECT_EQ(std::string(field, 6), std::string(c.expected) + "xx") << c.queue;
  }
}

TEST(MessageStatisticsSample, EqualityIsByTheThreeNames) {
  ZVX_MessageStatisticsSample a = sampleOf("G1");
  ZVX_MessageStatisticsSample b = sampleOf("G1");
  // Only b receives a message, so the figures differ while the identity does not.
  b.updateStatistics(10, 3);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.isEqual(&b));
  ZVX_MessageStatisticsSample c = sampleOf("G2");
  EXPECT_FALSE(a == c);
  // The time differs as well, but only the queue name makes these two unequal.
  ZVX_MessageStatisticsSample d("QM1", "Q2", "G1", kGroupNone, 100, RWTime(1UL));
  EXPECT_FALSE(a == d);
  // Identifiers that differ only after a zero byte are different groups.
  ZVX_MessageStatisticsSample e = sampleOf("");
  ZVX_MessageStatisticsSample f = sampleOf("");
  e.setGroupIdentifier("AB\0X", 4);
  f.setGroupIdentifier("AB\0Y", 4);
  EXPECT_FALSE(e == f);
  // An object of another class must be refused by its class id, before it is read as a sample.
  RWCollectable plain;
  EXPECT_FALSE(a.isEqual(&plain));
}

// The copy is made through the collectable interface, so this also checks that it has the full
// derived type and carries the figures, not just the names that equality looks at.
TEST(MessageStatisticsSample, ACopyEqualsItsSourceWithTheSameFigures) {
  ZVX_MessageStatisticsSample s = sampleOf("ABCDE");
  s.updateStatistics(500, 4);
  s.updateStatistics(20, 9);
  s.updateMaxMessageSize(77);
  RWCollectable* copied = s.copy();
  auto* copy = static_cast<ZVX_MessageStatisticsSample*>(copied);
  EXPECT_EQ(copy->isA(), 32746);
  EXPECT_TRUE(s.isEqual(copy));
  EXPECT_EQ(copy->hash(), s.hash());
  EXPECT_EQ(copy->getTotalMessages(), 2);
  EXPECT_EQ(copy->getTotalMessageSeconds(), 520);
  EXPECT_EQ(copy->getOldestMessageSeconds(), 500);
  EXPECT_EQ(copy->getNewestMessageSeconds(), 20);
  EXPECT_EQ(copy->getMaxMessageSize(), 77);
  EXPECT_EQ(copy->getSampleDateTime(), s.getSampleDateTime());
  delete copied;
}

// The factory must find the class by its name and give back the same id that its objects report.
// What it creates is a default sample: no messages, and names that are empty but readable.
TEST(MessageStatisticsSample, RegisteredWithTheClassFactory) {
  RWCollectable* made = getRWFactory()->create(RWStringID("ZVX_MessageStatisticsSample"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), 32746);
  EXPECT_EQ(getRWFactory()->classID("ZVX_MessageStatisticsSample"), 32746);
  auto* sample = static_cast<ZVX_MessageStatisticsSample*>(made);
  EXPECT_EQ(sample->getTotalMessages(), 0);
  EXPECT_STREQ(sample->getQueueName(), "");
  delete made;
  // The creator function is called directly here, without a lookup in the factory.
  RWCollectable* created = rwCreateZVX_MessageStatisticsSample();
  EXPECT_EQ(created->isA(), 32746);
  delete created;
}

}  // namespace
}  // namespace zvx
