// ZBN_Broker_Events: the sub-collector of slot 1. It registers one
// subscription to the broker's "$SYS/Broker/<name>/#" topic tree, takes the
// publications that come back on it and turns every topic of every
// publication into one ZBNTBREV row: pushed to the framework, kept in the
// collector's event ring and handed to every registered events listener
// (statistics-and-accounting and execution-group publications reach the
// listeners only).
#pragma once

#include <cstdint>
#include <deque>
#include <forward_list>
#include <string>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/requests.h"
#include "zbn/xml/zbnxnode.h"

namespace zbn {

class ZBN_Qmgr_Subscription;
class ZBN_Qmgr_DispatcherInterface;

class ZBN_Broker_Events : public ZBN_Broker_Sub_Collector, public ZBN_Qmgr_ReplyHandler {
 public:
  static constexpr int kSlot = 1;
  static constexpr int kCorrelIdLength = 24;
  // Topics are taken apart in a buffer of this size; a longer one makes no row.
  static constexpr int kTopicBufferSize = 1024;
  // The fixed part of the command's rules-and-formatting header with its
  // name/value length field.
  static constexpr int kCommandHeaderLength = 40;

  explicit ZBN_Broker_Events(ZBN_Broker_Collector* collector);
  ~ZBN_Broker_Events() override;
  ZBN_Broker_Events(const ZBN_Broker_Events&) = delete;
  ZBN_Broker_Events& operator=(const ZBN_Broker_Events&) = delete;

  // The sub-collector of slot 1 of a broker collector.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  int initialize() override;
  int processCycle() override;
  int cleanup() override;
  void processReply(ZBN_Qmgr_Request* request) override;
  int processTimeout(ZBN_Qmgr_Request* request) override;

  // Listeners are called newest first.
  void addEventsListener(ZBN_Broker_EventsListener* listener);
  void removeEventsListener(ZBN_Broker_EventsListener* listener);

  // The registration and deregistration texts, padded with blanks to a
  // multiple of four bytes.
  std::string registrationText();
  std::string deregistrationText();
  // A new message holding the command header and the text; null when it
  // could not be written.
  ZBN_VX_Message* buildCmdMessage(const std::string& text);
  // Turns one topic of a publication into a row, pushes, retains and hands
  // it to the listeners as its kind asks.
  void createBrokerEvent(const char* topic, ZBN_XML_ReplyMessage* publication, ZBN_VX_Message* message, int retained);

  int getStatus() const { return status_; }
  int getRetryCount() const { return retryCount_; }
  int isSubscribed() const { return subscribed_; }
  const char* getCorrelId() const { return correlId_; }

 protected:
  // The collector's dispatcher and its connection, replaceable by tests.
  virtual ZBN_Qmgr_DispatcherInterface* getDispatcher();
  virtual int isDispatcherConnected();
  // The push of one row to the framework's open requests of ZBNTBREV.
  virtual void pushEvent(zbn_zbntbrev_data_t* row);
  // The label of the flow with this UUID in the execution group of the
  // defined-object tree; null when the tree does not hold it.
  virtual const char* getMessageFlowLabel(const char* executionGroup, const char* uuid);

 private:
  // One row while it is being built: the row and the texts chosen for it.
  struct EventDraft {
    zbn_zbntbrev_data_t* row;
    std::string type, qual1, qual2;
  };

  void issueSubscription();
  ZBN_Qmgr_Subscription* newSubscription(const std::string& text, ZBN_Qmgr_Subscription* original);
  void takeReplies(ZBN_Qmgr_Request* request);
  void takeMessage(ZBN_VX_Message* message);
  void takeRegistrationReply(ZBN_XML_ReplyMessage& reply, const char* completion);
  void takePublication(ZBN_XML_ReplyMessage& publication, ZBN_VX_Message* message);
  // Picks the row's kind, codes and qualifiers; false when the topic makes no row.
  bool classifyTopic(const char* topic, ZBN_XML_ReplyMessage* publication, EventDraft& draft, bool* pushed);
  void logTopic(const char* key, const char* expected, const char* topic);

  int setEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication, CZBXNode** node);
  // Gives each element at the path to setEventColumn until one is mixed;
  // the number of elements. With stopAtUnreachable an element that cannot
  // be reached ends the walk.
  int walkElements(EventDraft& draft, ZBN_XML_ReplyMessage* publication, const char* path, bool stopAtUnreachable);
  void determineSubscriptionEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication);
  void determineClonedSubscriptionStateColumns(EventDraft& draft, ZBN_XML_ReplyMessage* publication);
  void determineNeighborEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication);
  void determineTopicEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication);
  void determineConfigurationEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication,
                                         const char* executionGroup);
  void determinePubSubConfigEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication);
  void determineStatusEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication, const char* executionGroup);
  // The flow's label, or "" when the tree does not hold it.
  std::string flowLabelOrBlank(const char* executionGroup, const char* uuid);

  int32_t status_ = 0;
  int32_t retryCount_ = 0;
  int32_t maxRetryCount_ = 0;
  ZBN_Qmgr_Subscription* subscription_ = nullptr;
  ZBN_Qmgr_Subscription* deregistration_ = nullptr;
  int32_t subscribed_ = 0;
  char correlId_[kCorrelIdLength] = {};
  std::forward_list<ZBN_Broker_EventsListener*> listeners_;
  ZBN_Mutex eventsLock_;
  std::deque<ZBN_Qmgr_Request*> pendingReplies_;  // guarded by eventsLock_
};

}  // namespace zbn
