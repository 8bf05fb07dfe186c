/*
 * Reads the agent's settings from an XML file, checks them and answers later questions about
 * brokers, queue managers and authorized users. parse collects the text, has it parsed and passes
 * each root field to setRootField, which stores agent-wide defaults or has records built for
 * MonitorBroker and ConnectQueueManager elements. The determine methods lay such a record over the
 * defaults and return a new merged object; isAuthorized chooses between a broker's user masks and
 * the default ones. Refused numbers and unknown fields are logged and the earlier value stays.
 * Lookups made before parse see only the defaults.
 */
#include "zbn/runtime/parameters.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "agf/nls2.h"
#include "agf/regular_file.h"
#include "agf/ras1.h"
#include "rw/slistcol.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/name_mask.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaparm", "ZBN_Parms");

constexpr int kUtf8 = 1208;
// Longest queue or queue manager name kept, in bytes; the arrays it is copied into need one byte
// more for the terminator.
constexpr size_t kQueueNameLength = 48;
constexpr size_t kLongValue = 1023;

// With no handler set this does nothing, so callers must still release what they hold and report
// the failure themselves.
void allocationFailed(const char* tag) {
  if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew(tag);
}

// Every message of the parameters goes to the universal log, none is a product event.
template <class... Inserts>
void logParm(const char* key, int number, const char* types, Inserts... inserts) {
  // The types string carries one letter for each insert, 's' for text and 'i' for a number, and
  // must agree with the arguments. Without a logger the message is dropped.
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 1, number, types, inserts...);
}

bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Only the space counts as blank: a text of one tab passes, an empty one does not. The text must
// not be null.
bool hasNonBlank(const char* text) {
  for (; *text != 0; ++text) {
    if (*text != ' ') return true;
  }
  return false;
}

char* copyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy == nullptr) {
    allocationFailed("ZBN_Parms__brokerName");
    return nullptr;
  }
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The target must hold max + 1 bytes. All of them are cleared first, so the text is terminated
// even when cut: with max 4, 'abcdef' leaves 'abcd' and a zero byte.
void copyCut(char* target, const char* text, size_t max) {
  std::memset(target, 0, max + 1);
  std::memcpy(target, text, strnlen(text, max));
}

// clearAndDestroy deletes the masks themselves; deleting the list alone would drop only its
// pointers to them.
void freeMasks(RWSlistCollectables* list) {
  if (list == nullptr) return;
  list->clearAndDestroy();
  delete list;
}

// For records in the broker list only, which own their texts and masks. A merged record from
// determineBrokerParms borrows the same pointers, so freeing it this way would pull them from
// under the list.
void freeBroker(BrokerParmData* record) {
  delete[] record->name;
  delete[] record->alias;
  delete[] record->vxsiProfilePath;
  delete[] record->componentDirectory;
  freeMasks(record->takeActionAuthUsers);
  delete record;
}

// "YES" 1, "NO" 0, anything else -1.
int yesNo(const char* text) {
  if (text == nullptr) return -1;
  if (sameName(text, "YES")) return 1;
  if (sameName(text, "NO")) return 0;
  return -1;
}

// One dump line: indent, the name, dots up to the value's column (1-based), the value.
void dumpLine(int indent, const char* name, int column, const char* value) {
  // With indent 3, 'version' and column 40 the line grows to 10 characters, then 29 dots bring it
  // to 39 and the value starts at 40. A name that already reaches the column gets no dots.
  std::string line(static_cast<size_t>(indent), ' ');
  line += name;
  while (line.size() < static_cast<size_t>(column - 1)) line += '.';
  RAS1_Printf(&kTrace, __LINE__, "%s%s\n", line.c_str(), value);
}

void dumpLine(int indent, const char* name, int column, long long value) {
  dumpLine(indent, name, column, std::to_string(value).c_str());
}

void dumpMasks(int indent, const char* name, int column, RWSlistCollectables* list) {
  if (list == nullptr) return;
  for (size_t i = 0; i < list->entries(); ++i) {
    dumpLine(indent, name, column, static_cast<ZBN_Mask*>(list->at(i))->getMask());
  }
}

}  // namespace

// Until a setting replaces it, the default list holds the single mask '*', which matches any user
// name.
ZBN_Parms::ZBN_Parms() { defaultTakeActionAuthUsers_ = setupTakeActionAuthUsers("*"); }

ZBN_Parms::~ZBN_Parms() {
  while (brokerParms_ != nullptr) {
    BrokerParmData* next = brokerParms_->next;
    freeBroker(brokerParms_);
    brokerParms_ = next;
  }
  while (qmgrParms_ != nullptr) {
    QmgrParmData* next = qmgrParms_->next;
    delete qmgrParms_;
    qmgrParms_ = next;
  }
  freeMasks(defaultTakeActionAuthUsers_);
  delete[] defaultVxsiProfilePath_;
}

