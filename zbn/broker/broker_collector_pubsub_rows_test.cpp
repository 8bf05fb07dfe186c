// The broker collector's publish/subscribe rows: walks over neighbours and
// topics, columns byte for byte, time stamps and the empty cases.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {
namespace {

// Null stays null, so a helper can leave a text field unset.
char* dup(const char* s) { return s != nullptr ? ZBN_ReproField(s, 0) : nullptr; }

// Columns are blank padded without a terminator, so the string is built from the full width N. For
// an all-blank column find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
template <size_t N>
std::string text(const char (&column)[N]) {
  std::string s(column, N);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Each test hangs its definitions under the collector's own broker root through the helpers, then
// reads them back through rows(), which drives a filler as a caller would.
class PubSubRows : public ::testing::Test {
 protected:
  ZBN_Defined_Broker* root() { return collector_.getDefinedBroker(); }
  ZBN_Defined_Object* neighbor(const char* name, const char* id, std::vector<const char*> qmgrs) {
    if (root()->neighbors == nullptr) root()->neighbors = new ZBN_Defined_Object_Set;
    auto* n = new ZBN_Defined_Neighbor;
    n->label = dup(name);
    n->uuid = dup(id);
    // The children set stays null when no queue managers are given, which is the case the walk
    // must skip.
    if (!qmgrs.empty()) n->children = new ZBN_Defined_Object_Set;
    for (const char* q : qmgrs) {
      auto* c = new ZBN_Defined_BrokerConnection;
      std::strcpy(c->queueManagerName, q);
      std::strcpy(c->queueName, "SYSTEM.BROKER.INTERBROKER.QUEUE");
      n->children->insert(c);
    }
    root()->neighbors->insert(n);
    return n;
  }
  ZBN_Defined_Topic* topic(const char* name) {
    if (root()->topics == nullptr) root()->topics = new ZBN_Defined_Topic_Set;
    auto* t = new ZBN_Defined_Topic;
    t->label = dup(name);
    root()->topics->insert(t);
    return t;
  }
  // The creation time is a parameter because the tests vary it, including empty and "0"; the
  // expiry time is fixed. Both are copied with strcpy, so they must fit their fields.
  static ZBN_Defined_Subscription* subscription(ZBN_Defined_Topic* t, const char* client, const char* user,
                                                const char* created) {
    if (t->children == nullptr) t->children = new ZBN_Defined_Object_Set;
    auto* s = new ZBN_Defined_Subscription;
    s->label = dup(client);
    s->uuid = dup(user);
    s->subscriptionPoint = dup(client);  // orders the rows by client
    std::strcpy(s->persistent, "yes");
    std::strcpy(s->createTimeStamp, created);
    std::strcpy(s->expiryTimeStamp, "2026-07-01 10:20:30");
    t->children->insert(s);
    return s;
  }
  // One row and one cursor serve the whole walk, as the fillers write the broker and outer columns
  // only when these change. Each finished row is copied out before the next call overwrites it.
  template <class Row, class Filler>
  std::vector<Row> rows(Filler filler) {
    std::vector<Row> out;
    Row row;
    // Blanks make a column that no filler touched read as empty through text().
    std::memset(&row, ' ', sizeof row);
    brokerDataHandle cursor;
    while ((collector_.*filler)(&row, &cursor) != 0) out.push_back(row);
    // These checks also run when no row came back: both iterators must be released and the broker
    // name must be written even for an empty walk.
    EXPECT_EQ(cursor.outer, nullptr);
    EXPECT_EQ(cursor.middle, nullptr);
    EXPECT_EQ(text(row.broker), "B1");
    return out;
  }

  // Must stay declared before collector_: members are initialised in declaration order, and the
  // collector is built from this name.
  char name_[4] = "B1";
  ZBN_Broker_Collector collector_{name_, name_, 1, nullptr, 15, 60, 10, 10};
};

// Neither neighbors nor topics has been created, so each walk leaves at its null outer set.
TEST_F(PubSubRows, WithoutReportsEveryWalkEndsAtOnce) {
  EXPECT_TRUE(rows<zbn_zbntdsen_data_t>(&ZBN_Broker_Collector::getNeighborInfo).empty());
  EXPECT_TRUE(rows<zbn_zbntdses_data_t>(&ZBN_Broker_Collector::getSubscriptionInfo).empty());
  EXPECT_TRUE(rows<zbn_zbntdser_data_t>(&ZBN_Broker_Collector::getRetainedPubInfo).empty());
  EXPECT_TRUE(rows<zbn_zbntdsea_data_t>(&ZBN_Broker_Collector::getACLEntryInfo).empty());
}

TEST_F(PubSubRows, NeighboursWithTwoConnectionsAndOneWithout) {
  neighbor("N2", "c-2", {});
  // Inserted as QMB, QMA but expected as QMA, QMB, so the rows follow the set's order and not that
  // of insertion.
  neighbor("N1", "c-1", {"QMB", "QMA"});
  auto got = rows<zbn_zbntdsen_data_t>(&ZBN_Broker_Collector::getNeighborInfo);
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(text(got[i].dsen_nuuid), "N1");
    EXPECT_EQ(text(got[i].dsen_cuuid), "c-1");
    EXPECT_EQ(text(got[i].dsen_queue), "SYSTEM.BROKER.INTERBROKER.QUEUE");
    EXPECT_EQ(text(got[i].ubroker), "B1");
  }
  EXPECT_EQ(text(got[0].dsen_qmgr), "QMA");
  EXPECT_EQ(text(got[1].dsen_qmgr), "QMB");
}

// The 70-character user shows the different cuts of the paired columns, 24 and 64.
TEST_F(PubSubRows, ATopicWithThreeSubscriptionsAndTheUserCut) {
  const std::string longUser(70, 'u');
  ZBN_Defined_Topic* t = topic("a/b");
  subscription(t, "c3", "u3", "");
  subscription(t, "c1", longUser.c_str(), "0");
  subscription(t, "c2", "u2", "2026-01-02 03:04:05");
  // This topic has an access-control set but no children, so it must not appear among the
  // subscription rows.
  topic("only/acl")->aclEntries = new ZBN_Defined_Object_Set;
  auto got = rows<zbn_zbntdses_data_t>(&ZBN_Broker_Collector::getSubscriptionInfo);
  ASSERT_EQ(got.size(), 3u);
  const char* clients[] = {"c1", "c2", "c3"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text(got[i].topic), "a/b");
    EXPECT_EQ(text(got[i].utopic), "a/b");
    EXPECT_EQ(text(got[i].dses_clnt), clients[i]);
    EXPECT_EQ(text(got[i].dses_pers), "yes");
    EXPECT_EQ(text(got[i].dses_dttme), "1260701102030000") << "the expiry time is not converted";
  }
  EXPECT_EQ(text(got[0].dses_user), longUser.substr(0, 24));
  EXPECT_EQ(text(got[0].udses_user), longUser.substr(0, 64));
  // Creation times "0" (c1) and empty (c3) both come out as sixteen zero digits.
  EXPECT_EQ(text(got[0].dses_dttmc), std::string(16, '0'));
  EXPECT_EQ(text(got[2].dses_dttmc), std::string(16, '0'));
}

