/*
 * Keeps queues, messages, connections and handles in memory and carries out the connect, open,
 * put, get, inquire and commit calls on them under one mutex. Most calls lock, pass checkCall,
 * look up their handle and work on the queue that the open resolved. A queue's messages form a
 * list in delivery order; a put or get inside a unit of work only marks its message with the
 * connection number, and endUnitOfWork later keeps or drops it. Persistent messages and
 * definitions reach the disk through writeDurably, and changed_ wakes gets that wait for a message
 * or a change of state.
 */
#include "vx/qm/queue_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

#include "clock/clock.h"
#include "vx/authority.h"
#include "vx/names.h"
#include "vx/put_stamp.h"
#include "vx/qm/convert.h"

namespace vx::qm {
namespace {

// The authority records live beside the definitions file, in the queue manager's directory.
bool holdsRight(const std::string& definitionsFile, const std::string& owner, auth::ObjectType type,
                const std::string& object, const std::string& user, const std::string& right) {
  // A right whose name bitOf does not know gives an empty value and is refused. The directory is
  // the file's path up to its last slash, so /a/b/defs becomes /a/b.
  auto bit = auth::bitOf(right);
  std::string dir = definitionsFile.substr(0, definitionsFile.rfind('/'));
  return bit && auth::holds(dir, owner, type, object, user, *bit);
}

constexpr VXLONG kInputOptions = VXOO_INPUT_AS_Q_DEF | VXOO_INPUT_SHARED | VXOO_INPUT_EXCLUSIVE;
constexpr VXLONG kContextOpenOptions = VXOO_SAVE_ALL_CONTEXT | VXOO_PASS_IDENTITY_CONTEXT | VXOO_PASS_ALL_CONTEXT |
                                       VXOO_SET_IDENTITY_CONTEXT | VXOO_SET_ALL_CONTEXT;
// The length in bytes of the part of VXMD that a version-1 caller supplies. Copies to and from
// such a caller must stop here, because its structure has no memory beyond it.
constexpr size_t kMD1Length = 324;
constexpr int64_t kExpirySweepMs = 1000;  // the least time between two sweeps of one queue
// The least real time a get that waits for a message waits (see get).
constexpr std::chrono::milliseconds kGetWaitFloor{50};

Result fail(VXLONG reason) { return {VXCC_FAILED, reason}; }

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(agf::now().time_since_epoch()).count();
}

// An all-zero identifier stands for none given: matches() then accepts any message, and a put
// generates a message id.
bool allZero(const VXBYTE* p, size_t n) {
  return std::all_of(p, p + n, [](VXBYTE b) { return b == 0; });
}

// The date "YYYY-MM-DD" and time "HH.MM.SS" of now, local time, as the middleware shows them.
void stampNow(std::string& date, std::string& time) {
  char d[16], t[16];
  std::time_t now = agf::nowSeconds();
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(d, sizeof d, "%Y-%m-%d", &tm);
  std::strftime(t, sizeof t, "%H.%M.%S", &tm);
  date = d;
  time = t;
}

// Counts the options set within a group of which at most one may be given; a result above 1 is an
// options error.
int popCount(VXLONG v) { return __builtin_popcount(static_cast<unsigned>(v)); }

// In 64 bits: a priority read back from a message file may be any 32-bit value.
std::pair<int64_t, uint64_t> orderKey(const Queue& q, const Message& m) {
  // Smaller keys are delivered first. With priority order, priority 7 and sequence 12 give (-7,
  // 12), ahead of (-3, 5) for an older message of priority 3. Under FIFO the first part is 0
  // throughout and the sequence alone decides.
  return {q.msgDeliverySequence == VXMDS_FIFO ? 0 : -static_cast<int64_t>(m.md.Priority), m.sequence};
}

// Zero in both fields means the message belongs to no unit of work, so a connection number must
// not be 0.
bool inUnitOfWork(const Message& m) { return m.putUnitOf != 0 || m.gotUnitOf != 0; }

// A negative time means the message does not expire. One whose time equals now has expired
// already.
bool expired(const Message& m, int64_t now) { return m.expiresAtMs >= 0 && m.expiresAtMs <= now; }

// What a get or browse may see. A message put but not committed, or got but not committed, is
// still in the list and hidden from the connection that marked it as well.
bool visible(const Message& m, int64_t now) { return !inUnitOfWork(m) && !expired(m, now); }

// A field is compared only when its match option is set. The identifiers also have to be non-zero
// to restrict the search, while the sequence number has no such value for any: with its option
// set, it must be equal. Group id and sequence number are read only from a version-2 descriptor,
// as a version-1 caller has no such fields.
bool matches(const Message& m, const VXMD& md, VXLONG matchOptions) {
  if ((matchOptions & VXMO_MATCH_MSG_ID) && !allZero(md.MsgId, 24) && std::memcmp(md.MsgId, m.md.MsgId, 24) != 0)
    return false;
  if ((matchOptions & VXMO_MATCH_CORREL_ID) && !allZero(md.CorrelId, 24) &&
      std::memcmp(md.CorrelId, m.md.CorrelId, 24) != 0)
    return false;
  if ((matchOptions & VXMO_MATCH_GROUP_ID) && md.Version >= 2 && !allZero(md.GroupId, 24) &&
      std::memcmp(md.GroupId, m.md.GroupId, 24) != 0)
    return false;
  if ((matchOptions & VXMO_MATCH_MSG_SEQ_NUMBER) && md.Version >= 2 && md.MsgSeqNumber != m.md.MsgSeqNumber)
    return false;
  return true;
}

// True when a version-2 field differs from its default, which means a version-1 reader would lose
// something without an extension header.
bool hasGroupFields(const VXMD& md) {
  return !allZero(md.GroupId, 24) || md.MsgSeqNumber != 1 || md.Offset != 0 || md.MsgFlags != 0 ||
         md.OriginalLength != VXOL_UNDEFINED;
}

}  // namespace

// The journal is built from the member definitionsFile_, since the parameter of that name has been
// moved from by then. This holds only while the class declares definitionsFile_ before journal_,
// as members are initialized in order of declaration.
QueueManager::QueueManager(QMgrAttributes attributes, std::map<std::string, Queue> queues, std::string definitionsFile,
                           std::string messageDir, Definitions definitions)
    : attributes_(std::move(attributes)),
      queues_(std::move(queues)),
      definitions_(std::move(definitions)),
      definitionsFile_(std::move(definitionsFile)),
      messageDir_(std::move(messageDir)),
      journal_(definitionsFile_) {
  // The start time in microseconds is the base to which a counter is added for each identifier and
  // generated queue name. Identifiers drawn after a restart continue above the earlier ones as
  // long as more microseconds have passed than identifiers were drawn.
  idBase_ = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  startedMs_ = nowMs();
  stampNow(runtime_.startDate, runtime_.startTime);
  for (auto& [name, q] : queues_) {
    q.statisticsResetMs = startedMs_;
    if (!q.isLocal()) continue;
    loadMessages(messageDir_, q);
    // Loaded messages are numbered afresh in list order, which keeps their order among themselves
    // and puts them ahead of later puts of the same priority. The numbering has to come before the
    // first put, because the insertion compares these keys.
    for (Message& m : q.messages) m.sequence = nextSequence_++;
    q.highDepth = static_cast<int>(q.messages.size());
  }
}

// The caller must hold mutex_: connectionsLocked() reads the connections without locking, and the
// save callback calls recordDefinition, which does not lock either. The callback captures this, so
// it must not outlive the queue manager. It asks for a synced write only with
// Durability::EachChange; otherwise syncDefinitions() has to follow.
AdminState QueueManager::adminState(Durability durability) {
  AdminState s{attributes_, queues_, definitions_, runtime_, connectionsLocked(), {}, errorLog_};
  s.save = [this, durability](const DefinitionKey& key) {
    return recordDefinition(key, durability == Durability::EachChange);
  };
  return s;
}

int64_t QueueManager::clockMs() { return nowMs(); }

void QueueManager::stamp(std::string& date, std::string& time) { stampNow(date, time); }

// Fills 24 bytes: a 4-byte prefix, 12 bytes of the queue manager's name and an 8-byte number in
// host byte order. The counter is not atomic, so the caller must hold mutex_.
void QueueManager::generateId(VXBYTE* out) {
  std::memcpy(out, "AVX ", 4);
  setField(reinterpret_cast<char*>(out) + 4, 12, attributes_.name);
  uint64_t unique = idBase_ + ++idCounter_;
  std::memcpy(out + 16, &unique, 8);
}

bool QueueManager::authorized(const std::string& user, const std::string& right) const {
  return holdsRight(definitionsFile_, attributes_.owner, auth::ObjectType::QMgr, "", user, right);
}

// The locking form of authorized(). Code that already holds mutex_ must call authorized() instead,
// as the mutex is not recursive.
bool QueueManager::authorizedFor(const std::string& user, const std::string& right) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return authorized(user, right);
}