// Returns 0 when memory, the append to the buffer, the parser, the document or a required value
// fails, else 1. A missing file name or a file that does not open is no failure: the defaults stay
// in force. The resulting settings are dumped to the trace in either case.
int ZBN_Parms::parse(int argc, char** argv) {
  int result = 1;
  if (argc >= 2 && argv[1] != nullptr) {
    const char* path = argv[1];
    if (RAS1_Sync(&kTrace) & RAS1_DETAIL) RAS1_Printf(&kTrace, __LINE__, "Parameter file name is %s\n", path);
    FILE* file = AGF_OpenRegularFileStream(path);
    if (file == nullptr) {
      logParm("zbnaparm.001", 52, "s", path);
    } else {
      auto* buffer = new (std::nothrow) ZBN_VX_Message;
      if (buffer == nullptr) {
        result = 0;
        allocationFailed("ZBN_Parms__ZBN_VX_Message");
      } else {
        // Line reads of at most 79 bytes; line feeds are dropped, so the
        // pieces run together. The first piece is taken from its first '<'.
        char piece[80];
        bool first = true;
        bool appendFailed = false;
        while (std::fgets(piece, sizeof piece, file) != nullptr) {
          // A blank line is skipped without using up first. The test for a zero byte also keeps
          // length - 1 below from wrapping around at length 0.
          if (piece[0] == 0 || piece[0] == '\n') continue;
          size_t length = std::strlen(piece);
          if (piece[length - 1] == '\n') piece[--length] = 0;
          const char* from = piece;
          // Only the first non-empty piece is searched for '<'; when it has none it is dropped,
          // and the next pieces are taken whole. Of '  <A>' with its line feed, 6 bytes, 5 remain,
          // from moves to offset 2 and count becomes 3.
          if (first) {
            first = false;
            from = std::strchr(piece, '<');
            if (from == nullptr) continue;
          }
          size_t count = length - static_cast<size_t>(from - piece);
          if (count > 0 && !buffer->write(count, from)) {
            appendFailed = true;
            break;
          }
        }
        if (appendFailed) {
          logParm("zbnaparm.004", 55, "");
          result = 0;
        } else if (buffer->bufferPointer() != nullptr) {
          // A null buffer pointer skips the parse and leaves the result at 1, so the defaults
          // stay.
          if (ZBN_XML_ReplyMessage::initXMLParser() == 0) {
            logParm("zbnaparm.003", 54, "");
            result = 0;
          } else {
            auto* document = new (std::nothrow) ZBN_XML_ReplyMessage(buffer, XMLWholeBuffer);
            if (document == nullptr) {
              result = 0;
              allocationFailed("ZBN_Parms__ZBN_XML_ReplyMessage");
            } else {
              if (document->getStatus() != 0) {
                result = 0;
                logParm("zbnaparm.002", 53, "s", path);
                document->dumpParseData("Agent Parameters");
              } else {
                result = setAllParms(document);
              }
              // Release runs against the order of creation: the document first, then the parser,
              // then the buffer the document was made from.
              delete document;
            }
            ZBN_XML_ReplyMessage::termXMLParser();
          }
        }
        delete buffer;
      }
      std::fclose(file);
    }
  }
  dumpObject();
  return result;
}

// One failed field turns the result to 0 but does not end the loop, so the fields after it are
// still stored and their errors logged too.
int ZBN_Parms::setAllParms(ZBN_XML_ReplyMessage* document) {
  int result = 1;
  char field[257];
  for (int i = 0; document->getInfoFieldName(nullptr, i, field, sizeof field) != 0; ++i) {
    if (setRootField(document, field) == 0) result = 0;
  }
  return result;
}

namespace {

// A retain count sizes a ring or a sample list that is allocated whole: one
// above kMaxRetainCount is refused like a count below 1.
bool beyondRetainBound(const char* name, int32_t value) {
  // The choice goes by the start of the name, in any letter case: 'retainFlowEvents' and
  // 'defaultRetainFlowEvents' are bounded, 'discoveryInterval' is not. A new count that sizes
  // storage needs one of these two prefixes to be bounded.
  return strncasecmp(name, "retain", 6) == 0 || strncasecmp(name, "defaultRetain", 13) == 0
             ? value > kMaxRetainCount
             : false;
}

}  // namespace

// A refused value leaves the target as it was and still returns 1, so a bad number alone does not
// make parse fail. The name goes into the messages and also decides, in beyondRetainBound, whether
// the upper bound applies.
int ZBN_Parms::setPositive(ZBN_XML_ReplyMessage* document, const char* field, const char* key, const char* name,
                           int32_t* target) {
  auto value = static_cast<int32_t>(document->getXMLIntField(field));
  if (value >= 1 && !beyondRetainBound(name, value)) {
    *target = value;
    return 1;
  }
  logParm(key, 57, "si", name, value);
  if (value == 0) document->logError(name, 0);
  return 1;
}

// A missing value returns 0; an empty one is logged and keeps the earlier name. A longer one is
// logged and cut, so a name of 50 bytes is stored as its first 48.
int ZBN_Parms::setQueueName(ZBN_XML_ReplyMessage* document, const char* field, const char* emptyKey,
                            const char* longKey, char* target) {
  const char* name = field + 1;
  const char* value = document->getXMLField(field);
  if (value == nullptr) {
    document->logError(name, 1);
    return 0;
  }
  if (*value == 0) {
    logParm(emptyKey, 57, "si", name, 0);
    return 1;
  }
  if (std::strlen(value) > kQueueNameLength) logParm(longKey, 56, "ss", name, value);
  copyCut(target, value, kQueueNameLength);
  return 1;
}

