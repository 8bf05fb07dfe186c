// The broker collector's rows of the publish/subscribe definitions: walks of
// two levels over the neighbours and their connections, and over the topics
// and their subscriptions, retained publications or access-control entries.
#include <cstring>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {
namespace {

using Iterator = ZBN_Defined_Object_Set_Iterator;

// A and B come from the two arrays, so each column is cut to its own width. A 70-character user,
// for example, fills 24 characters of dses_user and 64 of udses_user.
template <size_t A, size_t B>
void setPair(char (&local)[A], char (&utf8)[B], const char* value) {
  ZBN_SetCharColumnFromUTF8(local, value, static_cast<int>(A));
  ZBN_SetUTF8CharColumn(utf8, value, static_cast<int>(B));
}

template <size_t N>
void setColumn(char (&column)[N], const char* value) {
  ZBN_SetCharColumn(column, value, static_cast<int>(N));
}

// The permission is dereferenced unchecked, so it must not be null; only an empty text turns into
// "inherit".
const char* orInherit(const char* permission) { return *permission != '\0' ? permission : "inherit"; }

// The two-level walk shared by the four tables: the outer set's members that
// have a middle set, each written once by writeOuter, then every member of
// their middle set written by writeMiddle, one a call. The cursor's outer
// word holds the outer iterator, the middle word the middle one.
template <class Row, class MiddleOf, class WriteOuter, class WriteMiddle>
int walk(ZBN_Broker_Collector* collector, Row* row, brokerDataHandle* cursor, ZBN_Defined_Object_Set* outerSet,
         MiddleOf middleOf, WriteOuter writeOuter, WriteMiddle writeMiddle) {
  // A null outer word means a fresh walk. The broker names are written only then, and writeOuter
  // runs once per owner, so the caller must pass the same row and cursor on every call or later
  // rows lack those columns.
  if (cursor->outer == nullptr) {
    std::memcpy(row->broker, collector->getBrokerNameNativePadded(), sizeof row->broker);
    std::memcpy(row->ubroker, collector->getBrokerNamePadded(), sizeof row->ubroker);
    // The names are already in the row here, so a walk without definitions still leaves them
    // behind while reporting no row.
    if (outerSet == nullptr) return 0;
    cursor->outer = new Iterator(*outerSet);
  }
  for (;;) {
    // Passes over owners without a middle set. An owner whose set exists but is empty is still
    // written to the row, then yields no member and the loop moves on to the next owner.
    while (cursor->middle == nullptr) {
      ZBN_Defined_Object* owner = static_cast<Iterator*>(cursor->outer)->getNext();
      if (owner == nullptr) {
        delete static_cast<Iterator*>(cursor->outer);
        // With both words null again the cursor is as it was at the start, so a further call after
        // the 0 would begin the walk anew.
        cursor->outer = nullptr;
        return 0;
      }
      ZBN_Defined_Object_Set* middle = middleOf(owner);
      if (middle == nullptr) continue;
      writeOuter(owner);
      cursor->middle = new Iterator(*middle);
    }
    ZBN_Defined_Object* member = static_cast<Iterator*>(cursor->middle)->getNext();
    if (member == nullptr) {
      // Each iterator is owned by the cursor and deleted when it runs out. Nulling the word is
      // what sends the next pass back to the outer set.
      delete static_cast<Iterator*>(cursor->middle);
      cursor->middle = nullptr;
      continue;
    }
    writeMiddle(member);
    // The open iterators stay in the cursor between calls. With neighbour N1 holding QMA and QMB,
    // and N2 without connections, the calls return 1, 1 and 0.
    return 1;
  }
}

ZBN_Defined_Object_Set* childrenOf(ZBN_Defined_Object* owner) { return owner->children; }

}  // namespace

int ZBN_Broker_Collector::getNeighborInfo(zbn_zbntdsen_data_t* row, brokerDataHandle* cursor) {
  return walk(
      this, row, cursor, definedBroker_->neighbors, childrenOf,
      [row](ZBN_Defined_Object* neighbor) {
        setColumn(row->dsen_nuuid, neighbor->label);
        setColumn(row->dsen_cuuid, neighbor->uuid);
      },
      [row](ZBN_Defined_Object* member) {
        // The cast is unchecked and relies on a neighbour's children being connections only; the
        // casts in the other fillers rest on the same rule for their sets.
        auto* connection = static_cast<ZBN_Defined_BrokerConnection*>(member);
        setColumn(row->dsen_qmgr, connection->queueManagerName);
        setColumn(row->dsen_queue, connection->queueName);
      });
}

int ZBN_Broker_Collector::getSubscriptionInfo(zbn_zbntdses_data_t* row, brokerDataHandle* cursor) {
  return walk(
      this, row, cursor, definedBroker_->topics, childrenOf,
      [row](ZBN_Defined_Object* topic) { setPair(row->topic, row->utopic, topic->label); },
      [row](ZBN_Defined_Object* member) {
        auto* subscription = static_cast<ZBN_Defined_Subscription*>(member);
        setPair(row->dses_clnt, row->udses_clnt, subscription->label);
        setPair(row->dses_user, row->udses_user, subscription->uuid);
        setPair(row->sub_point, row->usub_point, subscription->subscriptionPoint);
        setPair(row->dses_filtr, row->udses_fltr, subscription->filter);
        setColumn(row->dses_pers, subscription->persistent);
        setColumn(row->dses_local, subscription->localOnly);
        setColumn(row->dses_pubrq, subscription->pubOnReqOnly);
        setColumn(row->dses_infrt, subscription->informIfRet);
        // The last argument differs between the two stamps: the creation time is converted from
        // UTC to local time, while the expiry time keeps its digits.
        ZBN_SetTimeColumn(row->dses_dttmc, subscription->createTimeStamp, sizeof row->dses_dttmc, 1);
        ZBN_SetTimeColumn(row->dses_dttme, subscription->expiryTimeStamp, sizeof row->dses_dttme, 0);
      });
}

// The middle set is the topic's retainedPubs, not its children, so a topic with subscriptions
// alone gives no row here.
int ZBN_Broker_Collector::getRetainedPubInfo(zbn_zbntdser_data_t* row, brokerDataHandle* cursor) {
  return walk(
      this, row, cursor, definedBroker_->topics,
      [](ZBN_Defined_Object* topic) { return static_cast<ZBN_Defined_Topic*>(topic)->retainedPubs; },
      [row](ZBN_Defined_Object* topic) { setPair(row->topic, row->utopic, topic->label); },
      [row](ZBN_Defined_Object* pub) { setPair(row->sub_point, row->usub_point, pub->label); });
}

int ZBN_Broker_Collector::getACLEntryInfo(zbn_zbntdsea_data_t* row, brokerDataHandle* cursor) {
  return walk(
      this, row, cursor, definedBroker_->topics,
      [](ZBN_Defined_Object* topic) { return static_cast<ZBN_Defined_Topic*>(topic)->aclEntries; },
      [row](ZBN_Defined_Object* topic) { setPair(row->topic, row->utopic, topic->label); },
      [row](ZBN_Defined_Object* member) {
        auto* entry = static_cast<ZBN_Defined_ACLEntry*>(member);
        setPair(row->dsea_princ, row->udsea_prnc, entry->label);
        // The three permissions are replaced one by one: an entry with publish "allow" and the
        // others empty shows "allow", "inherit", "inherit".
        setColumn(row->dsea_pub, orInherit(entry->publish));
        setColumn(row->dsea_sub, orInherit(entry->subscribe));
        setColumn(row->dsea_pers, orInherit(entry->persistent));
      });
}

}  // namespace zbn