// The common gate of the calls on a connection. conn is set as soon as the connection is found,
// before the state is tested, so a caller can still clean up after a failure; put1Call relies on
// this. With an unknown connection conn stays as it was. Quiescing stops a call only if the caller
// asked for that, while stopping stops it in any case.
Result QueueManager::checkCall(int32_t connection, bool failIfQuiescing, Connection*& conn) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return fail(VXRC_HCONN_ERROR);
  conn = &it->second;
  if (faults_.broken) return fail(VXRC_CONNECTION_BROKEN);
  if (state_ == RunState::Stopping || faults_.stopping) return fail(VXRC_Q_MGR_STOPPING);
  if (failIfQuiescing && (state_ == RunState::Quiescing || faults_.quiescing)) return fail(VXRC_Q_MGR_QUIESCING);
  return {};
}

// New connections are refused while quiescing without any option being asked for, although
// existing ones may go on working. The connection number is 0 after a failure.
Result QueueManager::connectCall(const ConnectionInfo& info, int32_t& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connection = 0;
  if (faults_.unavailable) return fail(VXRC_Q_MGR_NOT_AVAILABLE);
  if (state_ == RunState::Stopping || faults_.stopping) return fail(VXRC_Q_MGR_STOPPING);
  if (state_ == RunState::Quiescing || faults_.quiescing) return fail(VXRC_Q_MGR_QUIESCING);
  if (!authorized(info.user, "connect")) return fail(VXRC_NOT_AUTHORIZED);
  connection = nextConnection_++;
  connections_[connection].info = info;
  return {};
}

// Does not go through checkCall, so an application can leave while the queue manager is stopping
// or a broken connection is simulated. A normal disconnect commits the open unit of work, any
// other backs it out.
Result QueueManager::disconnectCall(int32_t connection, bool normal) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return fail(VXRC_HCONN_ERROR);
  // Comes before the handles are removed, since removing one may delete a temporary queue, and
  // before the connection is erased, since its uncommitted count is read there.
  endUnitOfWork(connection, normal);
  while (!it->second.handles.empty()) removeHandle(connection, it->second, it->second.handles.begin()->first, 0);
  connections_.erase(it);
  // Wakes waitForNoConnections as well as waiting gets.
  changed_.notify_all();
  return {};
}

// Makes a local queue from a model and enters it in queues_. The handle passed in is the number
// that openCall will hand out next; it is stored as the owner, so nothing may take a handle number
// between this call and that step.
Result QueueManager::createDynamic(int32_t connection, VXOD& od, const Queue& model, VXHOBJ handle,
                                   std::string& created) {
  std::string pattern = fieldText(od.DynamicQName);
  size_t star = pattern.find('*');
  // An asterisk may stand only at the end of the pattern. A pattern without one is the complete
  // name, and one such as APP.* gets 16 hexadecimal digits in its place, the result being cut to
  // 48 characters.
  if (pattern.empty() || (star != std::string::npos && star != pattern.size() - 1)) return fail(VXRC_DYNAMIC_Q_NAME_ERROR);
  if (star == std::string::npos) {
    created = pattern;
  } else {
    char unique[17];
    std::snprintf(unique, sizeof unique, "%016llX", static_cast<unsigned long long>(idBase_ + ++idCounter_));
    created = (pattern.substr(0, star) + unique).substr(0, 48);
  }
  if (!isValidName(created)) return fail(VXRC_DYNAMIC_Q_NAME_ERROR);
  if (queues_.count(created) > 0) return fail(VXRC_OBJECT_ALREADY_EXISTS);
  // Copying the model carries over its limits and defaults. What belongs to a single queue, such
  // as messages, open counts, dates and statistics, must then be reset; a new field of that kind
  // in Queue needs a reset here too.
  Queue q = model;
  q.name = created;
  q.type = VXQT_LOCAL;
  q.definitionType = model.definitionType == VXQDT_PERMANENT_DYNAMIC ? VXQDT_PERMANENT_DYNAMIC : VXQDT_TEMPORARY_DYNAMIC;
  q.messages.clear();
  q.openInput = q.openOutput = q.openBrowse = q.openInquire = q.exclusiveHolder = 0;
  stampNow(q.creationDate, q.creationTime);
  q.highDepth = 0, q.enqueued = q.dequeued = 0;
  q.statisticsResetMs = nowMs();
  const bool temporary = q.definitionType == VXQDT_TEMPORARY_DYNAMIC;
  // Only a temporary queue has an owner. removeHandle deletes the queue when exactly this
  // connection closes exactly this handle.
  q.dynamicOwnerConnection = temporary ? connection : 0;
  q.dynamicOwnerHandle = temporary ? handle : 0;
  queues_.emplace(created, std::move(q));
  // The queue has to be in queues_ first, because recordDefinition writes the stanza from that
  // map. If the write fails, the entry is taken out again, so no permanent queue exists that a
  // restart would forget.
  if (!temporary && !recordDefinition(DefinitionKey::queue(created), true)) {
    queues_.erase(created);
    return fail(VXRC_RESOURCE_PROBLEM);
  }
  return {};
}

// Decides what an open refers to and fills in the handle: opened is the name as the application
// sees it, queue the local queue that holds the messages, and remoteQueue with remoteQMgr the
// final destination when it lies elsewhere. Also writes the resolved names into od. It changes no
// open counts, which are left to openCall after success, but opening a model queue does create the
// dynamic queue here.
Result QueueManager::resolveForOpen(Connection& conn, VXOD& od, VXLONG options, Handle& h) {
  const bool wantsInput = options & kInputOptions;
  std::string user = conn.info.user;
  if (options & VXOO_ALTERNATE_USER_AUTHORITY) {
    // Acting for another user takes a right of the connected user. From here on the rights are
    // tested for the other user, who is also remembered for the identity context of later puts.
    if (!authorized(conn.info.user, "altusr")) return fail(VXRC_NOT_AUTHORIZED);
    user = fieldText(od.AlternateUserId);
    h.alternateUser = user;
  }
  struct Need {
    VXLONG option;
    const char* right;
  } needs[] = {{kInputOptions, "get"}, {VXOO_BROWSE, "browse"}, {VXOO_OUTPUT, "put"},
               {VXOO_INQUIRE, "inq"},  {VXOO_SET, "set"},       {VXOO_SET_ALL_CONTEXT, "setall"}};
  const auth::ObjectType checked = od.ObjectType == VXOT_Q_MGR ? auth::ObjectType::QMgr : auth::ObjectType::Queue;
  // Each access asked for needs its own right, and one missing right refuses the whole open. The
  // test uses the name given by the caller, so for an alias the alias name counts and not its base
  // queue, and for a model the model's name.
  for (const Need& n : needs)
    if ((options & n.option) &&
        !holdsRight(definitionsFile_, attributes_.owner, checked, fieldText(od.ObjectName), user, n.right))
      return fail(VXRC_NOT_AUTHORIZED);

  h.objectType = od.ObjectType;
  if (od.ObjectType == VXOT_Q_MGR) {
    std::string name = fieldText(od.ObjectName);
    // An empty name also means this queue manager; the full name is then returned in od.
    if (!name.empty() && name != attributes_.name) return fail(VXRC_UNKNOWN_OBJECT_NAME);
    if (options & ~(VXOO_INQUIRE | VXOO_FAIL_IF_QUIESCING | VXOO_ALTERNATE_USER_AUTHORITY))
      return fail(VXRC_OPTION_NOT_VALID_FOR_TYPE);
    setField(od.ObjectName, attributes_.name);
    return {};
  }
  if (od.ObjectType != VXOT_Q) return fail(VXRC_OBJECT_TYPE_ERROR);
  std::string name = fieldText(od.ObjectName), qmgr = fieldText(od.ObjectQMgrName);
  if (name.empty()) return fail(VXRC_UNKNOWN_OBJECT_NAME);
  // Picks the transmission queue: the one named in the definition, then one called like the remote
  // queue manager, then the default. Names that are empty, unknown or not local are passed over,
  // and an empty result means there is no way there.
  auto findXmit = [&](const std::string& remote, const std::string& named) -> std::string {
    for (const std::string& candidate : {named, remote, attributes_.defaultXmitQueue}) {
      auto it = queues_.find(candidate);
      if (!candidate.empty() && it != queues_.end() && it->second.isLocal()) return candidate;
    }
    return "";
  };
  if (!qmgr.empty() && qmgr != attributes_.name) {
    // A queue of another queue manager can only be written to, as its messages and attributes are
    // not held here.
    if (options & (kInputOptions | VXOO_BROWSE | VXOO_INQUIRE | VXOO_SET)) return fail(VXRC_OPTION_NOT_VALID_FOR_TYPE);
    h.queue = findXmit(qmgr, "");
    if (h.queue.empty()) return fail(VXRC_UNKNOWN_REMOTE_Q_MGR);
    h.remoteQueue = name;
    h.remoteQMgr = qmgr;
    h.opened = name;
    return {};
  }
  auto it = queues_.find(name);
  if (it == queues_.end()) return fail(VXRC_UNKNOWN_OBJECT_NAME);
  Queue& def = it->second;
  h.opened = name;
  switch (def.type) {
    case VXQT_MODEL: {
      std::string created;
      // conn.nextHandle is passed without being advanced; openCall takes that same number once
      // this method has succeeded.
      Result r = createDynamic(h.connection, od, def, conn.nextHandle, created);
      if (r.cc != VXCC_OK) return r;
      h.queue = h.opened = created;
      setField(od.ObjectName, created);
      break;
    }
    case VXQT_ALIAS: {
      auto base = queues_.find(def.baseQueue);
      if (base == queues_.end()) return fail(VXRC_UNKNOWN_ALIAS_BASE_Q);
      if (base->second.type != VXQT_LOCAL) return fail(VXRC_ALIAS_BASE_Q_TYPE_ERROR);
      // Only queue changes to the base, opened keeps the alias name. Puts and gets thus work on
      // the base queue while inquireCall reports the alias. The base must be a local queue itself,
      // so an alias of an alias is refused.
      h.queue = def.baseQueue;
      break;
    }
    case VXQT_REMOTE:
      if (options & (kInputOptions | VXOO_BROWSE)) return fail(VXRC_OPTION_NOT_VALID_FOR_TYPE);
      // Opened only to inquire or set, a remote definition needs no transmission queue. h.queue
      // then stays empty, and openCall changes no counts for it.
      if (options & VXOO_OUTPUT) {
        h.queue = findXmit(def.remoteQMgr, def.xmitQueue);
        if (h.queue.empty()) return fail(VXRC_UNKNOWN_REMOTE_Q_MGR);
        h.remoteQueue = def.remoteQueue.empty() ? name : def.remoteQueue;
        h.remoteQMgr = def.remoteQMgr;
      }
      break;
    default:
      h.queue = name;
  }
  if (wantsInput || (options & VXOO_BROWSE)) {
    Queue& q = queues_[h.queue];
    if (wantsInput) {
      // An existing exclusive holder blocks any further input open. An existing shared one blocks
      // an exclusive open, and on a queue that is not shareable it blocks a second input open of
      // either kind.
      bool exclusive = (options & VXOO_INPUT_EXCLUSIVE) ||
                       ((options & VXOO_INPUT_AS_Q_DEF) && q.defInputOpenOption == VXOO_INPUT_EXCLUSIVE);
      if (q.exclusiveHolder > 0 || (q.openInput > 0 && (exclusive || q.shareability == VXQA_NOT_SHAREABLE)))
        return fail(VXRC_OBJECT_IN_USE);
    }
  }
  setField(od.ResolvedQName, h.queue.empty() ? name : h.queue);
  setField(od.ResolvedQMgrName, h.remoteQMgr.empty() ? attributes_.name : h.remoteQMgr);
  return {};
}