// Returns 0 for a missing agent id, queue name, user list or profile path, for a missing or wrong
// yes/no value, for memory failures and for a failed element. The other refusals are only logged
// and return 1.
int ZBN_Parms::setRootField(ZBN_XML_ReplyMessage* document, const char* field) {
  struct Positive {
    const char* field;
    const char* key;
    const char* name;
    int32_t* target;
  };
  // Built anew on each call because the targets are members of this object. The name is the one
  // shown in messages and may differ from the field, as defaultStatInterval does from
  // @defaultStatisticInterval.
  const Positive positives[] = {
      {"@defaultRetainBrokerEvents", "zbnaparm.006", "defaultRetainBrokerEvents", &defaultRetainBrokerEvents_},
      {"@defaultRetainFlowEvents", "zbnaparm.007", "defaultRetainFlowEvents", &defaultRetainFlowEvents_},
      {"@retainProductEvents", "zbnaparm.008", "retainProductEvents", &retainProductEvents_},
      {"@discoveryInterval", "zbnaparm.009", "discoveryInterval", &discoveryInterval_},
      {"@defaultStatisticInterval", "zbnaparm.010", "defaultStatInterval", &defaultStatisticInterval_},
      {"@defaultFlowEventInterval", "zbnaparm.011", "defaultFlowEventInterval", &defaultFlowEventInterval_},
      {"@defaultRetainRecentSnapshotSamples", "zbnaparm.038", "defaultRetainRecentSnapshotSamples",
       &defaultRetainRecentSnapshotSamples_},
      {"@defaultRetainRecentArchiveSamples", "zbnaparm.039", "defaultRetainRecentArchiveSamples",
       &defaultRetainRecentArchiveSamples_},
      {"@defaultRetainRecentPubSubSamples", "zbnaparm.044", "defaultRetainRecentPubSubSamples",
       &defaultRetainRecentPubSubSamples_},
      {"@holdTimeForQuery", "zbnaparm.040", "holdTimeForQuery", &holdTimeForQuery_},
      {"@commandTimeoutInterval", "zbnaparm.027", "commandTimeoutInterval", &commandTimeoutInterval_},
      {"@maximumCommandRetryCount", "zbnaparm.028", "maximumCommandRetryCount", &maximumCommandRetryCount_},
      {"@maximumAgentCollectionThreads", "zbnaparm.029", "maximumAgentCollectionThreads",
       &maximumAgentCollectionThreads_},
  };
  for (const Positive& p : positives) {
    if (sameName(field, p.field)) return setPositive(document, field, p.key, p.name, p.target);
  }

  if (sameName(field, "@version")) {
    uint32_t value = document->getXMLIntField(field);
    if (value != 0) {
      version_ = static_cast<int32_t>(value);
    } else {
      document->logError("version", 1);
    }
    return 1;
  }
  if (sameName(field, "@agentId")) {
    const char* value = document->getXMLField(field);
    if (value == nullptr) {
      document->logError("agentId", 1);
      return 0;
    }
    if (std::strlen(value) > 4) logParm("zbnaparm.005", 56, "ss", "agentId", value);
    copyCut(agentId_, value, 4);
    // Each byte that is no letter or digit becomes '_': 'a-b.c' is logged as too long, cut to
    // 'a-b.' and stored as 'a_b_'. The cast is needed because isalnum does not take negative char
    // values.
    for (char* c = agentId_; *c != 0; ++c) {
      if (!std::isalnum(static_cast<unsigned char>(*c))) *c = '_';
    }
    return 1;
  }
  if (sameName(field, "@defaultReplyQueueName"))
    return setQueueName(document, field, "zbnaparm.012", "zbnaparm.013", defaultReplyQueueName_);
  if (sameName(field, "@defaultReplyQueueModel"))
    return setQueueName(document, field, "zbnaparm.031", "zbnaparm.032", defaultReplyQueueModel_);
  if (sameName(field, "@defaultTakeActionAuthUsers")) {
    const char* value = document->getXMLField(field);
    if (value == nullptr) {
      document->logError("defaultTakeActionAuthUsers", 1);
      return 0;
    }
    std::string text(value, std::min(std::strlen(value), kLongValue));
    // The old list is gone before the new one is made. If that fails the default list is null, and
    // isAuthorized then refuses users of brokers without a list of their own.
    freeMasks(defaultTakeActionAuthUsers_);
    defaultTakeActionAuthUsers_ = setupTakeActionAuthUsers(text.c_str());
    return defaultTakeActionAuthUsers_ != nullptr ? 1 : 0;
  }
  if (sameName(field, "@defaultHistoricalAccountingType")) {
    const char* value = document->getXMLField(field);
    if (value == nullptr) {
      document->logError("defaultHistoricalAccountingType", 1);
      return 1;
    }
    std::string text(value, std::min(std::strlen(value), kLongValue));
    int type = getHistoricalAccountingType(text.c_str());
    if (type == 0) {
      logParm("zbnaparm.037", 57, "si", "defaultHistoricalAccountingType", 0);
    } else {
      defaultHistoricalAccountingType_ = type;
    }
    return 1;
  }
  if (sameName(field, "@defaultVxsiProfilePath")) {
    const char* value = document->getXMLField(field);
    if (value == nullptr || !hasNonBlank(value)) {
      document->logError("defaultVxsiProfilePath", 1);
      return 0;
    }
    // Copying before the delete keeps the old path when memory runs out.
    char* copy = copyText(value);
    if (copy == nullptr) return 0;
    delete[] defaultVxsiProfilePath_;
    defaultVxsiProfilePath_ = copy;
    return 1;
  }
  if (sameName(field, "@defaultCollectNodeData")) {
    int value = yesNo(document->getXMLField(field));
    if (value < 0) {
      document->logError("defaultCollectNodeData", 1);
      return 0;
    }
    defaultCollectNodeData_ = value;
    return 1;
  }
  if (sameName(field, "MonitorBroker")) return setMonitorBrokers(document, field);
  if (sameName(field, "ConnectQueueManager")) return setConnectQueueManagers(document, field);
  // An unknown field is only logged, so a file with extra settings is still accepted.
  logParm("zbnaparm.030", 58, "ss", field[0] == '@' ? field + 1 : field, "");
  return 1;
}