TEST_F(PubSubRows, CreationTimeFromUTCToLocalUnderTwoZones) {
  subscription(topic("t"), "c", "u", "2026-01-02 03:04:05");
  struct Zone {
    const char* tz;
    const char* expected;
  };
  // EST5 lies five hours behind UTC, so 03:04:05 on 2 January becomes 22:04:05 on 1 January: the
  // date has to change along with the hour.
  const Zone zones[] = {{"UTC0", "1260102030405000"}, {"EST5", "1260101220405000"}};
  const char* old = getenv("TZ");
  // Copied because a later setenv may invalidate the text that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  for (const Zone& z : zones) {
    setenv("TZ", z.tz, 1);
    // Makes the C library take up the changed TZ before the next conversion.
    tzset();
    auto got = rows<zbn_zbntdses_data_t>(&ZBN_Broker_Collector::getSubscriptionInfo);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text(got[0].dses_dttmc), z.expected) << z.tz;
  }
  // An unset TZ is restored by unsetting it, since an empty value is not the same as none.
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Topic "x/y" has retained publications and an access-control entry but no children, while
// "no/members" has none of the three sets. Each table must therefore read its own set and skip
// topics that lack it.
TEST_F(PubSubRows, RetainedPublicationsAndAccessControlEntries) {
  ZBN_Defined_Topic* t = topic("x/y");
  t->retainedPubs = new ZBN_Defined_Object_Set;
  for (const char* point : {"sp2", "sp1"}) {
    auto* p = new ZBN_Defined_RetainedPub;
    p->label = dup(point);
    t->retainedPubs->insert(p);
  }
  t->aclEntries = new ZBN_Defined_Object_Set;
  auto* entry = new ZBN_Defined_ACLEntry;
  entry->label = dup("alice");
  std::strcpy(entry->publish, "allow");
  t->aclEntries->insert(entry);
  topic("no/members");

  auto pubs = rows<zbn_zbntdser_data_t>(&ZBN_Broker_Collector::getRetainedPubInfo);
  ASSERT_EQ(pubs.size(), 2u);
  EXPECT_EQ(text(pubs[0].sub_point), "sp1");
  EXPECT_EQ(text(pubs[1].usub_point), "sp2");
  EXPECT_EQ(text(pubs[1].topic), "x/y");

  auto acl = rows<zbn_zbntdsea_data_t>(&ZBN_Broker_Collector::getACLEntryInfo);
  ASSERT_EQ(acl.size(), 1u);
  EXPECT_EQ(text(acl[0].dsea_princ), "alice");
  EXPECT_EQ(text(acl[0].udsea_prnc), "alice");
  EXPECT_EQ(text(acl[0].dsea_pub), "allow");
  EXPECT_EQ(text(acl[0].dsea_sub), "inherit");
  EXPECT_EQ(text(acl[0].dsea_pers), "inherit");
  EXPECT_TRUE(rows<zbn_zbntdses_data_t>(&ZBN_Broker_Collector::getSubscriptionInfo).empty());
}

}  // namespace
}  // namespace zbn