Result QueueManager::openCall(int32_t connection, VXOD& od, VXLONG options, VXHOBJ& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  handle = 0;
  Connection* conn = nullptr;
  Result r = checkCall(connection, options & VXOO_FAIL_IF_QUIESCING, conn);
  if (r.cc != VXCC_OK) return r;
  if (std::memcmp(od.StrucId, "OD  ", 4) != 0 || od.Version < 1) return fail(VXRC_OD_ERROR);
  // At most one input option, at least one kind of access, and no bits outside the accepted mask.
  if (popCount(options & kInputOptions) > 1 ||
      !(options & (kInputOptions | VXOO_BROWSE | VXOO_OUTPUT | VXOO_INQUIRE | VXOO_SET)) ||
      (options & ~0x3FFF))
    return fail(VXRC_OPTIONS_ERROR);
  // The context options concern puts and need output access. Saving the context is the exception,
  // because it is done by a get.
  if ((options & kContextOpenOptions & ~VXOO_SAVE_ALL_CONTEXT) && !(options & VXOO_OUTPUT))
    return fail(VXRC_OPTIONS_ERROR);
  if (static_cast<VXLONG>(conn->handles.size()) >= attributes_.maxHandles) return fail(VXRC_HANDLE_NOT_AVAILABLE);
  // An empty openFailQueue makes the fault apply to every open; otherwise the name must equal the
  // one the caller gave.
  if (faults_.openFailReason != 0 &&
      (faults_.openFailQueue.empty() || faults_.openFailQueue == fieldText(od.ObjectName)))
    return fail(faults_.openFailReason);
  Handle h;
  h.connection = connection;
  h.options = options;
  r = resolveForOpen(*conn, od, options, h);
  if (r.cc != VXCC_OK) return r;
  handle = conn->nextHandle++;
  if (!h.queue.empty() && h.objectType == VXOT_Q) {
    Queue& q = queues_[h.queue];
    if (options & kInputOptions) {
      ++q.openInput;
      // The default may be changed while the queue is open. Recording the exclusive option in the
      // handle lets removeHandle take back exactly what was counted here, without looking at the
      // default again.
      if ((options & VXOO_INPUT_EXCLUSIVE) ||
          ((options & VXOO_INPUT_AS_Q_DEF) && q.defInputOpenOption == VXOO_INPUT_EXCLUSIVE))
        ++q.exclusiveHolder, h.options |= VXOO_INPUT_EXCLUSIVE;
    }
    if (options & VXOO_OUTPUT) ++q.openOutput;
    if (options & VXOO_BROWSE) ++q.openBrowse;
    if (options & VXOO_INQUIRE) ++q.openInquire;
  }
  Handle& placed = conn->handles[handle] = std::move(h);
  // The registered address must be that of the handle stored in the connection, not of the local
  // h. eraseMessage and removeHandle use it to correct browse cursors, so it has to be withdrawn
  // before the stored handle goes away.
  if ((options & VXOO_BROWSE) && !placed.queue.empty()) browsers_[placed.queue].insert(&placed);
  return {};
}

// Undoes what openCall did. The browser entry goes first, as it holds the address of the stored
// handle and is found by its queue name; only then is the handle moved out and erased. An unknown
// handle is ignored. A queue is deleted here when its temporary owner closes it or the close
// options ask for deletion, and those options must have been checked by closeCall.
void QueueManager::removeHandle(int32_t connection, Connection& conn, VXHOBJ handle, VXLONG closeOptions) {
  auto it = conn.handles.find(handle);
  if (it == conn.handles.end()) return;
  if (auto b = browsers_.find(it->second.queue); b != browsers_.end()) {
    b->second.erase(&it->second);
    if (b->second.empty()) browsers_.erase(b);
  }
  Handle h = std::move(it->second);
  conn.handles.erase(it);
  if (h.objectType != VXOT_Q || h.queue.empty()) return;
  auto qit = queues_.find(h.queue);
  if (qit == queues_.end()) return;
  Queue& q = qit->second;
  if (h.options & kInputOptions) --q.openInput;
  if (h.options & VXOO_INPUT_EXCLUSIVE) --q.exclusiveHolder;
  if (h.options & VXOO_OUTPUT) --q.openOutput;
  if (h.options & VXOO_BROWSE) --q.openBrowse;
  if (h.options & VXOO_INQUIRE) --q.openInquire;
  bool temporaryOwner = q.definitionType == VXQDT_TEMPORARY_DYNAMIC && q.dynamicOwnerConnection == connection &&
                        q.dynamicOwnerHandle == handle;
  if (temporaryOwner || (closeOptions & (VXCO_DELETE | VXCO_DELETE_PURGE))) {
    bool permanent = q.definitionType == VXQDT_PERMANENT_DYNAMIC;
    // Other handles may still browse it: their cursors must not outlive its messages.
    if (auto b = browsers_.find(h.queue); b != browsers_.end())
      for (Handle* other : b->second) other->cursorAfter.reset(), other->cursorValid = false;
    queues_.erase(qit);
    if (permanent) {
      // A deletion that cannot be written leaves the queue defined after a restart, never lost.
      recordDefinition(DefinitionKey::queue(h.queue), true);
      Queue gone;
      // An empty queue of the same name is saved, so the messages kept on disk do not come back
      // with a later queue of that name.
      gone.name = h.queue;
      persist(gone);
    }
    // Gets waiting on the deleted queue wake up, fail to find it and end.
    changed_.notify_all();
  }
}

// Ordinary closing needs no further test. Deleting is allowed only for a dynamic queue opened by
// its own name, since through an alias opened differs from the base queue's name. VXCO_DELETE also
// demands an empty queue, counting messages in units of work, whereas VXCO_DELETE_PURGE takes them
// along.
Result QueueManager::closeCall(int32_t connection, VXHOBJ& handle, VXLONG options) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = nullptr;
  Result r = checkCall(connection, false, conn);
  if (r.cc != VXCC_OK) return r;
  auto it = conn->handles.find(handle);
  if (it == conn->handles.end()) return fail(VXRC_HOBJ_ERROR);
  if (options & ~(VXCO_DELETE | VXCO_DELETE_PURGE)) return fail(VXRC_OPTIONS_ERROR);
  if (options != VXCO_NONE) {
    auto q = queues_.find(it->second.queue);
    if (q == queues_.end() || it->second.opened != q->first ||
        (q->second.definitionType != VXQDT_PERMANENT_DYNAMIC && q->second.definitionType != VXQDT_TEMPORARY_DYNAMIC))
      return fail(VXRC_OPTION_NOT_VALID_FOR_TYPE);
    if ((options & VXCO_DELETE) && !q->second.messages.empty()) return fail(VXRC_Q_NOT_EMPTY);
    int others = q->second.openInput + q->second.openOutput + q->second.openBrowse + q->second.openInquire - 1;
    if (others > 0) return fail(VXRC_OBJECT_IN_USE);
  }
  removeHandle(connection, *conn, handle, options);
  handle = 0;
  return {};
}