int ZBN_Parms::setMonitorBrokers(ZBN_XML_ReplyMessage* document, const char* field) {
  int result = 1;
  int count = document->getArrayLength(nullptr, field);
  for (int i = 0; i < count; ++i) {
    // Starts as null for each index, so an element that is not delivered is skipped instead of the
    // last one being read twice.
    CZBXNode* element = nullptr;
    document->getArrayHandle(nullptr, field, i, &element);
    if (element != nullptr && setMonitorBroker(document, element) == 0) result = 0;
  }
  return result;
}

// Collects the attributes first and makes the record only once a name is known and not yet taken.
// A bad attribute gives 0 but the record is still added without it, so the return value does not
// tell whether the broker is in the list.
int ZBN_Parms::setMonitorBroker(ZBN_XML_ReplyMessage* document, CZBXNode* element) {
  struct Positive {
    const char* field;
    const char* key;
    const char* name;
    uint32_t BrokerParmData::*target;
  };
  // Pointers to members are tied to no object, so one static table serves every call.
  static const Positive positives[] = {
      {"@retainBrokerEvents", "zbnaparm.014", "retainBrokerEvents", &BrokerParmData::retainBrokerEvents},
      {"@retainFlowEvents", "zbnaparm.015", "retainFlowEvents", &BrokerParmData::retainFlowEvents},
      {"@statisticInterval", "zbnaparm.016", "statisticInterval", &BrokerParmData::statisticInterval},
      {"@flowEventInterval", "zbnaparm.017", "flowEventInterval", &BrokerParmData::flowEventInterval},
      {"@retainRecentSnapshotSamples", "zbnaparm.042", "retainRecentSnapshotSamples",
       &BrokerParmData::retainRecentSnapshotSamples},
      {"@retainRecentArchiveSamples", "zbnaparm.043", "retainRecentArchiveSamples",
       &BrokerParmData::retainRecentArchiveSamples},
      {"@retainRecentPubSubSamples", "zbnaparm.045", "retainRecentPubSubSamples",
       &BrokerParmData::retainRecentPubSubSamples},
  };
  int result = 1;
  BrokerParmData values;  // numbers only; the texts are kept aside until the record is made
  // Unlike the counts, collectNodeData cannot use 0 for 'not given', since 0 means NO. It
  // therefore starts from the default in force when the element is read.
  values.collectNodeData = static_cast<uint32_t>(defaultCollectNodeData_);
  std::string name, alias, componentDirectory, profilePath, users;
  bool haveName = false, haveAlias = false, haveDirectory = false, haveProfile = false, haveUsers = false;

  char field[257];
  // The walk ends at the first field without '@', so only attributes that come ahead of any child
  // element are seen.
  for (int i = 0; document->getInfoFieldName(&element, i, field, sizeof field) != 0 && field[0] == '@'; ++i) {
    bool handled = false;
    for (const Positive& p : positives) {
      if (!sameName(field, p.field)) continue;
      handled = true;
      auto value = static_cast<int32_t>(document->getArrayIntField(field, &element));
      // An accepted number is at least 1, which leaves 0 free to mean 'not given' in
      // determineBrokerParms and dumpObject.
      if (value >= 1 && !beyondRetainBound(p.name, value)) {
        values.*p.target = static_cast<uint32_t>(value);
      } else {
        logParm(p.key, 57, "si", p.name, value);
        if (value == 0) document->logError(p.name, 0);
      }
    }
    if (handled) continue;
    const char* value = nullptr;
    if (sameName(field, "@name")) {
      value = document->getArrayField(field, &element);
      if (value == nullptr) {
        document->logError("MonitorBroker.name", 1);
        result = 0;
      } else {
        name = value;
        haveName = true;
      }
    } else if (sameName(field, "@alias")) {
      value = document->getArrayField(field, &element);
      // A missing or blank alias counts as not given and is no error, unlike the two paths below,
      // for which a missing value gives 0.
      if (value != nullptr && hasNonBlank(value)) {
        alias = value;
        haveAlias = true;
      }
    } else if (sameName(field, "@componentDirectory") || sameName(field, "@vxsiProfilePath")) {
      bool directory = sameName(field, "@componentDirectory");
      value = document->getArrayField(field, &element);
      if (value == nullptr) {
        document->logError(directory ? "MonitorBroker.componentDirectory" : "MonitorBroker.vxsiProfilePath", 1);
        result = 0;
      } else if (hasNonBlank(value)) {
        (directory ? componentDirectory : profilePath) = value;
        (directory ? haveDirectory : haveProfile) = true;
      }
    } else if (sameName(field, "@takeActionAuthUsers")) {
      value = document->getArrayField(field, &element);
      if (value == nullptr) {
        document->logError("MonitorBroker.takeActionAuthUsers", 1);
        result = 0;
      } else {
        // An empty list counts as given: it becomes one empty mask, which matches no user, so
        // nobody is authorized for this broker. Leaving the attribute out falls back to the
        // default list.
        users = value;
        haveUsers = true;
      }
    } else if (sameName(field, "@historicalAccountingType")) {
      value = document->getArrayField(field, &element);
      if (value == nullptr) {
        document->logError("historicalAccountingType", 1);
      } else {
        int type = getHistoricalAccountingType(value);
        if (type == 0) {
          logParm("zbnaparm.041", 57, "si", "historicalAccountingType", 0);
        } else {
          values.historicalAccountingType = static_cast<uint32_t>(type);
        }
      }
    } else if (sameName(field, "@collectNodeData")) {
      int yes = yesNo(document->getArrayField(field, &element));
      if (yes < 0) {
        document->logError("collectNodeData", 1);
        result = 0;
      } else {
        values.collectNodeData = static_cast<uint32_t>(yes);
      }
    } else {
      logParm("zbnaparm.018", 58, "ss", "MonitorBroker", field + 1);
    }
  }

  // Without a name the record could not be looked up, so the attributes read so far are dropped.
  if (!haveName || name.empty()) {
    logParm("zbnaparm.020", 60, "s", "MonitorBroker");
    return 0;
  }
  for (BrokerParmData* record = brokerParms_; record != nullptr; record = record->next) {
    // The first element of a name wins; a later one is logged and dropped, and the result then
    // tells only whether its attributes were good. The compare is by exact bytes.
    if (name == record->name) {
      logParm("zbnaparm.019", 59, "ss", "MonitorBroker", name.c_str());
      return result;
    }
  }
  auto* record = new (std::nothrow) BrokerParmData(values);
  if (record == nullptr) {
    allocationFailed("ZBN_Parms__BrokerParmData");
    return 0;
  }
  record->name = copyText(name.c_str());
  if (record->name == nullptr) {
    delete record;
    return 0;
  }
  int error = 0;
  // Lookups compare name, which stays as read; nativeName, in the agent's code page, is what
  // dumpObject prints. The - 1 keeps the last byte of nativeName out of the translation.
  NLS2_TranslateString(ZBN_CodepageId, record->nativeName, sizeof record->nativeName - 1, kUtf8, record->name,
                       static_cast<int>(name.size()), nullptr, nullptr, &error);
  // When one of these copies fails the pointer is null, which later reads as not given.
  if (haveAlias) record->alias = copyText(alias.c_str());
  if (haveDirectory) record->componentDirectory = copyText(componentDirectory.c_str());
  if (haveProfile) record->vxsiProfilePath = copyText(profilePath.c_str());
  if (haveUsers) {
    record->takeActionAuthUsers = setupTakeActionAuthUsers(users.c_str());
    if (record->takeActionAuthUsers == nullptr) result = 0;
  }
  // The record goes to the front, so walks and the dump run against the order of reading. As no
  // two names are alike, this changes no lookup.
  record->next = brokerParms_;
  brokerParms_ = record;
  return result;
}

