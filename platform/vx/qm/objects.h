// The objects a queue manager owns: its own attributes, queue definitions and the
// messages on local queues. Definitions are kept in the queue manager's directory.
#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vx/qm/pcf.h"
#include "vx/vxc.h"

namespace vx::qm {

// Attributes beyond those the queue API itself uses, keyed by parameter identifier,
// as the administrative commands set them.
using AttrMap = std::map<VXLONG, pcf::Parameter>;

struct QMgrAttributes {
  std::string name;
  std::string description;
  std::string deadLetterQueue;
  std::string defaultXmitQueue;
  std::string commandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
  VXLONG ccsid = VXCCSI_DEFAULT;
  VXLONG commandLevel = VXCMDL_CURRENT;
  VXLONG platform = VXPL_UNIX;
  VXLONG maxMsgLength = 4194304;
  VXLONG maxHandles = 256;
  VXLONG maxUncommitted = 10000;
  std::string creationDate, creationTime;  // "YYYY-MM-DD", "HH.MM.SS"
  std::string identifier;
  std::string owner;  // the user that created the queue manager: all authorities (vx/authority.h)
  std::map<std::string, std::string> logSettings;             // as given to crtvxm
  AttrMap extra;
  std::string alterationDate, alterationTime;
};

// A definition that is not a queue: channel, namelist, process, listener, service,
// authentication information.
struct AdminObject {
  std::string name;
  AttrMap attributes;
  std::string creationDate, creationTime, alterationDate, alterationTime;
};

// The kinds of AdminObject, each its own name space.
enum class ObjectKind { Channel, Namelist, Process, Listener, Service, AuthInfo };
inline constexpr ObjectKind kObjectKinds[] = {ObjectKind::Channel,  ObjectKind::Namelist, ObjectKind::Process,
                                              ObjectKind::Listener, ObjectKind::Service,  ObjectKind::AuthInfo};
const char* kindKeyword(ObjectKind kind);  // "CHANNEL", "NAMELIST", ...

struct Definitions {
  std::map<ObjectKind, std::map<std::string, AdminObject>> objects;
};

struct Message {
  VXMD md{};  // version-2 fields always held
  std::vector<uint8_t> data;
  uint64_t sequence = 0;       // arrival order
  int64_t expiresAtMs = -1;    // on the platform clock, -1 never
  int32_t putUnitOf = 0;       // connection whose uncommitted put this is, 0 committed
  int32_t gotUnitOf = 0;       // connection whose uncommitted get removed it, 0 none
};

struct Queue {
  std::string name;
  VXLONG type = VXQT_LOCAL;
  std::string description;
  VXLONG definitionType = VXQDT_PREDEFINED;  // of a model: what it creates; of a local: how it came
  VXLONG defPersistence = VXPER_NOT_PERSISTENT;
  VXLONG defPriority = 0;
  VXLONG inhibitGet = VXQA_GET_ALLOWED;
  VXLONG inhibitPut = VXQA_PUT_ALLOWED;
  VXLONG maxDepth = 5000;
  VXLONG maxMsgLength = 4194304;
  VXLONG shareability = VXQA_SHAREABLE;
  VXLONG defInputOpenOption = VXOO_INPUT_SHARED;
  VXLONG usage = VXUS_NORMAL;
  VXLONG msgDeliverySequence = VXMDS_PRIORITY;
  std::string baseQueue;        // alias
  std::string remoteQueue;      // remote
  std::string remoteQMgr;       // remote
  std::string xmitQueue;        // remote
  std::string creationDate, creationTime;
  std::string alterationDate, alterationTime;
  AttrMap extra;

  // Run-time state (not kept in the definitions file).
  std::list<Message> messages;  // delivery order
  int openInput = 0, openOutput = 0, openBrowse = 0, openInquire = 0;
  int exclusiveHolder = 0;      // connection holding the queue for exclusive input
  // The handle, and its connection, whose close deletes a temporary dynamic queue
  // (handle numbers count per connection, so the number alone names no handle).
  int32_t dynamicOwnerConnection = 0;
  int32_t dynamicOwnerHandle = 0;
  // Statistics since the last reset (reset queue statistics).
  int highDepth = 0;
  int64_t enqueued = 0, dequeued = 0;
  int64_t statisticsResetMs = 0;  // platform clock
  std::string lastPutDate, lastPutTime, lastGetDate, lastGetTime;
  // Expired messages are removed when a get meets them, and by a sweep of the whole
  // queue at most once a second, and only when some message may have expired.
  int64_t nextExpirySweepMs = 0, lastExpirySweepMs = 0;  // platform clock

  bool isLocal() const { return type == VXQT_LOCAL; }
};

// Names one definition: the queue manager's own, a queue, or an administrative object.
struct DefinitionKey {
  enum class Type { QMgr, Queue, Object } type = Type::QMgr;
  ObjectKind kind = ObjectKind::Channel;  // of an object
  std::string name;                       // of a queue or an object

  static DefinitionKey qmgr() { return {}; }
  static DefinitionKey queue(std::string name) { return {Type::Queue, ObjectKind::Channel, std::move(name)}; }
  static DefinitionKey object(ObjectKind kind, std::string name) { return {Type::Object, kind, std::move(name)}; }
};

// Reading and writing the definitions file; false with a message on a malformed file.
// The file is a series of stanzas ("QMGR", "QUEUE", "OBJECT", each with its attributes
// on lines " KEY=VALUE"); a later stanza of the same definition replaces an earlier
// one, a "DELETED" stanza (KIND, NAME) removes it, and a line "END" closes a stanza.
bool loadDefinitions(const std::string& path, QMgrAttributes& qmgr, std::map<std::string, Queue>& queues,
                     std::string& error, Definitions* definitions = nullptr);
bool saveDefinitions(const std::string& path, const QMgrAttributes& qmgr, const std::map<std::string, Queue>& queues,
                     const Definitions& definitions = Definitions{});

// The stanzas of a stream onto what is loaded already; source names it in messages.
bool parseDefinitions(std::istream& in, const std::string& source, QMgrAttributes& qmgr,
                      std::map<std::string, Queue>& queues, std::string& error, Definitions* definitions);
// The whole file's text, and the stanza of one definition as it is now (a deletion
// when it is gone; empty for what is never written, a temporary dynamic queue).
std::string definitionsText(const QMgrAttributes& qmgr, const std::map<std::string, Queue>& queues,
                            const Definitions& definitions);
std::string definitionStanza(const DefinitionKey& key, const QMgrAttributes& qmgr,
                             const std::map<std::string, Queue>& queues, const Definitions& definitions);

// Persistent messages of one queue, one file per queue under dir.
bool saveMessages(const std::string& dir, const Queue& queue);
void loadMessages(const std::string& dir, Queue& queue);

// The objects every new queue manager has.
void addDefaultObjects(QMgrAttributes& qmgr, std::map<std::string, Queue>& queues);

}  // namespace vx::qm