// Removes the expired messages of a queue, at most about once a second, because a sweep visits the
// whole list. Expired messages in a unit of work stay until it ends. An early return means that
// expired messages may still be in the list, so callers must test for themselves.
void QueueManager::expire(Queue& q) {
  int64_t now = nowMs();
  if (now < q.nextExpirySweepMs) return;
  bool persistent = false;
  int64_t earliest = INT64_MAX;  // of the messages that stay
  for (auto it = q.messages.begin(); it != q.messages.end();) {
    ++counts_.messagesExamined;
    if (expired(*it, now) && !inUnitOfWork(*it)) {
      persistent |= it->md.Persistence == VXPER_PERSISTENT;
      it = eraseMessage(q, it);
      continue;
    }
    if (it->expiresAtMs >= 0) earliest = std::min(earliest, it->expiresAtMs);
    ++it;
  }
  q.lastExpirySweepMs = now;
  // With a sweep at 10000 and the next expiry at 10200, the next sweep is due at 11000; with an
  // expiry at 15000 it is due at 15000. If nothing can expire, it is put off indefinitely until a
  // put brings it forward.
  q.nextExpirySweepMs = earliest == INT64_MAX ? INT64_MAX : std::max(earliest, now + kExpirySweepMs);
  if (persistent) persist(q);
}

// Messages must be erased through here, since handles keep iterators into the list and erasing a
// message would leave them dangling. A cursor on the erased message steps back to the one before
// it, or to none at the front, so that browsing on finds the following message. It is marked
// invalid, so there is no longer a message under it.
std::list<Message>::iterator QueueManager::eraseMessage(Queue& q, std::list<Message>::iterator at) {
  auto b = browsers_.find(q.name);
  if (b != browsers_.end())
    for (Handle* h : b->second)
      if (h->cursorAfter == at) {
        h->cursorAfter = at == q.messages.begin() ? std::nullopt : std::optional(std::prev(at));
        h->cursorValid = false;
      }
  return q.messages.erase(at);
}

std::list<Message>::iterator QueueManager::browseStart(Queue& q, const Handle& h, bool afterCursor) {
  // Without a remembered position the search begins at the front; the key test in getCall then
  // keeps out messages that come before the cursor.
  if (!afterCursor || !h.cursorAfter) return q.messages.begin();
  return std::next(*h.cursorAfter);
}

void QueueManager::placeCursor(Queue& q, Handle& h, std::list<Message>::iterator at) {
  // The key is stored besides the iterator because it outlives the message: it still tells where
  // the cursor stood after eraseMessage has moved the iterator back.
  h.cursor = orderKey(q, *at);
  h.cursorAfter = at;
  h.haveCursor = h.cursorValid = true;
}

// The single way to the disk for messages and definitions. With the disk-full fault set, write is
// not called at all, and the caller sees the same failure as from a real one.
bool QueueManager::writeDurably(const std::function<bool()>& write) { return !faults_.diskFull && write(); }

// Hands over the whole queue, not one change, so the list in memory must already be in the state
// that is to be kept.
bool QueueManager::persist(Queue& q) {
  return writeDurably([&] { return saveMessages(messageDir_, q); });
}

// Appends the current state of one definition to the journal. The change must have been made in
// memory beforehand, as the stanza is formed from the maps. False means the change is not
// recorded, and the caller has to take it back or report it.
bool QueueManager::recordDefinition(const DefinitionKey& key, bool sync) {
  std::string stanza = definitionStanza(key, attributes_, queues_, definitions_);
  if (!writeDurably([&] { return journal_.append(stanza, sync); })) return false;
  // A compaction that fails leaves the journal, which holds the change already.
  if (journal_.wantsCompaction()) compactDefinitionsLocked();
  return true;
}

// Replaces the journal's content by the full text of the present definitions. The caller must hold
// mutex_.
bool QueueManager::compactDefinitionsLocked() {
  return writeDurably([&] { return journal_.compact(definitionsText(attributes_, queues_, definitions_)); });
}

bool QueueManager::compactDefinitions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return compactDefinitionsLocked();
}

bool QueueManager::syncDefinitions() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing unsynced counts as success and writes nothing, so this also succeeds while the
  // disk-full fault is set.
  return !journal_.unsynced() || writeDurably([&] { return journal_.sync(); });
}