int ZBN_Parms::setConnectQueueManagers(ZBN_XML_ReplyMessage* document, const char* field) {
  int result = 1;
  int count = document->getArrayLength(nullptr, field);
  for (int i = 0; i < count; ++i) {
    CZBXNode* element = nullptr;
    document->getArrayHandle(nullptr, field, i, &element);
    if (element != nullptr && setConnectQueueManager(document, element) == 0) result = 0;
  }
  return result;
}

// Works like setMonitorBroker, but the texts go into fixed arrays, so the finished record owns no
// separate memory and plain delete frees it.
int ZBN_Parms::setConnectQueueManager(ZBN_XML_ReplyMessage* document, CZBXNode* element) {
  int result = 1;
  QmgrParmData values;
  bool haveName = false;
  char field[257];
  for (int i = 0; document->getInfoFieldName(&element, i, field, sizeof field) != 0 && field[0] == '@'; ++i) {
    struct Queue {
      const char* field;
      const char* longKey;
      const char* emptyKey;  // null for the name, which may not be empty
      const char* context;
      char* target;
    };
    // The targets point into values, so a value is stored at once. Only the name has a null
    // emptyKey, and the code below uses that to tell it from the two queue fields.
    const Queue queues[] = {
        {"@name", "zbnaparm.021", nullptr, "ConnectQueueManager.name", values.qmgrName},
        {"@replyQueueName", "zbnaparm.022", "zbnaparm.033", "replyQueueName", values.replyQueueName},
        {"@replyQueueModel", "zbnaparm.023", "zbnaparm.034", "replyQueueModel", values.replyQueueModel},
    };
    const Queue* queue = nullptr;
    for (const Queue& q : queues) {
      if (sameName(field, q.field)) queue = &q;
    }
    if (queue == nullptr) {
      logParm("zbnaparm.024", 58, "ss", "ConnectQueueManager", field + 1);
      continue;
    }
    const char* value = document->getArrayField(field, &element);
    if (value == nullptr) {
      document->logError(queue->context, 1);
      result = 0;
      continue;
    }
    // An empty queue name is logged and not stored, which leaves the default in force in
    // determineQmgrParms. An empty queue manager name passes here and is refused after the loop.
    if (queue->emptyKey != nullptr && *value == 0) {
      logParm(queue->emptyKey, 57, "si", queue->field + 1, 0);
      continue;
    }
    // After the message the name is still stored, cut to 48 bytes, so two queue manager names that
    // differ only beyond that count as duplicates below.
    if (std::strlen(value) > kQueueNameLength) logParm(queue->longKey, 56, "ss", queue->field + 1, value);
    copyCut(queue->target, value, kQueueNameLength);
    if (queue->emptyKey == nullptr) haveName = true;
  }
  if (!haveName || values.qmgrName[0] == 0) {
    logParm("zbnaparm.026", 60, "s", "ConnectQueueManager");
    return 0;
  }
  for (QmgrParmData* record = qmgrParms_; record != nullptr; record = record->next) {
    if (std::strcmp(record->qmgrName, values.qmgrName) == 0) {
      logParm("zbnaparm.025", 59, "ss", "ConnectQueueManager", values.qmgrName);
      return result;
    }
  }
  auto* record = new (std::nothrow) QmgrParmData(values);
  if (record == nullptr) {
    allocationFailed("ZBN_Parms__QmgrParmData");
    return 0;
  }
  record->next = qmgrParms_;
  qmgrParms_ = record;
  return result;
}

