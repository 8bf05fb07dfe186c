// The defined-object tree of one broker: what the broker reports as deployed
// (execution groups, message flows, nodes and their attributes) and its
// publish/subscribe objects (neighbours with their connections, topics with
// subscriptions, retained publications and access-control entries). Every
// node is a ZBN_Defined_Object; every child list an owning sorted set. The
// tree has no lock of its own: the broker collector's data lock guards it.
#pragma once

#include <cstdint>

#include "rw/collect.h"
#include "rw/ordcltn.h"
#include "rw/sortvec.h"

namespace zbn {

class CZBXNode;

class ZBN_XML_ReplyMessage;
class ZBN_Defined_Object_Set;

class ZBN_Defined_Object : public RWCollectable {
 public:
  // One class identity for the whole tree, registered with the factory.
  static constexpr RWClassID kClassId = 32759;
  static RWClassID classIsA() { return kClassId; }
  RWClassID isA() const override { return kClassId; }
  RWCollectable* newSpecies() const override;
  // Nothing copies a defined object: a copy is a new empty object.
  RWCollectable* copy() const override;

  ZBN_Defined_Object() = default;
  ZBN_Defined_Object(const ZBN_Defined_Object&) = delete;
  ZBN_Defined_Object& operator=(const ZBN_Defined_Object&) = delete;
  ~ZBN_Defined_Object() override;

  int compareTo(const RWCollectable* other) const override;
  virtual void dumpObject();
  virtual void printObject();

  ZBN_Defined_Object* findChildLabel(const char* name) const;
  ZBN_Defined_Object* findChildUUID(const char* id) const;

  char* label = nullptr;
  char* uuid = nullptr;
  const char* xmlUuid = nullptr;
  const char* xmlLabel = nullptr;
  int32_t defined = 1;
  ZBN_Defined_Object_Set* children = nullptr;

 protected:
  // Replaces an owned string by a copy of a transient reference (an empty
  // text gives null) and clears the reference; a null reference keeps it.
  static void takeOver(char*& owned, const char*& reference, int maxLength = 0);
  // The base's lines: label and uuid when set.
  void printBase(const char* heading);
};

class ZBN_Defined_Topic_Set;

class ZBN_Defined_Broker : public ZBN_Defined_Object {
 public:
  ~ZBN_Defined_Broker() override;
  void dumpObject() override;
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply);

  uint32_t version = 1;
  char traceLevel[12] = {};
  char configMgrQmgrName[49] = {};
  ZBN_Defined_Object_Set* neighbors = nullptr;
  ZBN_Defined_Topic_Set* topics = nullptr;
};

class ZBN_Defined_Egroup : public ZBN_Defined_Object {
 public:
  int compareTo(const RWCollectable* other) const override;
  void printObject() override;
  void setXMLData1(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel);
  void setXMLData2(ZBN_XML_ReplyMessage* reply);

  char userTraceLevel[12] = {};
  char traceLevel[12] = {};
  char userTraceFilter[12] = {};
  char traceFilter[12] = {};
  uint32_t traceLogFileSize = 0;
  uint32_t userTraceLogFileSize = 0;
  uint32_t eventLogFileSize = 0;
  char traceLogFileMode[5] = {};
  char userTraceLogFileMode[5] = {};
  char eventLogFileMode[5] = {};
  int32_t stoppedOverride = 0;
};

class ZBN_Defined_Mflow : public ZBN_Defined_Object {
 public:
  ZBN_Defined_Mflow();
  int compareTo(const RWCollectable* other) const override;
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel);

  char userTraceLevel[12] = {};
  char traceLevel[12] = {};
  char userTraceFilter[12] = {};
  char traceFilter[12] = {};
  uint32_t additionalInstances = 0;
  uint32_t commitCount = 0;
  uint32_t commitInterval = 0;
  char coordinatedTransaction[4] = {};
  char status[8] = {};
  int32_t msgFlowType = 0;
  char StatsArchivalOn[12] = {};
  char StatsArchiveThreadDataLevel[12] = {};
  char StatsArchiveNodeDataLevel[12] = {};
  char StatsSnapPublicationOn[12] = {};
  char StatsSnapThreadDataLevel[12] = {};
  char StatsSnapNodeDataLevel[12] = {};
  char StatsArchiveOutputFormat[12] = {};
  char StatsSnapOutputFormat[12] = {};
  char StatsArchiveReset[4] = {};
  char StatsArchiveAccountingOrigin[32] = {};
  char StatsSnapAccountingOrigin[32] = {};
};