// Looks for a message, waits for one if asked, copies it out in the form the caller's descriptor
// can hold, and at the end moves the cursor or removes the message. The found message is not
// touched until its copy is complete, so a buffer that is too small can leave it on the queue.
// cancelled is called with mutex_ held and must not call back into a method that locks.
Result QueueManager::getCall(int32_t connection, VXHOBJ handle, VXMD& md, VXGMO& gmo, VXLONG bufferLength,
                         std::vector<uint8_t>& data, VXLONG& dataLength, const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(mutex_);
  data.clear();
  dataLength = 0;
  const VXLONG o = gmo.Options;
  Connection* conn = nullptr;
  Result r = checkCall(connection, o & VXGMO_FAIL_IF_QUIESCING, conn);
  if (r.cc != VXCC_OK) return r;
  if (std::memcmp(md.StrucId, "MD  ", 4) != 0 || md.Version < 1 || md.Version > 2) return fail(VXRC_MD_ERROR);
  if (std::memcmp(gmo.StrucId, "GMO ", 4) != 0 || gmo.Version < 1) return fail(VXRC_GMO_ERROR);
  auto hit = conn->handles.find(handle);
  if (hit == conn->handles.end() || hit->second.objectType != VXOT_Q) return fail(VXRC_HOBJ_ERROR);
  const VXLONG browseOptions = VXGMO_BROWSE_FIRST | VXGMO_BROWSE_NEXT | VXGMO_BROWSE_MSG_UNDER_CURSOR;
  const bool browse = o & browseOptions;
  // Excludes more than one way of addressing a message, more than one syncpoint option, a browse
  // under syncpoint, and a wait interval below the value for unlimited.
  if (popCount(o & (browseOptions | VXGMO_MSG_UNDER_CURSOR)) > 1 ||
      popCount(o & (VXGMO_SYNCPOINT | VXGMO_NO_SYNCPOINT | VXGMO_SYNCPOINT_IF_PERSISTENT)) > 1 ||
      (browse && (o & VXGMO_SYNCPOINT)) || (o & VXGMO_WAIT && gmo.WaitInterval < VXWI_UNLIMITED))
    return fail(VXRC_OPTIONS_ERROR);
  {
    const Handle& h = hit->second;
    if (browse && !(h.options & VXOO_BROWSE)) return fail(VXRC_NOT_OPEN_FOR_BROWSE);
    if (!browse && !(h.options & kInputOptions)) return fail(VXRC_NOT_OPEN_FOR_INPUT);
  }
  if (conn->info.binding != "internal") ++counts_.gets;
  const bool underCursor = o & (VXGMO_MSG_UNDER_CURSOR | VXGMO_BROWSE_MSG_UNDER_CURSOR);
  const VXLONG matchOptions = gmo.Version >= 1 ? gmo.MatchOptions : (VXMO_MATCH_MSG_ID | VXMO_MATCH_CORREL_ID);
  // A negative interval keeps this maximum, which means waiting without limit.
  auto deadline = std::chrono::steady_clock::time_point::max();
  if ((o & VXGMO_WAIT) && gmo.WaitInterval >= 0) {
    // A get that waits is its caller's poll: on a fast test clock it still
    // waits kGetWaitFloor real time (or its whole unscaled interval when that
    // is shorter), so that a caller polling in a loop does not spin. A message
    // that comes ends the wait at once either way.
    const std::chrono::milliseconds wait(gmo.WaitInterval);
    // The floor is 20 ms for an interval of 20 and 50 ms for one of 5000; the later of the two
    // deadlines applies.
    deadline = std::max(agf::deadlineAfter(wait), std::chrono::steady_clock::now() + std::min(wait, kGetWaitFloor));
  }

  Queue* q = nullptr;
  std::list<Message>::iterator found;
  for (;;) {
    Connection* c = nullptr;
    // Waiting releases the mutex, so the connection, handle and queue may have gone and the state
    // may have changed. They are looked up anew in each round, and nothing found in an earlier
    // round may be used for the search.
    r = checkCall(connection, o & VXGMO_FAIL_IF_QUIESCING, c);
    if (r.cc != VXCC_OK) return r;
    hit = c->handles.find(handle);
    if (hit == c->handles.end()) return fail(VXRC_HOBJ_ERROR);
    auto qit = queues_.find(hit->second.queue);
    if (qit == queues_.end()) return fail(VXRC_OBJECT_DAMAGED);
    q = &qit->second;
    // An inhibited queue can still be browsed. Since this is tested in each round, a waiting get
    // also ends once gets are inhibited.
    if (!browse && q->inhibitGet == VXQA_GET_INHIBITED) return fail(VXRC_GET_INHIBITED);
    expire(*q);
    Handle& h = hit->second;
    int64_t now = nowMs();
    found = q->messages.end();
    if (underCursor) {
      // placeCursor sets cursorValid together with cursorAfter, so a valid cursor has an iterator
      // to follow. The message may still have expired or been taken into a unit of work since it
      // was browsed.
      if (!h.cursorValid || !visible(**h.cursorAfter, now)) return fail(VXRC_NO_MSG_UNDER_CURSOR);
      found = *h.cursorAfter;
      break;
    }
    // The search starts at the cursor (or the first message), and expired messages it
    // meets are removed on the way, so that a get costs no more than what it passes.
    const bool afterCursor = (o & VXGMO_BROWSE_NEXT) && h.haveCursor;
    bool expiredPersistent = false;
    for (auto it = browseStart(*q, h, afterCursor); it != q->messages.end();) {
      ++counts_.messagesExamined;
      if (expired(*it, now) && !inUnitOfWork(*it)) {
        expiredPersistent |= it->md.Persistence == VXPER_PERSISTENT;
        it = eraseMessage(*q, it);
        continue;
      }
      // The key test matters once the cursor's message was erased. Say it had key (-5, 10) and the
      // cursor stepped back to one of priority 6; a new message with key (-6, 20) is placed after
      // that one, but belongs before the cursor and is passed over.
      if (visible(*it, now) && matches(*it, md, matchOptions) && !(afterCursor && !(orderKey(*q, *it) > h.cursor))) {
        found = it;
        break;
      }
      ++it;
    }
    if (expiredPersistent) persist(*q);
    if (found != q->messages.end()) break;
    if (!(o & VXGMO_WAIT) || gmo.WaitInterval == 0 || std::chrono::steady_clock::now() >= deadline)
      return fail(VXRC_NO_MSG_AVAILABLE);
    // Wait in short slices so that a caller that went away is noticed.
    auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    // A put, a commit or a stop notifies and ends the slice early. Waking proves nothing by
    // itself, so the loop searches again.
    changed_.wait_until(lock, slice);
    if (cancelled && cancelled()) return fail(VXRC_CONNECTION_BROKEN);
  }

  Message& m = *found;
  Handle& h = hit->second;
  // Work goes on with copies, as the stored message must stay as it was for a browse, a failed
  // truncated get or a backout.
  VXMD out = m.md;
  std::vector<uint8_t> body = m.data;
  if (md.Version < 2 && hasGroupFields(m.md)) {
    // A version-1 descriptor cannot carry the group fields: they travel in an extension header.
    VXMDE mde = VXMDE_DEFAULT;
    // The header takes over the format, encoding and character set of the data behind it, while
    // the descriptor now describes the header. This has to precede the conversion, which needs to
    // see the header as part of the body.
    mde.Encoding = m.md.Encoding;
    mde.CodedCharSetId = m.md.CodedCharSetId;
    std::memcpy(mde.Format, m.md.Format, 8);
    std::memcpy(mde.GroupId, m.md.GroupId, 24);
    mde.MsgSeqNumber = m.md.MsgSeqNumber;
    mde.Offset = m.md.Offset;
    mde.MsgFlags = m.md.MsgFlags;
    mde.OriginalLength = m.md.OriginalLength;
    const auto* p = reinterpret_cast<const uint8_t*>(&mde);
    body.insert(body.begin(), p, p + sizeof mde);
    std::memcpy(out.Format, VXFMT_MD_EXTENSION, 8);
    out.Encoding = VXENC_NATIVE;
    out.CodedCharSetId = attributes_.ccsid;
  }
  VXLONG warning = VXRC_NONE;
  if (o & VXGMO_CONVERT) {
    VXLONG targetCcsid = md.CodedCharSetId == VXCCSI_Q_MGR ? attributes_.ccsid : md.CodedCharSetId;
    VXLONG sourceCcsid = out.CodedCharSetId == VXCCSI_Q_MGR ? attributes_.ccsid : out.CodedCharSetId;
    // Runs on the complete body before truncation, so dataLength below is the length after
    // conversion. If it fails, the get still delivers the message with a warning, and the
    // descriptor keeps the source encoding and character set.
    VXLONG rc = convertMessage(body, std::string(out.Format, 8), out.Encoding, sourceCcsid, md.Encoding, targetCcsid);
    if (rc == VXRC_NONE) {
      out.Encoding = md.Encoding;
      out.CodedCharSetId = targetCcsid;
    } else {
      warning = rc;
    }
  }
  const bool truncated = static_cast<VXLONG>(body.size()) > bufferLength;
  // The full length is reported even if less is returned, so a caller can try again with a buffer
  // of that size.
  dataLength = static_cast<VXLONG>(body.size());
  body.resize(std::min<size_t>(body.size(), static_cast<size_t>(bufferLength)));
  data = std::move(body);
  // The time left, in tenths of a second, within 32 bits: a message file may give any time.
  if (out.Expiry > 0 && m.expiresAtMs >= 0)
    out.Expiry = static_cast<VXLONG>(std::clamp<int64_t>((m.expiresAtMs - nowMs()) / 100, 1, INT32_MAX));
  // Output descriptor: the caller's structure id and version, the fields of that version.
  size_t length = md.Version >= 2 ? sizeof(VXMD) : kMD1Length;
  // Skips the first 8 bytes, the structure id and version, and stops at the length of the caller's
  // version.
  std::memcpy(reinterpret_cast<char*>(&md) + 8, reinterpret_cast<const char*>(&out) + 8, length - 8);
  setField(gmo.ResolvedQName, q->name);
  gmo.ReturnedLength = static_cast<VXLONG>(data.size());
  gmo.GroupStatus = (m.md.MsgFlags & VXMF_LAST_MSG_IN_GROUP) ? 'L' : (m.md.MsgFlags & VXMF_MSG_IN_GROUP) ? 'G' : ' ';
  gmo.SegmentStatus = ' ';
  // The cursor does not move and the message stays, although data, length and descriptor have
  // already been filled in.
  if (truncated && !(o & VXGMO_ACCEPT_TRUNCATED_MSG)) return {VXCC_WARNING, VXRC_TRUNCATED_MSG_FAILED};
  if (browse) {
    placeCursor(*q, h, found);
  } else {
    // The context must be saved before the message is moved or erased further down, when m can no
    // longer be read.
    if (h.options & VXOO_SAVE_ALL_CONTEXT) h.savedContext = m.md, h.haveContext = true;
    bool syncpoint = (o & VXGMO_SYNCPOINT) || ((o & VXGMO_SYNCPOINT_IF_PERSISTENT) && m.md.Persistence == VXPER_PERSISTENT);
    ++q->dequeued;
    stampNow(q->lastGetDate, q->lastGetTime);
    if (syncpoint) {
      if (conn->uncommitted >= attributes_.maxUncommitted) return fail(VXRC_SYNCPOINT_LIMIT_REACHED);
      // Under syncpoint the message stays in the list, hidden by this mark, and keeps its place in
      // case of a backout. The file is not rewritten before the unit of work ends, so a restart in
      // between finds a persistent message again.
      m.gotUnitOf = connection;
      ++conn->uncommitted;
    } else if (m.md.Persistence == VXPER_PERSISTENT) {
      // Removed from the file first: a get that cannot be made durable leaves the message where it was.
      Message taken = std::move(m);
      auto next = eraseMessage(*q, found);
      if (!persist(*q)) {
        q->messages.insert(next, std::move(taken));
        --q->dequeued;
        data.clear();
        dataLength = 0;
        return fail(VXRC_RESOURCE_PROBLEM);
      }
    } else {
      eraseMessage(*q, found);
    }
    depthEventsLocked(*q, DepthChange::Got);
  }
  // A truncation takes precedence over a conversion warning, as a call can return only one reason.
  if (truncated) return {VXCC_WARNING, VXRC_TRUNCATED_MSG_ACCEPTED};
  if (warning != VXRC_NONE) return {VXCC_WARNING, warning};
  return {};
}

// The identity of a default-context put: the alternate user if the queue was opened for one,
// otherwise the connection's user.
void QueueManager::fillQMgrIdentity(VXMD& md, const Connection& conn, const Handle& h) const {
  setField(md.UserIdentifier, h.alternateUser.empty() ? conn.info.user : h.alternateUser);
  std::memset(md.AccountingToken, 0, sizeof md.AccountingToken);
  setField(md.ApplIdentityData, "");
}