// The caller owns the returned object but not what it points to: name is the caller's own pointer,
// and the other texts and the mask list belong to this object. Both must outlive the result, and
// the default user list must not be replaced meanwhile. Null comes back for a null or empty name
// and when memory runs out.
BrokerParmData* ZBN_Parms::determineBrokerParms(char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Valid call to determine broker parms for %s\n", name);
  auto* merged = new (std::nothrow) BrokerParmData;
  if (merged == nullptr) {
    allocationFailed("ZBN_Parm__BrokerParmData__determine");
    return nullptr;
  }
  merged->name = name;
  merged->statisticInterval = static_cast<uint32_t>(defaultStatisticInterval_);
  merged->flowEventInterval = static_cast<uint32_t>(defaultFlowEventInterval_);
  merged->retainBrokerEvents = static_cast<uint32_t>(defaultRetainBrokerEvents_);
  merged->retainFlowEvents = static_cast<uint32_t>(defaultRetainFlowEvents_);
  merged->historicalAccountingType = static_cast<uint32_t>(defaultHistoricalAccountingType_);
  merged->retainRecentSnapshotSamples = static_cast<uint32_t>(defaultRetainRecentSnapshotSamples_);
  merged->retainRecentArchiveSamples = static_cast<uint32_t>(defaultRetainRecentArchiveSamples_);
  merged->retainRecentPubSubSamples = static_cast<uint32_t>(defaultRetainRecentPubSubSamples_);
  merged->takeActionAuthUsers = defaultTakeActionAuthUsers_;
  merged->collectNodeData = static_cast<uint32_t>(defaultCollectNodeData_);
  for (BrokerParmData* record = brokerParms_; record != nullptr; record = record->next) {
    if (std::strcmp(record->name, name) != 0) continue;
    if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Agent parms were specified for this broker\n");
    if (record->alias != nullptr) merged->alias = record->alias;
    if (record->vxsiProfilePath != nullptr) merged->vxsiProfilePath = record->vxsiProfilePath;
    if (record->componentDirectory != nullptr) merged->componentDirectory = record->componentDirectory;
    for (uint32_t BrokerParmData::*number :
         {&BrokerParmData::statisticInterval, &BrokerParmData::flowEventInterval, &BrokerParmData::retainBrokerEvents,
          &BrokerParmData::retainFlowEvents, &BrokerParmData::historicalAccountingType,
          &BrokerParmData::retainRecentSnapshotSamples, &BrokerParmData::retainRecentArchiveSamples,
          &BrokerParmData::retainRecentPubSubSamples}) {
      // 0 in the record means not given: with a default interval of 900, a record with 60 gives 60
      // and one with 0 leaves 900.
      if (record->*number != 0) merged->*number = record->*number;
    }
    if (record->takeActionAuthUsers != nullptr) merged->takeActionAuthUsers = record->takeActionAuthUsers;
    // Copied without a test, because setMonitorBroker has already put the default in when the
    // attribute was absent.
    merged->collectNodeData = record->collectNodeData;
    break;
  }
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__,
                "Parms for broker:  statInterval = %d, flevInterval = %d, retainBrEvents = %d, retainFlEvents = %d, "
                "histAccountingType = %d, retainRecentSnapshots = %d, retainRecentArchives = %d, "
                "retainRecentPubSubs =%d\n",
                static_cast<int>(merged->statisticInterval), static_cast<int>(merged->flowEventInterval),
                static_cast<int>(merged->retainBrokerEvents), static_cast<int>(merged->retainFlowEvents),
                static_cast<int>(merged->historicalAccountingType),
                static_cast<int>(merged->retainRecentSnapshotSamples),
                static_cast<int>(merged->retainRecentArchiveSamples),
                static_cast<int>(merged->retainRecentPubSubSamples));
  return merged;
}