class ZBN_Defined_Node : public ZBN_Defined_Object {
 public:
  ~ZBN_Defined_Node() override;
  void printObject() override;

  char* nodeName = nullptr;
};

class ZBN_Defined_Attribute : public ZBN_Defined_Object {
 public:
  void printObject() override;
};

class ZBN_Defined_Neighbor : public ZBN_Defined_Object {
 public:
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element);
};

class ZBN_Defined_BrokerConnection : public ZBN_Defined_Object {
 public:
  static constexpr const char* kDefaultQueue = "SYSTEM.BROKER.INTERBROKER.QUEUE";
  int compareTo(const RWCollectable* other) const override;
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element);

  char queueManagerName[49] = {};
  char queueName[49] = {};

 private:
  // A reported "a:qmgr:queue" name gives the queue manager and queue.
  void resolveNames();
};

class ZBN_Defined_Topic : public ZBN_Defined_Object {
 public:
  ~ZBN_Defined_Topic() override;
  void dumpObject() override;
  void printObject() override;

  ZBN_Defined_Object_Set* retainedPubs = nullptr;
  ZBN_Defined_Object_Set* aclEntries = nullptr;
};

class ZBN_Defined_Subscription : public ZBN_Defined_Object {
 public:
  static constexpr int kFilterLength = 256;
  ~ZBN_Defined_Subscription() override;
  int compareTo(const RWCollectable* other) const override;
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element);

  char* subscriptionPoint = nullptr;
  char* filter = nullptr;
  char persistent[10] = {};
  char localOnly[6] = {};
  char pubOnReqOnly[6] = {};
  char informIfRet[6] = {};
  char createTimeStamp[20] = {};
  char expiryTimeStamp[20] = {};
  const char* xmlSubscriptionPoint = nullptr;
  const char* xmlFilter = nullptr;
};

class ZBN_Defined_RetainedPub : public ZBN_Defined_Object {
 public:
  void printObject() override;
};

class ZBN_Defined_ACLEntry : public ZBN_Defined_Object {
 public:
  void printObject() override;
  void setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element);

  char publish[8] = {};
  char subscribe[8] = {};
  char persistent[8] = {};
};

// An owning vector of defined objects kept in their compareTo order; a new
// member goes after those that compare equal to it.
class ZBN_Defined_Object_Set : public RWSortedVector {
 public:
  ZBN_Defined_Object_Set() = default;
  ZBN_Defined_Object_Set(const ZBN_Defined_Object_Set&) = delete;
  ZBN_Defined_Object_Set& operator=(const ZBN_Defined_Object_Set&) = delete;
  ~ZBN_Defined_Object_Set() override;

  ZBN_Defined_Object* member(size_t i) const { return static_cast<ZBN_Defined_Object*>((*this)(i)); }
  // Exact label first; else the last member equal after trimming blanks.
  ZBN_Defined_Object* findLabel(const char* name) const;
  ZBN_Defined_Object* findUUID(const char* id) const;
  void markNotDefined();
  void cleanNotDefined();
  void dumpSet();
  // Takes one member out by identity (remove of the base finds by order,
  // which equal keys would make ambiguous).
  ZBN_Defined_Object* removeMember(ZBN_Defined_Object* object);
  void removeAndDestroyMember(ZBN_Defined_Object* object);
  void clearAndDestroy() override;

 protected:
  // Removes and destroys every member the test picks, restarting the walk
  // after each removal.
  template <class Test>
  void removeWhile(Test test);
};

class ZBN_Defined_Topic_Set : public ZBN_Defined_Object_Set {
 public:
  void preCleanTopicData();
  void preCleanRetainedPubData();
  void cleanUnusedTopics();
};

class ZBN_Defined_Object_Set_Iterator : public RWOrderedIterator {
 public:
  explicit ZBN_Defined_Object_Set_Iterator(const ZBN_Defined_Object_Set& set) : RWOrderedIterator(set) {}
  ZBN_Defined_Object* getNext() { return static_cast<ZBN_Defined_Object*>((*this)()); }
};

}  // namespace zbn