// Checks the request, builds the message to be stored, returns identifiers and context to the
// caller, and inserts it in delivery order. The caller must hold mutex_. The refusals come before
// the message is numbered and counted, so they leave the queue's messages unchanged; only a failed
// save has to undo the insertion.
Result QueueManager::putMessage(Connection& conn, int32_t connection, Handle& h, VXMD& md, VXPMO& pmo,
                                const uint8_t* data, VXLONG length, VXHOBJ handleId) {
  (void)handleId;
  const VXLONG o = pmo.Options;
  if (std::memcmp(md.StrucId, "MD  ", 4) != 0 || md.Version < 1 || md.Version > 2) return fail(VXRC_MD_ERROR);
  if (std::memcmp(pmo.StrucId, "PMO ", 4) != 0 || pmo.Version < 1) return fail(VXRC_PMO_ERROR);
  const VXLONG contextOptions = VXPMO_DEFAULT_CONTEXT | VXPMO_PASS_IDENTITY_CONTEXT | VXPMO_PASS_ALL_CONTEXT |
                                VXPMO_SET_IDENTITY_CONTEXT | VXPMO_SET_ALL_CONTEXT | VXPMO_NO_CONTEXT;
  if (popCount(o & contextOptions) > 1 || popCount(o & (VXPMO_SYNCPOINT | VXPMO_NO_SYNCPOINT)) > 1)
    return fail(VXRC_OPTIONS_ERROR);
  if (!(h.options & VXOO_OUTPUT)) return fail(VXRC_NOT_OPEN_FOR_OUTPUT);
  // Which open options permit each context option of a put. A stronger one includes the weaker: a
  // queue opened with VXOO_SET_ALL_CONTEXT permits all four.
  struct ContextNeed {
    VXLONG put, open;
  } contextNeeds[] = {{VXPMO_PASS_IDENTITY_CONTEXT, VXOO_PASS_IDENTITY_CONTEXT | VXOO_PASS_ALL_CONTEXT |
                                                        VXOO_SET_IDENTITY_CONTEXT | VXOO_SET_ALL_CONTEXT},
                      {VXPMO_PASS_ALL_CONTEXT, VXOO_PASS_ALL_CONTEXT | VXOO_SET_ALL_CONTEXT},
                      {VXPMO_SET_IDENTITY_CONTEXT, VXOO_SET_IDENTITY_CONTEXT | VXOO_SET_ALL_CONTEXT},
                      {VXPMO_SET_ALL_CONTEXT, VXOO_SET_ALL_CONTEXT}};
  for (const ContextNeed& n : contextNeeds)
    if ((o & n.put) && !(h.options & n.open)) return fail(VXRC_OPTIONS_ERROR);
  auto qit = queues_.find(h.queue);
  if (qit == queues_.end()) return fail(VXRC_OBJECT_DAMAGED);
  Queue& q = qit->second;
  // A fault for puts can name the final destination or the name that was opened, so one on a
  // remote queue does not have to name the transmission queue.
  const std::string target = h.remoteQueue.empty() ? q.name : h.remoteQueue;
  if (faults_.putFailReason != 0 && (faults_.putFailQueue.empty() || faults_.putFailQueue == target ||
                                     faults_.putFailQueue == h.opened))
    return fail(faults_.putFailReason);
  if (q.inhibitPut == VXQA_PUT_INHIBITED) return fail(VXRC_PUT_INHIBITED);

  Message m;
  m.md = VXMD_DEFAULT;
  // Starting from the defaults and copying only the caller's version gives a version-1 message
  // sensible group fields. Messages are stored as version 2 throughout, which getCall depends on
  // when it reads those fields.
  std::memcpy(&m.md, &md, md.Version >= 2 ? sizeof(VXMD) : kMD1Length);
  m.md.Version = VXMD_VERSION_2;
  const uint8_t* body = data;
  size_t bodyLength = static_cast<size_t>(length);
  if (md.Version < 2 && std::memcmp(md.Format, VXFMT_MD_EXTENSION, 8) == 0) {
    // An extension header at the start of the data supplies the version-2 fields.
    VXMDE mde;
    // The length is tested before the header is copied, and its own StrucLength must lie between
    // the structure's size and the data present. The data is then advanced by StrucLength, so a
    // longer header is skipped in full.
    if (bodyLength < sizeof mde) return fail(VXRC_MD_ERROR);
    std::memcpy(&mde, body, sizeof mde);
    if (std::memcmp(mde.StrucId, "MDE ", 4) != 0 || mde.StrucLength < static_cast<VXLONG>(sizeof mde) ||
        static_cast<size_t>(mde.StrucLength) > bodyLength)
      return fail(VXRC_MD_ERROR);
    m.md.Encoding = mde.Encoding;
    m.md.CodedCharSetId = mde.CodedCharSetId;
    std::memcpy(m.md.Format, mde.Format, 8);
    std::memcpy(m.md.GroupId, mde.GroupId, 24);
    m.md.MsgSeqNumber = mde.MsgSeqNumber;
    m.md.Offset = mde.Offset;
    m.md.MsgFlags = mde.MsgFlags;
    m.md.OriginalLength = mde.OriginalLength;
    body += mde.StrucLength;
    bodyLength -= static_cast<size_t>(mde.StrucLength);
  }
  // A message put in "the queue manager's character set" carries that set from now on.
  if (m.md.CodedCharSetId == VXCCSI_Q_MGR) m.md.CodedCharSetId = attributes_.ccsid;
  if (m.md.Persistence == VXPER_PERSISTENCE_AS_Q_DEF || m.md.Persistence == -1) m.md.Persistence = q.defPersistence;
  if (m.md.Persistence != VXPER_PERSISTENT && m.md.Persistence != VXPER_NOT_PERSISTENT) return fail(VXRC_MD_ERROR);
  // The queue's default is put in first, then negative values are refused and larger ones lowered,
  // so 12 is stored as 9.
  if (m.md.Priority == VXPRI_PRIORITY_AS_Q_DEF) m.md.Priority = q.defPriority;
  if (m.md.Priority < 0) return fail(VXRC_MD_ERROR);
  m.md.Priority = std::min<VXLONG>(m.md.Priority, 9);
  // Only -1, for no expiry, and positive values pass.
  if (m.md.Expiry == 0 || m.md.Expiry < -1) return fail(VXRC_MD_ERROR);
  if (m.md.MsgType == VXMT_REQUEST && fieldText(m.md.ReplyToQ).empty()) return fail(VXRC_MISSING_REPLY_TO_Q);
  if (!fieldText(m.md.ReplyToQ).empty() && fieldText(m.md.ReplyToQMgr).empty())
    setField(m.md.ReplyToQMgr, attributes_.name);
  // Measured after an extension header was removed and before a transmission header is added, so
  // neither counts against the limit.
  if (static_cast<VXLONG>(bodyLength) > std::min(q.maxMsgLength, attributes_.maxMsgLength))
    return fail(VXRC_MSG_TOO_BIG_FOR_Q);
  // The depth includes messages in units of work: an uncommitted put takes up room, and an
  // uncommitted get has not yet freed any.
  if (static_cast<VXLONG>(q.messages.size()) >= q.maxDepth) {
    depthEventsLocked(q, DepthChange::Refused);
    return fail(VXRC_Q_FULL);
  }
  const bool syncpoint = o & VXPMO_SYNCPOINT;
  if (syncpoint && conn.uncommitted >= attributes_.maxUncommitted) return fail(VXRC_SYNCPOINT_LIMIT_REACHED);

  if ((o & VXPMO_NEW_MSG_ID) || allZero(m.md.MsgId, 24)) generateId(m.md.MsgId);
  if (o & VXPMO_NEW_CORREL_ID) generateId(m.md.CorrelId);
  // Context.
  if (o & VXPMO_NO_CONTEXT) {
    std::memset(m.md.UserIdentifier, 0, 12);
    std::memset(m.md.AccountingToken, 0, 32);
    std::memset(m.md.ApplIdentityData, 0, 32);
    m.md.PutApplType = VXAT_NO_CONTEXT;
    std::memset(m.md.PutApplName, 0, 28);
    std::memset(m.md.PutDate, 0, 8);
    std::memset(m.md.PutTime, 0, 8);
    std::memset(m.md.ApplOriginData, 0, 4);
  } else if (!(o & VXPMO_SET_ALL_CONTEXT)) {
    if (o & (VXPMO_PASS_IDENTITY_CONTEXT | VXPMO_PASS_ALL_CONTEXT)) {
      auto ctx = conn.handles.find(pmo.Context);
      if (ctx == conn.handles.end()) return fail(VXRC_CONTEXT_HANDLE_ERROR);
      // A context exists only on a handle opened with VXOO_SAVE_ALL_CONTEXT through which a
      // message has been got; a browse does not save one.
      if (!ctx->second.haveContext) return fail(VXRC_CONTEXT_NOT_AVAILABLE);
      const VXMD& saved = ctx->second.savedContext;
      std::memcpy(m.md.UserIdentifier, saved.UserIdentifier, 12);
      std::memcpy(m.md.AccountingToken, saved.AccountingToken, 32);
      std::memcpy(m.md.ApplIdentityData, saved.ApplIdentityData, 32);
      if (o & VXPMO_PASS_ALL_CONTEXT) {
        m.md.PutApplType = saved.PutApplType;
        std::memcpy(m.md.PutApplName, saved.PutApplName, 28);
        std::memcpy(m.md.PutDate, saved.PutDate, 8);
        std::memcpy(m.md.PutTime, saved.PutTime, 8);
        std::memcpy(m.md.ApplOriginData, saved.ApplOriginData, 4);
      }
    } else if (!(o & VXPMO_SET_IDENTITY_CONTEXT)) {
      fillQMgrIdentity(m.md, conn, h);
    }
    if (!(o & VXPMO_PASS_ALL_CONTEXT)) {
      m.md.PutApplType = VXAT_UNIX;
      setField(m.md.PutApplName, conn.info.application);
      stampPutDateTime(m.md);
      setField(m.md.ApplOriginData, "");
    }
  }
  m.data.assign(body, body + bodyLength);
  // Expiry is in tenths of a second, so 600 becomes 60000 ms. It is widened to 64 bits before
  // multiplying, since a large value times 100 would not fit in 32.
  m.expiresAtMs = m.md.Expiry > 0 ? nowMs() + int64_t{m.md.Expiry} * 100 : -1;
  // Brings the sweep forward for a message that expires sooner, yet keeps a second between sweeps:
  // after a sweep at 10000, an expiry at 10300 makes the next one due at 11000.
  if (m.expiresAtMs >= 0)
    q.nextExpirySweepMs =
        std::min(q.nextExpirySweepMs, std::max(m.expiresAtMs, q.lastExpirySweepMs + kExpirySweepMs));
  if (!h.remoteQueue.empty()) {
    // Destined for another queue manager: a transmission header and the descriptor go in front.
    VXXQH xqh{};
    std::memcpy(xqh.StrucId, "XQH ", 4);
    xqh.Version = 1;
    setField(xqh.RemoteQName, h.remoteQueue);
    setField(xqh.RemoteQMgrName, h.remoteQMgr);
    // The inner descriptor is copied while it still describes the application's data; the outer
    // one is changed afterwards to describe the transmission header. It is marked version 1
    // because only that part of it is written.
    VXMD inner = m.md;
    inner.Version = VXMD_VERSION_1;
    std::vector<uint8_t> wrapped(sizeof xqh + kMD1Length);
    std::memcpy(wrapped.data(), &xqh, sizeof xqh);
    std::memcpy(wrapped.data() + sizeof xqh, &inner, kMD1Length);
    wrapped.insert(wrapped.end(), m.data.begin(), m.data.end());
    m.data = std::move(wrapped);
    std::memcpy(m.md.Format, VXFMT_XMIT_Q_HEADER, 8);
    m.md.Encoding = VXENC_NATIVE;
    m.md.CodedCharSetId = attributes_.ccsid;
  }
  m.sequence = nextSequence_++;
  m.putUnitOf = syncpoint ? connection : 0;
  if (syncpoint) ++conn.uncommitted;

  // Caller's descriptor receives the identifiers and the context the queue manager set.
  VXMD back = h.remoteQueue.empty() ? m.md : md;
  if (!h.remoteQueue.empty()) {
    std::memcpy(back.MsgId, m.md.MsgId, 24);
    std::memcpy(back.CorrelId, m.md.CorrelId, 24);
  }
  std::memcpy(reinterpret_cast<char*>(&md) + 8, reinterpret_cast<const char*>(&back) + 8,
              (md.Version >= 2 ? sizeof(VXMD) : kMD1Length) - 8);
  setField(pmo.ResolvedQName, h.remoteQueue.empty() ? q.name : h.remoteQueue);
  setField(pmo.ResolvedQMgrName, h.remoteQMgr.empty() ? attributes_.name : h.remoteQMgr);

  // Searches from the back, so a put to a FIFO queue stops at once. Sequence numbers are unique,
  // so keys never tie: among (-5, 1) and (-3, 2), a new (-5, 3) goes between them.
  auto key = orderKey(q, m);
  auto pos = q.messages.end();
  while (pos != q.messages.begin() && orderKey(q, *std::prev(pos)) > key) --pos;
  // Has to be read before m is moved into the list. A persistent message under syncpoint is not
  // saved now but by endUnitOfWork at the commit.
  bool persistent = m.md.Persistence == VXPER_PERSISTENT && !syncpoint;
  auto placed = q.messages.insert(pos, std::move(m));
  if (persistent && !persist(q)) {
    // Not durable: the put fails and leaves nothing behind.
    eraseMessage(q, placed);
    return fail(VXRC_RESOURCE_PROBLEM);
  }
  ++q.enqueued;
  q.highDepth = std::max(q.highDepth, static_cast<int>(q.messages.size()));
  stampNow(q.lastPutDate, q.lastPutTime);
  depthEventsLocked(q, DepthChange::Put);
  // Under syncpoint the woken gets do not see the message yet; the commit notifies them again.
  changed_.notify_all();
  return {};
}