// Unlike the broker variant, every text is copied into the result, so it depends neither on
// queueManager nor on this object afterwards. The caller owns it; null means no name or no memory.
QmgrParmData* ZBN_Parms::determineQmgrParms(char* queueManager) {
  if (queueManager == nullptr || *queueManager == 0) return nullptr;
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Valid call to determine qmgr parms for %s\n", queueManager);
  auto* merged = new (std::nothrow) QmgrParmData;
  if (merged == nullptr) {
    allocationFailed("ZBN_Parm__QmgrParmData__determine");
    return nullptr;
  }
  copyCut(merged->qmgrName, queueManager, kQueueNameLength);
  copyCut(merged->replyQueueName, defaultReplyQueueName_, kQueueNameLength);
  copyCut(merged->replyQueueModel, defaultReplyQueueModel_, kQueueNameLength);
  for (QmgrParmData* record = qmgrParms_; record != nullptr; record = record->next) {
    if (std::strcmp(record->qmgrName, queueManager) != 0) continue;
    if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Agent parms were specified for this qmgr\n");
    if (record->replyQueueName[0] != 0) copyCut(merged->replyQueueName, record->replyQueueName, kQueueNameLength);
    if (record->replyQueueModel[0] != 0) copyCut(merged->replyQueueModel, record->replyQueueModel, kQueueNameLength);
    break;
  }
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Parms for qmgr:  replyQName = %s, modelQName = %s\n", merged->replyQueueName,
                merged->replyQueueModel);
  return merged;
}

int ZBN_Parms::isMonitoredBroker(char* name) {
  // With no broker configured every broker is monitored. This test comes first, so even a null
  // name then gives 1; with a list, null gives 0.
  if (brokerParms_ == nullptr) return 1;
  if (name == nullptr) return 0;
  for (BrokerParmData* record = brokerParms_; record != nullptr; record = record->next) {
    if (std::strcmp(record->name, name) == 0) return 1;
  }
  return 0;
}

// Turns a comma-separated list into masks: 'adm*,usr?' is cut at 4 and gives 'adm*' and 'usr?'.
// Blanks are not trimmed, and an empty list gives one empty mask. The caller owns the list and its
// masks; null means a null text or no memory.
RWSlistCollectables* ZBN_Parms::setupTakeActionAuthUsers(const char* list) {
  if (list == nullptr) return nullptr;
  auto* masks = new (std::nothrow) RWSlistCollectables;
  if (masks == nullptr) {
    allocationFailed("ZBN_Parms__RWSlistCollectables");
    return nullptr;
  }
  // A comma at position 1 or later ends a mask; a rest that begins with a
  // comma is one mask, comma included.
  std::string rest = list;
  for (;;) {
    // The search skips position 0, so 'a,,b' gives 'a' and then ',b', while 'a,' gives 'a' and an
    // empty mask.
    size_t comma = rest.find(',', 1);
    std::string part = comma == std::string::npos ? rest : rest.substr(0, comma);
    auto* mask = new (std::nothrow) ZBN_Mask(part.c_str(), ZBN_Mask::IgnoreCase);
    if (mask == nullptr) {
      allocationFailed("ZBN_Parms__ZBN_Mask");
      // The masks already appended go with the list, so no partial list is handed out.
      freeMasks(masks);
      return nullptr;
    }
    masks->append(mask);
    if (comma == std::string::npos) break;
    rest = rest.substr(comma + 1);
  }
  return masks;
}

// Returns 1 when one mask of the chosen list matches the user. A broker's own list replaces the
// default: with '*' as default and 'adm*' for the broker, 'bob' is refused there but accepted for
// brokers without a list.
int ZBN_Parms::isAuthorized(const char* user, char* brokerName) {
  RWSlistCollectables* list = defaultTakeActionAuthUsers_;
  if (brokerName != nullptr && *brokerName != 0) {
    for (BrokerParmData* record = brokerParms_; record != nullptr; record = record->next) {
      if (std::strcmp(record->name, brokerName) == 0) {
        if (record->takeActionAuthUsers != nullptr) list = record->takeActionAuthUsers;
        break;
      }
    }
  }
  if (list == nullptr || user == nullptr) return 0;
  for (size_t i = 0; i < list->entries(); ++i) {
    // The dereference selects the mask's own operator==, which matches the pattern against the
    // name. Letter case is ignored, as setupTakeActionAuthUsers makes each mask with IgnoreCase.
    if (*static_cast<ZBN_Mask*>(list->at(i)) == user) return 1;
  }
  return 0;
}

// The type is the position in names plus 1, so 'archive' gives 3; 0 is kept for null and unknown
// words. Reordering the names would change the stored values.
int ZBN_Parms::getHistoricalAccountingType(const char* text) {
  if (text == nullptr) return 0;
  const char* names[] = {"All", "Snapshot", "Archive", "None"};
  for (int i = 0; i < 4; ++i) {
    if (sameName(text, names[i])) return i + 1;
  }
  return 0;
}

// Prints without testing a trace level, unlike the determine methods, so each parse leaves the
// settings in force in the trace.
void ZBN_Parms::dumpObject() {
  RAS1_Printf(&kTrace, __LINE__, "ZBNAgent parameter contents:\n");
  const int column = 40;
  dumpLine(3, "version", column, version_);
  dumpLine(3, "agentId", column, agentId_);
  dumpLine(3, "defaultRetainBrokerEvents", column, defaultRetainBrokerEvents_);
  dumpLine(3, "defaultRetainFlowEvents", column, defaultRetainFlowEvents_);
  dumpLine(3, "retainProductEvents", column, retainProductEvents_);
  dumpLine(3, "discoveryInterval", column, discoveryInterval_);
  dumpLine(3, "defaultStatisticInterval", column, defaultStatisticInterval_);
  dumpLine(3, "defaultFlowEventInterval", column, defaultFlowEventInterval_);
  dumpLine(3, "defaultHistoricalAccountingType", column, defaultHistoricalAccountingType_);
  dumpLine(3, "defaultRetainRecentSnapshotSamples", column, defaultRetainRecentSnapshotSamples_);
  dumpLine(3, "defaultRetainRecentArchiveSamples", column, defaultRetainRecentArchiveSamples_);
  dumpLine(3, "defaultRetainRecentPubSubSamples", column, defaultRetainRecentPubSubSamples_);
  dumpLine(3, "holdTimeForQuery", column, holdTimeForQuery_);
  dumpLine(3, "defaultReplyQueueName", column, defaultReplyQueueName_);
  dumpLine(3, "defaultReplyQueueModel", column, defaultReplyQueueModel_);
  dumpLine(3, "defaultCollectNodeData", column, defaultCollectNodeData_);
  if (defaultVxsiProfilePath_ != nullptr) dumpLine(3, "defaultVxsiProfilePath", column, defaultVxsiProfilePath_);
  dumpMasks(3, "defaultTakeActionAuthUsers", column, defaultTakeActionAuthUsers_);
  dumpLine(3, "commandTimeoutInterval", column, commandTimeoutInterval_);
  dumpLine(3, "maximumCommandRetryCount", column, maximumCommandRetryCount_);
  dumpLine(3, "maximumAgentCollectionThreads", column, maximumAgentCollectionThreads_);
  for (BrokerParmData* record = brokerParms_; record != nullptr; record = record->next) {
    RAS1_Printf(&kTrace, __LINE__, "   Broker-specific parameters:\n");
    dumpLine(6, "MonitorBroker name", column, record->nativeName);
    if (record->alias != nullptr) dumpLine(6, "Alias", column, record->alias);
    if (record->componentDirectory != nullptr) dumpLine(6, "componentDirectory", column, record->componentDirectory);
    const std::pair<const char*, uint32_t> numbers[] = {
        {"statisticInterval", record->statisticInterval},
        {"flowEventInterval", record->flowEventInterval},
        {"retainBrokerEvents", record->retainBrokerEvents},
        {"retainFlowEvents", record->retainFlowEvents},
        {"historicalAccountingType", record->historicalAccountingType},
        {"retainRecentSnapshotSamples", record->retainRecentSnapshotSamples},
        {"retainRecentArchiveSamples", record->retainRecentArchiveSamples},
        {"retainRecentPubSubSamples", record->retainRecentPubSubSamples},
    };
    // Zero stands for not given, so only a broker's own numbers appear; the defaults that apply
    // instead are in the lines above.
    for (const auto& [name, value] : numbers) {
      if (value != 0) dumpLine(6, name, column, static_cast<long long>(value));
    }
    if (record->collectNodeData == 1) dumpLine(6, "collectNodeData", 42, 1);
    if (record->vxsiProfilePath != nullptr) dumpLine(6, "vxsiProfilePath", 37, record->vxsiProfilePath);
    dumpMasks(6, "takeActionAuthUsers", column, record->takeActionAuthUsers);
  }
  for (QmgrParmData* record = qmgrParms_; record != nullptr; record = record->next) {
    RAS1_Printf(&kTrace, __LINE__, "   QMgr-specific parameters:\n");
    dumpLine(6, "ConnectQueueManager name", column, record->qmgrName);
    // Empty queue names are left out, as determineQmgrParms uses the defaults for them.
    if (record->replyQueueName[0] != 0) dumpLine(6, "replyQueueName", column, record->replyQueueName);
    if (record->replyQueueModel[0] != 0) dumpLine(6, "replyQueueModel", column, record->replyQueueModel);
  }
}

}  // namespace zbn