Result QueueManager::putCall(int32_t connection, VXHOBJ handle, VXMD& md, VXPMO& pmo, const uint8_t* data,
                         VXLONG length) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = nullptr;
  Result r = checkCall(connection, pmo.Options & VXPMO_FAIL_IF_QUIESCING, conn);
  if (r.cc != VXCC_OK) return r;
  auto hit = conn->handles.find(handle);
  if (hit == conn->handles.end() || hit->second.objectType != VXOT_Q) return fail(VXRC_HOBJ_ERROR);
  return putMessage(*conn, connection, hit->second, md, pmo, data, length, handle);
}

// A put as open, put and close in one call. openCall locks for itself, so the mutex is free for a
// moment between the two parts, and the connection must be checked again afterwards. The options
// that concern the user, quiescing and context are translated so that the put finds what it needs
// in the handle.
Result QueueManager::put1Call(int32_t connection, VXOD& od, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length) {
  VXLONG options = VXOO_OUTPUT;
  struct Map {
    VXLONG put, open;
  } maps[] = {{VXPMO_ALTERNATE_USER_AUTHORITY, VXOO_ALTERNATE_USER_AUTHORITY},
              {VXPMO_FAIL_IF_QUIESCING, VXOO_FAIL_IF_QUIESCING},
              {VXPMO_PASS_IDENTITY_CONTEXT, VXOO_PASS_IDENTITY_CONTEXT},
              {VXPMO_PASS_ALL_CONTEXT, VXOO_PASS_ALL_CONTEXT},
              {VXPMO_SET_IDENTITY_CONTEXT, VXOO_SET_IDENTITY_CONTEXT},
              {VXPMO_SET_ALL_CONTEXT, VXOO_SET_ALL_CONTEXT}};
  for (const Map& m : maps)
    if (pmo.Options & m.put) options |= m.open;
  VXHOBJ handle = 0;
  Result r = openCall(connection, od, options, handle);
  if (r.cc != VXCC_OK) return r;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection* conn = nullptr;
    r = checkCall(connection, pmo.Options & VXPMO_FAIL_IF_QUIESCING, conn);
    if (r.cc == VXCC_OK) r = putMessage(*conn, connection, conn->handles[handle], md, pmo, data, length, handle);
    // The handle is removed after a failed put too. conn is set even when checkCall refuses
    // because the queue manager is stopping, so the open counts are taken back in that case as
    // well.
    if (conn != nullptr) removeHandle(connection, *conn, handle, 0);
  }
  return r;
}

// Answers the selectors in order, integers into ints and texts one after the other into chars,
// both sized by the caller beforehand. An unknown selector fails the call, whereas lack of room or
// an attribute foreign to the queue's type gives a warning and the rest is still answered. If
// several warnings arise, the last one is returned.
Result QueueManager::inquireCall(int32_t connection, VXHOBJ handle, const std::vector<VXLONG>& selectors,
                             std::vector<VXLONG>& ints, std::vector<char>& chars) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = nullptr;
  Result r = checkCall(connection, false, conn);
  if (r.cc != VXCC_OK) return r;
  auto hit = conn->handles.find(handle);
  if (hit == conn->handles.end()) return fail(VXRC_HOBJ_ERROR);
  const Handle& h = hit->second;
  if (!(h.options & VXOO_INQUIRE)) return fail(VXRC_NOT_OPEN_FOR_INQUIRE);
  if (faults_.inquireFailReason != 0 &&
      (faults_.inquireFailQueue.empty() || (h.objectType == VXOT_Q && faults_.inquireFailQueue == h.opened)))
    return fail(faults_.inquireFailReason);
  const Queue* def = nullptr;
  if (h.objectType == VXOT_Q) {
    // Uses opened and not queue, so an alias or remote definition reports its own attributes.
    auto it = queues_.find(h.opened);
    if (it == queues_.end()) return fail(VXRC_OBJECT_DAMAGED);
    def = &it->second;
    // Lets the depth reported below leave out expired messages, as far as a sweep is due.
    if (def->isLocal()) expire(const_cast<Queue&>(*def));
  }
  VXLONG warning = VXRC_NONE;
  size_t intAt = 0, charAt = 0;
  for (VXLONG s : selectors) {
    if (s >= VXIA_FIRST && s <= VXIA_LAST) {
      std::optional<VXLONG> v;
      if (def == nullptr) {
        switch (s) {
          case VXIA_CODED_CHAR_SET_ID: v = attributes_.ccsid; break;
          case VXIA_COMMAND_LEVEL: v = attributes_.commandLevel; break;
          case VXIA_PLATFORM: v = attributes_.platform; break;
          case VXIA_MAX_HANDLES: v = attributes_.maxHandles; break;
          case VXIA_MAX_MSG_LENGTH: v = attributes_.maxMsgLength; break;
          case VXIA_MAX_UNCOMMITTED_MSGS: v = attributes_.maxUncommitted; break;
          case VXIA_SYNCPOINT: v = 1; break;
          case VXIA_MAX_PRIORITY: v = 9; break;
          default: break;
        }
      } else {
        const bool localish = def->type == VXQT_LOCAL || def->type == VXQT_MODEL;
        switch (s) {
          case VXIA_Q_TYPE: v = def->type; break;
          case VXIA_DEF_PERSISTENCE: v = def->defPersistence; break;
          case VXIA_DEF_PRIORITY: v = def->defPriority; break;
          case VXIA_INHIBIT_PUT: v = def->inhibitPut; break;
          case VXIA_INHIBIT_GET: if (def->type != VXQT_REMOTE) v = def->inhibitGet; break;
          case VXIA_CURRENT_Q_DEPTH: if (def->type == VXQT_LOCAL) v = static_cast<VXLONG>(def->messages.size()); break;
          case VXIA_OPEN_INPUT_COUNT: if (def->type == VXQT_LOCAL) v = def->openInput; break;
          case VXIA_OPEN_OUTPUT_COUNT: if (def->type == VXQT_LOCAL) v = def->openOutput; break;
          case VXIA_DEFINITION_TYPE: if (localish) v = def->definitionType; break;
          case VXIA_MAX_Q_DEPTH: if (localish) v = def->maxDepth; break;
          case VXIA_MAX_MSG_LENGTH: if (localish) v = def->maxMsgLength; break;
          case VXIA_SHAREABILITY: if (localish) v = def->shareability; break;
          case VXIA_DEF_INPUT_OPEN_OPTION: if (localish) v = def->defInputOpenOption; break;
          case VXIA_USAGE: if (localish) v = def->usage; break;
          case VXIA_MSG_DELIVERY_SEQUENCE: if (localish) v = def->msgDeliverySequence; break;
          case VXIA_NPM_CLASS:
            if (faults_.npmClassFails) return fail(VXRC_SELECTOR_ERROR);
            if (localish) v = 0;
            break;
          default: break;
        }
        // An attribute that exists but not for this type of queue is answered with a marker value
        // and a warning. Selectors missing from this list stay without a value and fail below.
        if (!v && s != VXIA_Q_TYPE) {
          static const VXLONG known[] = {VXIA_CURRENT_Q_DEPTH, VXIA_OPEN_INPUT_COUNT, VXIA_OPEN_OUTPUT_COUNT,
                                         VXIA_DEFINITION_TYPE, VXIA_MAX_Q_DEPTH, VXIA_MAX_MSG_LENGTH,
                                         VXIA_SHAREABILITY, VXIA_DEF_INPUT_OPEN_OPTION, VXIA_USAGE,
                                         VXIA_MSG_DELIVERY_SEQUENCE, VXIA_NPM_CLASS, VXIA_INHIBIT_GET};
          if (std::find(std::begin(known), std::end(known), s) != std::end(known)) {
            v = VXIAV_NOT_APPLICABLE;
            warning = VXRC_SELECTOR_NOT_FOR_TYPE;
          }
        }
      }
      if (!v) return fail(VXRC_SELECTOR_ERROR);
      // The position moves on even without room, so one call shows the warning and writes what
      // fits.
      if (intAt < ints.size()) ints[intAt] = *v;
      else warning = VXRC_INT_ATTR_COUNT_TOO_SMALL;
      ++intAt;
    } else if (s >= VXCA_FIRST && s <= VXCA_LAST) {
      std::optional<std::string> text;
      size_t length = 48;
      if (def == nullptr) {
        switch (s) {
          case VXCA_Q_MGR_NAME: text = attributes_.name; break;
          case VXCA_DEAD_LETTER_Q_NAME: text = attributes_.deadLetterQueue; break;
          case VXCA_DEF_XMIT_Q_NAME: text = attributes_.defaultXmitQueue; break;
          case VXCA_COMMAND_INPUT_Q_NAME: text = attributes_.commandQueue; break;
          case VXCA_Q_MGR_IDENTIFIER: text = attributes_.identifier; break;
          case VXCA_Q_MGR_DESC: text = attributes_.description, length = 64; break;
          case VXCA_CREATION_DATE: text = attributes_.creationDate, length = 12; break;
          case VXCA_CREATION_TIME: text = attributes_.creationTime, length = 8; break;
          default: break;
        }
      } else {
        switch (s) {
          case VXCA_Q_NAME: text = def->name; break;
          case VXCA_Q_DESC: text = def->description, length = 64; break;
          case VXCA_CREATION_DATE: text = def->creationDate, length = 12; break;
          case VXCA_CREATION_TIME: text = def->creationTime, length = 8; break;
          case VXCA_BASE_Q_NAME:
            text = def->type == VXQT_ALIAS ? def->baseQueue : "";
            if (def->type != VXQT_ALIAS) warning = VXRC_SELECTOR_NOT_FOR_TYPE;
            break;
          case VXCA_REMOTE_Q_NAME:
          case VXCA_REMOTE_Q_MGR_NAME:
          case VXCA_XMIT_Q_NAME:
            if (def->type != VXQT_REMOTE) warning = VXRC_SELECTOR_NOT_FOR_TYPE, text = "";
            else text = s == VXCA_REMOTE_Q_NAME ? def->remoteQueue : s == VXCA_REMOTE_Q_MGR_NAME ? def->remoteQMgr : def->xmitQueue;
            break;
          default: break;
        }
      }
      if (!text) return fail(VXRC_SELECTOR_ERROR);
      // A text is written whole or not at all. With 100 characters of room, the name fills 0 to
      // 47, and the description would end at 112 and is left out; as the position still advances,
      // so is everything after it.
      if (charAt + length <= chars.size()) setField(chars.data() + charAt, length, *text);
      else warning = VXRC_CHAR_ATTRS_TOO_SHORT;
      charAt += length;
    } else {
      return fail(VXRC_SELECTOR_ERROR);
    }
  }
  if (warning != VXRC_NONE) return {VXCC_WARNING, warning};
  return {};
}

// Ends a connection's unit of work on all queues. A commit keeps its puts and drops its gets, a
// backout does the reverse. No message carries both marks, since a get cannot see one that is in a
// unit of work. Kept messages become visible again in their old place, because they never left the
// list.
void QueueManager::endUnitOfWork(int32_t connection, bool commit) {
  auto c = connections_.find(connection);
  if (c != connections_.end() && c->second.uncommitted == 0) return;  // nothing of its own on any queue
  for (auto& [name, q] : queues_) {
    bool changed = false, persistent = false;
    for (auto it = q.messages.begin(); it != q.messages.end();) {
      bool mine = it->putUnitOf == connection || it->gotUnitOf == connection;
      if (!mine) {
        ++it;
        continue;
      }
      changed = true;
      persistent |= it->md.Persistence == VXPER_PERSISTENT;
      bool drop = it->putUnitOf == connection ? !commit : commit;
      if (drop) {
        it = eraseMessage(q, it);
        continue;
      }
      // The count stops at the largest 32-bit value: a put or a message file may give any.
      if (it->gotUnitOf == connection && it->md.BackoutCount < INT32_MAX) ++it->md.BackoutCount;
      it->putUnitOf = it->gotUnitOf = 0;
      ++it;
    }
    // Saved once for each queue after its whole list is settled, and only if a persistent message
    // was involved.
    if (changed && persistent) persist(q);
  }
  if (c != connections_.end()) c->second.uncommitted = 0;
  // Both outcomes can make messages visible, and waiting gets must look again.
  changed_.notify_all();
}

Result QueueManager::commitCall(int32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = nullptr;
  Result r = checkCall(connection, false, conn);
  if (r.cc != VXCC_OK) return r;
  endUnitOfWork(connection, true);
  return {};
}

Result QueueManager::backoutCall(int32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = nullptr;
  Result r = checkCall(connection, false, conn);
  if (r.cc != VXCC_OK) return r;
  endUnitOfWork(connection, false);
  return {};
}

void QueueManager::setFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
  // Waiting gets wake up and meet a new fault in checkCall at once, not at the end of their time
  // slice.
  changed_.notify_all();
}

Faults QueueManager::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

void QueueManager::requestStop(RunState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stopping can be requested from any state, other states only while running, so a later request
  // to quiesce does not weaken a stop.
  if (state == RunState::Stopping || state_ == RunState::Running) state_ = state;
  changed_.notify_all();
}

RunState QueueManager::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int QueueManager::connectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(connections_.size());
}

bool QueueManager::waitForNoConnections(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns false if connections remain when the time is up. disconnectCall notifies after it has
  // erased a connection, which makes the condition be tested again.
  return changed_.wait_until(lock, agf::deadlineAfterSeconds(seconds), [&] { return connections_.empty(); });
}

bool QueueManager::save() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = compactDefinitionsLocked();
  for (auto& [name, q] : queues_)
    if (q.isLocal()) ok = persist(q) && ok;
  return ok;
}

WorkCounts QueueManager::workCounts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

std::vector<ConnectionReport> QueueManager::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionsLocked();
}

// The caller must hold mutex_; connections() is the form that takes it. Handles are reported under
// the name that was opened, not the queue it led to.
std::vector<ConnectionReport> QueueManager::connectionsLocked() const {
  std::vector<ConnectionReport> out;
  for (const auto& [id, c] : connections_) {
    ConnectionReport report{id, c.info, c.uncommitted, {}};
    for (const auto& [hid, h] : c.handles)
      report.handles.push_back({id, hid, h.objectType == VXOT_Q_MGR ? attributes_.name : h.opened, h.options});
    out.push_back(std::move(report));
  }
  return out;
}

}  // namespace vx::qm
