/*
 * Turns one administration request into its reply messages. executeCommand checks the message type
 * and the user's right, then hands an escape to runEscape and any other command to run, inside
 * QueueManager::administer. run picks a handler by command code: a table row serves the kinds of
 * object with uniform definitions, and a switch serves the rest. Handlers read and change the
 * shared AdminState and return an Outcome, which executeCommand turns into numbered replies or one
 * error reply. Changes are made in memory first and then saved through keep, which takes them back
 * if the save fails.
 */
#include "vx/qm/commands.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <list>
#include <cstdio>
#include <ctime>
#include <optional>

#include "vx/names.h"
#include "vx/qm/catalog.h"
#include "vx/qm/channel_link.h"
#include "vx/qm/object_values.h"
#include "vx/qm/script.h"

namespace vx::qm {
namespace {

using P = pcf::Parameter;

// The outcome of one command: the parameters of each reply, or a failure.
struct Outcome {
  // Empty together with reason 0 has two meanings, settled in executeCommand: a change that
  // worked, or an inquiry that found nothing.
  std::vector<std::vector<P>> replies;
  // 0 is success. With any other value executeCommand drops the replies and sends just the error.
  VXLONG reason = 0;
  static Outcome failed(VXLONG reason) {
    Outcome o;
    o.reason = reason;
    return o;
  }
};

// A parameter of another type counts as absent, so a required name sent as an integer is answered
// with VXRCCF_PARM_MISSING, not with a value error. The text comes back trimmed, because names are
// compared and looked up without padding.
std::optional<std::string> stringParam(const pcf::Message& m, VXLONG id) {
  const P* p = m.find(id);
  if (p == nullptr || (p->type != VXCFT_STRING && p->type != VXCFT_BYTE_STRING)) return std::nullopt;
  return p->trimmed();
}

// As with stringParam, a wrong type reads as absent. Callers add value_or for a default, or test
// the optional itself where presence matters.
std::optional<VXLONG> intParam(const pcf::Message& m, VXLONG id) {
  const P* p = m.find(id);
  if (p == nullptr || p->type != VXCFT_INTEGER) return std::nullopt;
  return p->value;
}

// The attributes a reply carries: all, or those of the request's attribute list
// (the object's name and type always).
struct Selection {
  // The list parameter of the request, not owned: it points into the message, which must outlive
  // the selection. Null when the request has no such list, and then everything is wanted.
  const P* list = nullptr;
  bool wants(const AttrSpec& attr, size_t index) const {
    // Layouts must therefore keep the name and type in their first two places, since the position
    // alone makes them unconditional.
    if (list == nullptr || index < 2) return true;
    return std::find(list->values.begin(), list->values.end(), VXIACF_ALL) != list->values.end() ||
           std::find(list->values.begin(), list->values.end(), attr.id) != list->values.end();
  }
};

// Builds one reply by walking the layout, so parameters come in layout order whatever the order of
// the request's list. valueOf is called just for wanted attributes. An id in the list that the
// layout lacks is passed over without an error.
template <typename ValueOf>
std::vector<P> render(Layout layout, const Selection& selection, ValueOf valueOf) {
  std::vector<P> out;
  auto specs = attributesOf(layout);
  for (size_t i = 0; i < specs.size(); ++i)
    if (selection.wants(specs[i], i)) out.push_back(valueOf(specs[i]));
  return out;
}

// Whole seconds, rounded down: 2500 ms ago gives 2. A time ahead of the clock, as after the clock
// was set back, gives 0 rather than a negative age.
int64_t secondsSince(int64_t ms) { return std::max<int64_t>(0, (QueueManager::clockMs() - ms) / 1000); }

// ---- Kinds of definition -------------------------------------------------------------------
struct KindInfo {
  // One row ties a kind of object to its layout, to the parameter that carries its name in
  // requests and replies, and to its four commands. The generic object handlers take what differs
  // between kinds from here, apart from a few extra steps for channels and listeners.
  ObjectKind kind;
  Layout layout;
  VXLONG nameId;
  VXLONG create, change, remove, inquire;
};
// Queues and the queue manager are not listed, because their values live in structures of their
// own and need their own handlers.
const KindInfo kKinds[] = {
    {ObjectKind::Channel, Layout::Channel, 3501, VXCMD_CREATE_CHANNEL, VXCMD_CHANGE_CHANNEL, VXCMD_DELETE_CHANNEL,
     VXCMD_INQUIRE_CHANNEL},
    {ObjectKind::Namelist, Layout::Namelist, 2010, VXCMD_CREATE_NAMELIST, VXCMD_CHANGE_NAMELIST,
     VXCMD_DELETE_NAMELIST, VXCMD_INQUIRE_NAMELIST},
    {ObjectKind::Process, Layout::Process, 2012, VXCMD_CREATE_PROCESS, VXCMD_CHANGE_PROCESS, VXCMD_DELETE_PROCESS,
     VXCMD_INQUIRE_PROCESS},
    {ObjectKind::Listener, Layout::Listener, 3554, VXCMD_CREATE_LISTENER, VXCMD_CHANGE_LISTENER,
     VXCMD_DELETE_LISTENER, VXCMD_INQUIRE_LISTENER},
    {ObjectKind::Service, Layout::Service, 2077, VXCMD_CREATE_SERVICE, VXCMD_CHANGE_SERVICE, VXCMD_DELETE_SERVICE,
     VXCMD_INQUIRE_SERVICE},
    {ObjectKind::AuthInfo, Layout::AuthInfo, 2045, VXCMD_CREATE_AUTH_INFO, VXCMD_CHANGE_AUTH_INFO,
     VXCMD_DELETE_AUTH_INFO, VXCMD_INQUIRE_AUTH_INFO},
};

// Null means that the command belongs to no row, and run then tries its switch. A command code may
// stand in one row only, as the first match wins.
const KindInfo* kindForCommand(VXLONG command) {
  for (const KindInfo& k : kKinds)
    if (command == k.create || command == k.change || command == k.remove || command == k.inquire) return &k;
  return nullptr;
}

// Parameters of create and change commands that steer the command, not the object.
bool isControlParameter(VXLONG id) { return id == VXIACF_FORCE || id == VXIACF_PURGE || id == 1013 || id == 1080; }

// The name, the alteration stamps and the name count are not read from the stored attributes but
// taken from the object or worked out. Anything else goes through fromSpec with the stored
// attributes.
P objectValue(const AdminObject& o, const KindInfo& k, const AttrSpec& attr) {
  if (attr.id == k.nameId) return P::string(attr.id, o.name.substr(0, attr.length), attr.length);
  if (attr.id == 2027) return P::string(attr.id, o.alterationDate, attr.length);
  if (attr.id == 2028) return P::string(attr.id, o.alterationTime, attr.length);
  // Derived from the stored names on each inquiry, so it cannot drift from the list: three names
  // in 2020 give 3, and a namelist without that attribute gives 0.
  if (attr.id == 19) {  // name count of a namelist
    auto names = o.attributes.find(2020);
    return P::integer(19, names == o.attributes.end() ? 0 : static_cast<VXLONG>(names->second.texts.size()));
  }
  return fromSpec(attr, o.attributes);
}

// Sets every attribute parameter of the request on the object; the reason of the
// first that does not fit, or 0.
template <typename Setter>
VXLONG applyParameters(const pcf::Message& req, Layout layout, std::initializer_list<VXLONG> skip, Setter set) {
  // Parameters before a failing one have already been set when this returns, so callers run it on
  // a copy or a probe and touch the real object only after it has returned 0.
  for (const P& p : req.parameters) {
    // Skipped ids are those the caller handles itself, such as the name and, for queues, the type.
    // Without this they would be treated as attributes to set.
    if (isControlParameter(p.id) || std::find(skip.begin(), skip.end(), p.id) != skip.end()) continue;
    const AttrSpec* attr = findAttribute(layout, p.id);
    // An attribute that the layout knows but that has no keyword is refused in the same way as an
    // unknown id, so it can be shown but not set.
    if (attr == nullptr || attr->keyword == nullptr) return VXRCCF_PARM_ID_ERROR;
    if (!set(*attr, p)) return VXRCCF_PARM_VALUE_ERROR;
  }
  return 0;
}

// A create with REPLACE of a definition that exists already changes that definition.
bool replaces(const pcf::Message& req) { return intParam(req, 1013).value_or(0) == 1; }

// Makes a change of the definitions durable, or undoes it and fails with 2102 (on a
// full disk, for example), so that what was answered is what a restart finds.
Outcome keep(AdminState& s, const DefinitionKey& changed, const std::function<void()>& undo) {
  // save is given just the key, so the caller must have put the new state into s, or taken the old
  // one out, before calling keep. undo runs before keep returns and may therefore capture the
  // caller's locals by reference.
  if (s.save(changed)) return {};
  undo();
  return Outcome::failed(VXRC_RESOURCE_PROBLEM);
}

// ---- Queue manager ----------------------------------------------------------------------------
Outcome inquireQMgr(AdminState& s, const pcf::Message& req) {
  Selection sel{req.find(VXIACF_Q_MGR_ATTRS)};
  Outcome o;
  o.replies.push_back(render(Layout::QMgr, sel, [&](const AttrSpec& a) { return qmgrValue(s.qmgr, a); }));
  return o;
}

Outcome changeQMgr(AdminState& s, const pcf::Message& req) {
  // All settings go to a copy, so a parameter refused halfway leaves the live attributes as they
  // were.
  QMgrAttributes copy = s.qmgr;
  VXLONG rc = applyParameters(req, Layout::QMgr, {2015}, [&](const AttrSpec& a, const P& p) {
    return setQMgrValue(copy, a, p);
  });
  if (rc != 0) return Outcome::failed(rc);
  QueueManager::stamp(copy.alterationDate, copy.alterationTime);
  // After the swap the copy holds the old attributes, which is what lets the same swap serve as
  // the undo.
  std::swap(s.qmgr, copy);
  return keep(s, DefinitionKey::qmgr(), [&] { std::swap(s.qmgr, copy); });
}

Outcome inquireQMgrStatus(AdminState& s, const pcf::Message& req) {
  Selection sel{req.find(VXIACF_Q_MGR_STATUS_ATTRS)};
  auto cmd = s.queues.find(s.qmgr.commandQueue);
  // The command queue counts as served while at least one handle has it open for input; a missing
  // queue counts as not served.
  bool serving = cmd != s.queues.end() && cmd->second.openInput > 0;
  Outcome o;
  o.replies.push_back(render(Layout::QMgrStatus, sel, [&](const AttrSpec& a) {
    switch (a.id) {
      case 2015: return P::string(a.id, s.qmgr.name, a.length);
      case 1233: return P::integer(a.id, serving ? 2 : 0);
      case 1230: return P::integer(a.id, static_cast<VXLONG>(s.connections.size()));
      case 3175: return P::string(a.id, s.runtime.startDate, a.length);
      case 3176: return P::string(a.id, s.runtime.startTime, a.length);
      // The count test comes first because operator[] would add an empty entry to the settings
      // during a mere inquiry.
      case 3074: return P::string(a.id, s.qmgr.logSettings.count("path") ? s.qmgr.logSettings["path"] : "", a.length);
      default: return fromSpec(a, {});
    }
  }));
  return o;
}

// ---- Queues -----------------------------------------------------------------------------------
// The cluster a queue is advertised in; empty for none. Model queues are never advertised.
std::string clusterOf(const Queue& q) {
  // Model queues yield an empty name even if the attribute is set, and callers take an empty
  // result as not advertised.
  auto it = q.extra.find(2029);
  if (q.type == VXQT_MODEL || it == q.extra.end()) return "";
  return it->second.trimmed();
}

// Shows a queue from the cluster's side: its type is always VXQT_CLUSTER, its real type moves to
// attribute 59, and the queue manager's name and identifier say where it lives. Attributes without
// a cluster meaning fall back to queueValue.
P clusterQueueValue(const AdminState& s, const Queue& q, const std::string& cluster, const AttrSpec& a) {
  // The cluster learned of the queue when it was last defined or altered.
  const std::string& date = q.alterationDate.empty() ? q.creationDate : q.alterationDate;
  // The time must follow the same test as the date, on alterationDate, or a reply could pair the
  // date of one event with the time of another.
  const std::string& time = q.alterationDate.empty() ? q.creationTime : q.alterationTime;
  switch (a.id) {
    case 20: return P::integer(a.id, VXQT_CLUSTER);
    case 2029: return P::string(a.id, cluster, a.length);
    case 2031: return P::string(a.id, s.qmgr.name, a.length);
    case 2032: return P::string(a.id, s.qmgr.identifier, a.length);
    case 59:
      // Model queues never get here, as clusterOf gives no cluster for them, so whatever is
      // neither alias nor remote is reported as local.
      return P::integer(a.id, q.type == VXQT_ALIAS ? VXCQT_ALIAS_Q : q.type == VXQT_REMOTE ? VXCQT_REMOTE_Q : VXCQT_LOCAL_Q);
    case 2037: return P::string(a.id, date, a.length);
    case 2038: return P::string(a.id, time, a.length);
    default: return queueValue(q, a);
  }
}

Outcome inquireQueues(AdminState& s, const pcf::Message& req) {
  auto name = stringParam(req, 2016);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  VXLONG type = intParam(req, 20).value_or(VXQT_ALL);
  Selection sel{req.find(VXIACF_Q_ATTRS)};
  Outcome o;
  // Plain references, not structured bindings: the lambdas below capture them,
  // which clang 14 refuses for bindings.
  for (const auto& entry : s.queues) {
    const std::string& qname = entry.first;
    const Queue& q = entry.second;
    // Asking for VXQT_CLUSTER matches no queue created here, since create accepts only the local,
    // model, alias and remote types. Such a request gets its answers from the second loop.
    if (!nameMatches(*name, qname) || (type != VXQT_ALL && type != q.type)) continue;
    o.replies.push_back(render(queueLayout(q.type), sel, [&](const AttrSpec& a) { return queueValue(q, a); }));
  }
  // With cluster information asked for, every queue this queue manager advertises in
  // a cluster is answered once more as the cluster shows it.
  if (intParam(req, VXIACF_CLUSTER_INFO) && (type == VXQT_ALL || type == VXQT_CLUSTER))
    for (const auto& entry : s.queues) {
      const std::string& qname = entry.first;
      const Queue& q = entry.second;
      std::string cluster = clusterOf(q);
      if (cluster.empty() || !nameMatches(*name, qname)) continue;
      o.replies.push_back(
          render(Layout::QCluster, sel, [&](const AttrSpec& a) { return clusterQueueValue(s, q, cluster, a); }));
    }
  return o;
}

// Reads and restarts the counters in one step. Each matching local queue reports the figures since
// its last reset, and a pattern that matches none still succeeds with an empty reply, because this
// command is not an inquiry.
Outcome resetQueueStatistics(AdminState& s, const pcf::Message& req) {
  auto name = stringParam(req, 2016);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  Outcome o;
  for (auto& [qname, q] : s.queues) {
    if (!nameMatches(*name, qname) || q.type != VXQT_LOCAL) continue;
    // The reply has to be built before the counters below are cleared, as it carries the values of
    // the interval that ends now.
    o.replies.push_back({P::string(2016, qname, 48), P::integer(35, static_cast<VXLONG>(secondsSince(q.statisticsResetMs))),
                         P::integer(36, q.highDepth), P::integer(37, static_cast<VXLONG>(q.enqueued)),
                         P::integer(38, static_cast<VXLONG>(q.dequeued))});
    // The high mark restarts at the present depth, not at 0, because the messages still there
    // belong to the new interval too. With a peak of 10 and 3 messages left, the reply says 10 and
    // the next interval starts at 3.
    q.highDepth = static_cast<int>(q.messages.size());
    q.enqueued = q.dequeued = 0;
    q.statisticsResetMs = QueueManager::clockMs();
  }
  return o;
}

// Create and change share one path: settle which of the two it is, check the parameters on a
// probe, apply them to the target, then save. Nothing in s is altered before the checks have
// passed.
Outcome createOrChangeQueue(AdminState& s, const pcf::Message& req, bool create) {
  auto name = stringParam(req, 2016);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  if (!isValidName(*name)) return Outcome::failed(VXRCCF_PARM_VALUE_ERROR);
  auto it = s.queues.find(*name);
  // From here on a replacing create is a plain change. Attributes the request leaves out keep
  // their present values, and a type other than the existing one is refused below.
  if (create && it != s.queues.end() && replaces(req)) create = false;
  auto type = intParam(req, 20);
  Queue q;
  if (create) {
    if (it != s.queues.end()) return Outcome::failed(VXRCCF_OBJECT_ALREADY_EXISTS);
    q.type = type.value_or(VXQT_LOCAL);
    // The type must be settled before any attribute is looked at, because queueLayout picks the
    // permitted attributes by it.
    if (q.type != VXQT_LOCAL && q.type != VXQT_MODEL && q.type != VXQT_ALIAS && q.type != VXQT_REMOTE)
      return Outcome::failed(VXRCCF_PARM_VALUE_ERROR);
    q.name = *name;
    if (q.type == VXQT_MODEL) q.definitionType = VXQDT_TEMPORARY_DYNAMIC;
    QueueManager::stamp(q.creationDate, q.creationTime);
    q.statisticsResetMs = QueueManager::clockMs();
  } else {
    if (it == s.queues.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
    // The type is fixed for the life of a queue. A change may name it, but only as it is.
    if (type && *type != it->second.type) return Outcome::failed(VXRC_OBJECT_TYPE_ERROR);
  }
  // For a create this is the local q, which enters the map only at the end; for a change it is the
  // live queue itself.
  Queue& target = create ? q : it->second;
  // Validate on a definition-only copy first so that a refused change leaves nothing half done.
  Queue probe;
  // The probe needs nothing but the type, because only the verdict of setQueueValue is wanted and
  // its values are thrown away.
  probe.type = target.type;
  VXLONG rc = applyParameters(req, queueLayout(target.type), {2016, 20},
                              [&](const AttrSpec& a, const P& p) { return setQueueValue(probe, a, p); });
  if (rc != 0) return Outcome::failed(rc);
  // The definition as it was (without the messages, which the change does not touch).
  std::list<Message> messages;
  // Taking the list out first keeps the copy below from duplicating every message on the queue. It
  // must be swapped back straight after, or the queue would lose its messages.
  messages.swap(target.messages);
  Queue before = target;
  messages.swap(target.messages);
  // The result is not looked at, as the probe has already taken the same parameters.
  applyParameters(req, queueLayout(target.type), {2016, 20},
                  [&](const AttrSpec& a, const P& p) { return setQueueValue(target, a, p); });
  QueueManager::stamp(target.alterationDate, target.alterationTime);
  if (create) {
    // target still refers to q, which is moved from here, so the undo of a create goes by name and
    // does not use target.
    s.queues.emplace(*name, std::move(q));
    return keep(s, DefinitionKey::queue(*name), [&] { s.queues.erase(*name); });
  }
  return keep(s, DefinitionKey::queue(*name), [&] {
    // The saved definition has an empty message list. The live messages are moved into it first,
    // since the assignment below would otherwise wipe them.
    before.messages.swap(target.messages);
    target = std::move(before);
  });
}

// Takes one exact name, not a pattern. Open handles are checked before messages, so a purge does
// not override VXRC_OBJECT_IN_USE.
Outcome deleteQueue(AdminState& s, const pcf::Message& req) {
  auto name = stringParam(req, 2016);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  auto it = s.queues.find(*name);
  if (it == s.queues.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
  if (auto type = intParam(req, 20); type && *type != it->second.type) return Outcome::failed(VXRC_OBJECT_TYPE_ERROR);
  Queue& q = it->second;
  if (q.openInput + q.openOutput + q.openBrowse + q.openInquire > 0) return Outcome::failed(VXRC_OBJECT_IN_USE);
  // A queue that holds messages goes only with the purge parameter set to 1; an absent parameter
  // reads as 0 and refuses.
  if (!q.messages.empty() && intParam(req, VXIACF_PURGE).value_or(0) != 1) return Outcome::failed(VXRC_Q_NOT_EMPTY);
  // The map node is taken out whole, so the undo can put back the same queue with its messages,
  // and nothing is copied.
  auto removed = s.queues.extract(it);
  return keep(s, DefinitionKey::queue(*name), [&] { s.queues.insert(std::move(removed)); });
}

// Answers in one of two shapes: one reply for each matching local queue, or, when handles are
// asked for, one for each open handle on such a queue. A queue that nobody has open gives no
// handle reply.
Outcome inquireQueueStatus(AdminState& s, const pcf::Message& req) {
  auto name = stringParam(req, 2016);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  bool handles = intParam(req, VXIACF_Q_STATUS_TYPE).value_or(VXIACF_Q_STATUS) == VXIACF_Q_HANDLE;
  Selection sel{req.find(VXIACF_Q_STATUS_ATTRS)};
  Outcome o;
  for (const auto& entry : s.queues) {  // references the lambdas can capture, as above
    const std::string& qname = entry.first;
    const Queue& q = entry.second;
    if (!nameMatches(*name, qname) || q.type != VXQT_LOCAL) continue;
    if (!handles) {
      VXLONG uncommitted = 0;
      // A message counts once even when both its put and its get belong to a unit of work, because
      // the condition adds 0 or 1.
      for (const Message& m : q.messages) uncommitted += m.putUnitOf != 0 || m.gotUnitOf != 0;
      o.replies.push_back(render(Layout::QueueStatus, sel, [&](const AttrSpec& a) {
        switch (a.id) {
          case 2016: return P::string(a.id, qname, a.length);
          case 3: return P::integer(a.id, static_cast<VXLONG>(q.messages.size()));
          case 17: return P::integer(a.id, q.openInput);
          case 18: return P::integer(a.id, q.openOutput);
          case 1027: return P::integer(a.id, uncommitted);
          case 1226: return P::integerList(a.id, {0, 0});
          case 3128: return P::string(a.id, q.lastPutDate, a.length);
          case 3129: return P::string(a.id, q.lastPutTime, a.length);
          case 3130: return P::string(a.id, q.lastGetDate, a.length);
          case 3131: return P::string(a.id, q.lastGetTime, a.length);
          default: return fromSpec(a, {});
        }
      }));
      continue;
    }
    for (const ConnectionReport& c : s.connections)
      for (const HandleReport& h : c.handles) {
        if (h.object != qname) continue;
        o.replies.push_back(render(Layout::HandleStatus, sel, [&](const AttrSpec& a) {
          switch (a.id) {
            case 2016: return P::string(a.id, qname, a.length);
            case 3058: return P::string(a.id, c.info.application, a.length);
            // Exclusive input is tested first, so a handle with that option reports 2 whatever the
            // other low bits hold; other input options give 1.
            case 1098: return P::integer(a.id, (h.options & VXOO_INPUT_EXCLUSIVE) ? 2 : (h.options & 7) ? 1 : 0);
            case 1099: return P::integer(a.id, (h.options & VXOO_OUTPUT) ? 1 : 0);
            case 1102: return P::integer(a.id, (h.options & VXOO_BROWSE) ? 1 : 0);
            case 1101: return P::integer(a.id, (h.options & VXOO_INQUIRE) ? 1 : 0);
            case 1100: return P::integer(a.id, (h.options & VXOO_SET) ? 1 : 0);
            case 3025: return P::string(a.id, c.info.user, a.length);
            case 1024: return P::integer(a.id, c.info.pid);
            case 1028: return P::integer(a.id, 1);
            default: return fromSpec(a, {});
          }
        }));
      }
  }
  return o;
}

// ---- Connections --------------------------------------------------------------------------------
std::string connectionId(const std::string& qmgr, int32_t connection) {
  // Sixteen hex digits and the terminating null. Connection 26 becomes 000000000000001A, and the
  // cast to unsigned turns a negative number into its 32-bit pattern.
  char tail[17];
  std::snprintf(tail, sizeof tail, "%016X", static_cast<unsigned>(connection));
  std::string id = "VXCONN  " + std::string(tail);
  (void)qmgr;
  return id;  // 24 bytes
}

Outcome inquireConnections(AdminState& s, const pcf::Message& req) {
  const P* specific = req.find(VXBACF_CONNECTION_ID);
  bool handles = intParam(req, VXIACF_CONN_INFO_TYPE).value_or(VXIACF_CONN_INFO_CONN) == VXIACF_CONN_INFO_HANDLE;
  Selection sel{req.find(VXIACF_CONNECTION_ATTRS)};
  Outcome o;
  for (const ConnectionReport& c : s.connections) {
    std::string id = connectionId(s.qmgr.name, c.connection);
    // Only the first 24 characters are compared, the length that connectionId produces, so
    // anything after them in the request is ignored.
    if (specific != nullptr && specific->text.substr(0, 24) != id) continue;
    P idParam = P::bytes(VXBACF_CONNECTION_ID, id);
    if (!handles) {
      std::vector<P> reply{idParam};
      // Everything is rendered first and filtered afterwards. Here the connection id is the part
      // that is always sent, so the usual exemption of the first two attributes must not apply:
      // passing index 2 to wants makes each one depend on the request's list.
      for (P& p : render(Layout::Connection, Selection{nullptr}, [&](const AttrSpec& a) {
             switch (a.id) {
               case 3058: return P::string(a.id, c.info.application, a.length);
               case 3506: return P::string(a.id, c.info.binding == "client" ? "127.0.0.1" : "", a.length);
               case 1024: return P::integer(a.id, c.info.pid);
               case 3025: return P::string(a.id, c.info.user, a.length);
               case 1128: return P::integer(a.id, c.uncommitted > 0 ? 1 : 0);
               default: return fromSpec(a, {});
             }
           }))
        if (sel.wants(*findAttribute(Layout::Connection, p.id), 2)) reply.push_back(std::move(p));
      o.replies.push_back(std::move(reply));
      continue;
    }
    // A connection without open handles adds no reply. If none of the chosen connections has any,
    // executeCommand reports the empty result as an unknown object.
    for (const HandleReport& h : c.handles) {
      std::vector<P> reply{idParam};
      for (P& p : render(Layout::ConnectionHandle, Selection{nullptr}, [&](const AttrSpec& a) {
             switch (a.id) {
               case 3046: return P::string(a.id, h.object, a.length);
               case 1016: return P::integer(a.id, h.object == s.qmgr.name ? VXOT_Q_MGR : VXOT_Q);
               case 1022: return P::integer(a.id, h.options);
               case 1028: return P::integer(a.id, 1);
               default: return fromSpec(a, {});
             }
           }))
        reply.push_back(std::move(p));
      o.replies.push_back(std::move(reply));
    }
  }
  return o;
}

// ---- Channels ---------------------------------------------------------------------------------
VXLONG channelType(const AdminObject& c) {
  auto it = c.attributes.find(1511);
  // 0 stands for a channel without a stored type, and for the empty object that
  // inquireChannelStatus uses when there is no definition.
  return it == c.attributes.end() ? 0 : it->second.value;
}

std::string attributeText(const AdminObject& o, VXLONG id) {
  auto it = o.attributes.find(id);
  return it == o.attributes.end() ? "" : it->second.trimmed();
}

// The status a channel shows as a whole: running while any instance runs, else that of
// its first instance, inactive without one.
VXLONG channelStatus(const RuntimeState& runtime, const std::string& name) {
  auto it = runtime.channels.find(name);
  if (it == runtime.channels.end() || it->second.empty()) return VXCHS_INACTIVE;
  // All instances are searched before falling back to the first. With a stopped first instance and
  // a running second one the channel shows as running.
  for (const auto& [connection, instance] : it->second)
    if (instance.status == VXCHS_RUNNING) return VXCHS_RUNNING;
  return it->second.begin()->second.status;
}

bool anyInstanceRunning(const RuntimeState& runtime, const std::string& name) {
  // Exact despite going through the summary, since channelStatus gives VXCHS_RUNNING just when
  // some instance has it.
  return channelStatus(runtime, name) == VXCHS_RUNNING;
}

// Works out the known cluster queue managers from the channel definitions: a cluster receiver
// stands for this queue manager, a cluster sender for the partner it leads to. Both filters
// default to a match on everything.
Outcome inquireClusterQMgrs(AdminState& s, const pcf::Message& req) {
  std::string channel = stringParam(req, 3501).value_or("*");
  std::string clusqmgr = stringParam(req, 2031).value_or("*");
  Selection sel{req.find(VXIACF_CLUSTER_Q_MGR_ATTRS)};
  Outcome o;
  for (const auto& entry : s.definitions.objects[ObjectKind::Channel]) {
    const auto& name = entry.first;
    const auto& c = entry.second;
    VXLONG type = channelType(c);
    std::string cluster = attributeText(c, 2029);
    if ((type != VXCHT_CLUSRCVR && type != VXCHT_CLUSSDR) || cluster.empty() || !nameMatches(channel, name)) continue;
    std::string target = type == VXCHT_CLUSRCVR ? s.qmgr.name : attributeText(c, 2015);
    // A sender that names no queue manager is listed under its channel name, so the reply and the
    // name filter below always have something to work with.
    if (target.empty()) target = name;
    if (!nameMatches(clusqmgr, target)) continue;
    o.replies.push_back(render(Layout::ClusterQMgr, sel, [&](const AttrSpec& a) {
      switch (a.id) {
        case 3501: return P::string(a.id, name, a.length);
        case 1511: return P::integer(a.id, type);
        case 2031: return P::string(a.id, target, a.length);
        case 2032: return P::string(a.id, type == VXCHT_CLUSRCVR ? s.qmgr.identifier : "", a.length);
        case 1085: return P::integer(a.id, 0);
        case 1084: return P::integer(a.id, type == VXCHT_CLUSRCVR ? 3 : 1);
        case 2037: return P::string(a.id, c.creationDate, a.length);
        case 2038: return P::string(a.id, c.creationTime, a.length);
        case 1527: return P::integer(a.id, channelStatus(s.runtime, name));
        default: return fromSpec(a, c.attributes);
      }
    }));
  }
  return o;
}

Outcome inquireChannelStatus(AdminState& s, const pcf::Message& req) {
  auto name = stringParam(req, 3501);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  Selection sel{req.find(VXIACH_CHANNEL_INSTANCE_ATTRS)};
  Outcome o;
  auto& channels = s.definitions.objects[ObjectKind::Channel];
  for (const auto& channel : s.runtime.channels) {
    const auto& cname = channel.first;
    const auto& instances = channel.second;
    if (!nameMatches(*name, cname)) continue;
    auto def = channels.find(cname);
    // Stands in when a status entry has no definition, so that the lookups below find no
    // attributes instead of using an end iterator.
    AdminObject none;
    const AdminObject& c = def == channels.end() ? none : def->second;
    // One reply per instance, each with its own connection name and counters.
    for (const auto& entry : instances) {
      const auto& connection = entry.first;
      const auto& instance = entry.second;
      o.replies.push_back(render(Layout::ChannelStatus, sel, [&](const AttrSpec& a) {
        // Values are looked for in a fixed order: first those recorded on the instance, then the
        // connection the instance is filed under, then the fields and the definition in the
        // switch. What an instance reports itself therefore wins over what was configured.
        auto v = instance.values.find(a.id);
        if (v != instance.values.end()) return fromSpec(a, instance.values);
        if (a.id == 3506 && !connection.empty()) return P::string(a.id, connection, a.length);
        switch (a.id) {
          case 3501: return P::string(a.id, cname, a.length);
          case 1511: return P::integer(a.id, channelType(c));
          case 1527: return P::integer(a.id, instance.status);
          case 1542: return P::integer(a.id, instance.status == VXCHS_RUNNING ? 3 : 0);
          case 3529: return P::string(a.id, instance.startDate, a.length);
          case 3528: return P::string(a.id, instance.startTime, a.length);
          // The connection name gets here only for an instance filed under the empty key, as
          // startStopChannel creates it. These ids are looked up in the channel layout because the
          // value comes from the definition, and they must exist there, since the result is
          // dereferenced unchecked.
          case 3506: case 3505: case 1502: case 1563: case 3527: return fromSpec(*findAttribute(Layout::Channel, a.id), c.attributes);
          case 3530: return P::string(a.id, "avxzxma0 " + std::to_string(getpid()), a.length);
          case 2017: return P::string(a.id, attributeText(c, 2015), a.length);
          case 1575: case 1576: case 1611: case 1612: case 1606: case 1605: case 1607: case 1604:
            return P::integerList(a.id, {0, 0});
          default: return fromSpec(a, {});
        }
      }));
    }
  }
  // Set here so that the caller hears that there is no status; otherwise executeCommand would
  // answer with VXRC_UNKNOWN_OBJECT_NAME.
  if (o.replies.empty()) return Outcome::failed(VXRCCF_CHL_STATUS_NOT_FOUND);
  return o;
}

Outcome startStopChannel(AdminState& s, const pcf::Message& req, bool start) {
  auto name = stringParam(req, 3501);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  auto& channels = s.definitions.objects[ObjectKind::Channel];
  // Ensures that the definition exists, which the second lookup below relies on when it
  // dereferences the result.
  if (channels.find(*name) == channels.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
  if (start) {
    // A link starts and then runs or retries on its own; other channels run at once.
    const bool link = s.runtime.links && isLinkChannel(channels.find(*name)->second);
    const VXLONG status = link ? VXCHS_STARTING : VXCHS_RUNNING;
    // A start by command uses the instance with the empty connection name, and creates it if it is
    // not there yet.
    ChannelInstance& i = s.runtime.channels[*name][""];
    // Starting a running link succeeds without effect: its start time stays and links is not
    // called again.
    if (link && i.status == VXCHS_RUNNING) return {};
    // Logged before the assignment, while the instance still holds the old status.
    logChannelTransition(s.errorLog, *name, "", i.status, status);
    i.status = status;
    QueueManager::stamp(i.startDate, i.startTime);
    // Called last, so that a status the link sets from within the call is not overwritten by the
    // lines above.
    if (link) s.runtime.links(*name, true);
    return {};
  }
  if (s.runtime.links) s.runtime.links(*name, false);
  // Stopping a channel stops every instance of it.
  auto it = s.runtime.channels.find(*name);
  bool anyLeft = false;
  if (it != s.runtime.channels.end())
    for (auto& [connection, instance] : it->second)
      if (instance.status != VXCHS_STOPPED) {
        logChannelTransition(s.errorLog, *name, connection, instance.status, VXCHS_STOPPED);
        instance.status = VXCHS_STOPPED, anyLeft = true;
      }
  // The flag is set when an instance was changed. With one running and one stopped instance the
  // first stop changes one and succeeds; a second stop finds nothing to change and fails.
  if (!anyLeft) return Outcome::failed(VXRCCF_CHL_STATUS_NOT_FOUND);
  return {};
}

// ---- Listeners ---------------------------------------------------------------------------------
Outcome inquireListenerStatus(AdminState& s, const pcf::Message& req) {
  std::string name = stringParam(req, 3554).value_or("*");
  Selection sel{req.find(VXIACF_LISTENER_STATUS_ATTRS)};
  auto& listeners = s.definitions.objects[ObjectKind::Listener];
  Outcome o;
  for (const auto& entry : s.runtime.listeners) {
    const auto& lname = entry.first;
    const auto& state = entry.second;
    auto def = listeners.find(lname);
    // A listener state without a definition is passed over, because the default case below reads
    // the definition's attributes.
    if (!nameMatches(name, lname) || def == listeners.end()) continue;
    o.replies.push_back(render(Layout::ListenerStatus, sel, [&](const AttrSpec& a) {
      switch (a.id) {
        case 3554: return P::string(a.id, lname, a.length);
        case 1599: return P::integer(a.id, state.status);
        case 1024: return P::integer(a.id, state.pid);
        case 3556: return P::string(a.id, state.startDate, a.length);
        case 3557: return P::string(a.id, state.startTime, a.length);
        default: return fromSpec(a, def->second.attributes);
      }
    }));
  }
  return o;
}

// Only records the state; the process id shown is that of this process. Stopping a listener that
// was never started still creates an entry, with status 0, which inquireListenerStatus then
// reports.
Outcome startStopListener(AdminState& s, const pcf::Message& req, bool start) {
  auto name = stringParam(req, 3554);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  auto& listeners = s.definitions.objects[ObjectKind::Listener];
  if (listeners.find(*name) == listeners.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
  ListenerState& l = s.runtime.listeners[*name];
  l.status = start ? 2 : 0;
  l.pid = start ? static_cast<int32_t>(getpid()) : 0;
  // Stamped on a start only, so a stopped listener goes on showing when it was last started.
  if (start) QueueManager::stamp(l.startDate, l.startTime);
  return {};
}

// ---- Other definitions ------------------------------------------------------------------------
Outcome inquireObjects(AdminState& s, const pcf::Message& req, const KindInfo& k) {
  std::string name = stringParam(req, k.nameId).value_or("*");
  // The type filter exists for channels alone. For other kinds it stays VXCHT_ALL, which switches
  // off the test in the loop.
  VXLONG wantedType = k.kind == ObjectKind::Channel ? intParam(req, 1511).value_or(VXCHT_ALL) : VXCHT_ALL;
  static const VXLONG kAttrLists[] = {VXIACF_CHANNEL_ATTRS, VXIACF_NAMELIST_ATTRS, VXIACF_PROCESS_ATTRS,
                                      VXIACF_LISTENER_ATTRS, 1085 /* service */, 1084 /* authinfo */};
  // The array is indexed by the numeric value of the kind, so its entries must follow the order of
  // ObjectKind, and a new kind needs its entry here as well as in kKinds.
  Selection sel{req.find(kAttrLists[static_cast<int>(k.kind)])};
  Outcome o;
  for (const auto& entry : s.definitions.objects[k.kind]) {
    const auto& oname = entry.first;
    const auto& object = entry.second;
    if (!nameMatches(name, oname)) continue;
    if (wantedType != VXCHT_ALL && channelType(object) != wantedType) continue;
    o.replies.push_back(render(k.layout, sel, [&](const AttrSpec& a) { return objectValue(object, k, a); }));
  }
  return o;
}

Outcome createOrChangeObject(AdminState& s, const pcf::Message& req, const KindInfo& k, bool create) {
  auto name = stringParam(req, k.nameId);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  // The longest name differs by kind and comes from the layout's spec for the name. An empty name
  // is refused here too.
  if (name->empty() || name->size() > findAttribute(k.layout, k.nameId)->length || !isValidName(*name))
    return Outcome::failed(VXRCCF_PARM_VALUE_ERROR);
  auto& objects = s.definitions.objects[k.kind];
  auto it = objects.find(*name);
  if (create && it != objects.end() && replaces(req)) create = false;
  if (create && it != objects.end()) return Outcome::failed(VXRCCF_OBJECT_ALREADY_EXISTS);
  if (!create && it == objects.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
  // Always works on a separate object, so a refused parameter leaves the stored definition as it
  // was. For a change it starts from the present attributes, and those not mentioned survive.
  AdminObject o = create ? AdminObject{} : it->second;
  if (k.kind == ObjectKind::Channel) {
    auto type = intParam(req, 1511);
    // A new channel must state its type, within the known range and not the VXCHT_ALL used for
    // filtering. A later change may repeat the type but not alter it.
    if (create && (!type || *type < VXCHT_SENDER || *type > VXCHT_CLUSSDR || *type == VXCHT_ALL))
      return Outcome::failed(VXRCCF_PARM_VALUE_ERROR);
    if (!create && type && *type != channelType(o)) return Outcome::failed(VXRC_OBJECT_TYPE_ERROR);
  }
  VXLONG rc = applyParameters(req, k.layout, {k.nameId}, [&](const AttrSpec& a, const P& p) {
    return setStoredValue(o.attributes, a, p);
  });
  if (rc != 0) return Outcome::failed(rc);
  o.name = *name;
  if (create) QueueManager::stamp(o.creationDate, o.creationTime);
  QueueManager::stamp(o.alterationDate, o.alterationTime);
  std::optional<AdminObject> before;
  // Holds the old definition for the undo. When it is empty the object is new, and undoing means
  // erasing it.
  if (!create) before = std::move(it->second);
  objects[*name] = std::move(o);
  return keep(s, DefinitionKey::object(k.kind, *name), [&] {
    if (before) objects[*name] = std::move(*before);
    else objects.erase(*name);
  });
}

Outcome deleteObject(AdminState& s, const pcf::Message& req, const KindInfo& k) {
  auto name = stringParam(req, k.nameId);
  if (!name) return Outcome::failed(VXRCCF_PARM_MISSING);
  auto& objects = s.definitions.objects[k.kind];
  auto it = objects.find(*name);
  if (it == objects.end()) return Outcome::failed(VXRC_UNKNOWN_OBJECT_NAME);
  // A channel must be stopped before it can be deleted; any one running instance is enough to
  // refuse.
  if (k.kind == ObjectKind::Channel && anyInstanceRunning(s.runtime, *name)) return Outcome::failed(VXRC_OBJECT_IN_USE);
  auto removed = objects.extract(it);
  Outcome o = keep(s, DefinitionKey::object(k.kind, *name), [&] { objects.insert(std::move(removed)); });
  // Runtime state is cleared only after the deletion has been saved. A failed save then has just
  // the definition to put back, and the channel's link and status are untouched.
  if (o.reason != 0) return o;
  if (k.kind == ObjectKind::Channel) {
    // The link is told to stop before the channel's status entries are erased.
    if (s.runtime.links) s.runtime.links(*name, false);
    s.runtime.channels.erase(*name);
    s.runtime.channelKeyFiles.erase(*name);
  }
  if (k.kind == ObjectKind::Listener) s.runtime.listeners.erase(*name);
  return o;
}

// Expects a request that executeCommand has already checked for type and right, and checks neither
// again.
Outcome run(AdminState& s, const pcf::Message& req) {
  const VXLONG c = req.header.Command;
  if (const KindInfo* k = kindForCommand(c)) {
    if (c == k->inquire) return inquireObjects(s, req, *k);
    if (c == k->remove) return deleteObject(s, req, *k);
    // What is left of the row's four commands is create or change, and the last argument tells
    // them apart.
    return createOrChangeObject(s, req, *k, c == k->create);
  }
  switch (c) {
    case VXCMD_INQUIRE_Q_MGR: return inquireQMgr(s, req);
    case VXCMD_CHANGE_Q_MGR: return changeQMgr(s, req);
    case VXCMD_INQUIRE_Q_MGR_STATUS: return inquireQMgrStatus(s, req);
    case VXCMD_INQUIRE_Q: return inquireQueues(s, req);
    case VXCMD_RESET_Q_STATS: return resetQueueStatistics(s, req);
    case VXCMD_CREATE_Q: return createOrChangeQueue(s, req, true);
    case VXCMD_CHANGE_Q: return createOrChangeQueue(s, req, false);
    case VXCMD_DELETE_Q: return deleteQueue(s, req);
    case VXCMD_INQUIRE_Q_STATUS: return inquireQueueStatus(s, req);
    case VXCMD_INQUIRE_CONNECTION: return inquireConnections(s, req);
    case VXCMD_INQUIRE_CLUSTER_Q_MGR: return inquireClusterQMgrs(s, req);
    case VXCMD_INQUIRE_CHANNEL_STATUS: return inquireChannelStatus(s, req);
    case VXCMD_START_CHANNEL: return startStopChannel(s, req, true);
    case VXCMD_STOP_CHANNEL: return startStopChannel(s, req, false);
    case VXCMD_INQUIRE_LISTENER_STATUS: return inquireListenerStatus(s, req);
    case VXCMD_START_LISTENER: return startStopListener(s, req, true);
    case VXCMD_STOP_LISTENER: return startStopListener(s, req, false);
    default: return Outcome::failed(VXRCCF_CFH_COMMAND_ERROR);
  }
}

}  // namespace

// Decides two things in executeCommand: which right a command needs, and whether an empty result
// is an error. A new inquiry left out here would demand the right to change and would answer a
// name without a match with an empty success.
bool isInquiry(VXLONG c) {
  switch (c) {
    case VXCMD_INQUIRE_Q_MGR: case VXCMD_INQUIRE_PROCESS: case VXCMD_INQUIRE_Q: case VXCMD_INQUIRE_CHANNEL:
    case VXCMD_INQUIRE_NAMELIST: case VXCMD_INQUIRE_Q_STATUS: case VXCMD_INQUIRE_CHANNEL_STATUS:
    case VXCMD_INQUIRE_CLUSTER_Q_MGR: case VXCMD_INQUIRE_AUTH_INFO: case VXCMD_INQUIRE_CONNECTION:
    case VXCMD_INQUIRE_LISTENER: case VXCMD_INQUIRE_LISTENER_STATUS: case VXCMD_INQUIRE_SERVICE:
    case VXCMD_INQUIRE_Q_MGR_STATUS:
      return true;
    default:
      return false;
  }
}

// A failure is always one message without parameters; the reason in the header is all the caller
// learns.
pcf::Message errorReply(VXLONG command, VXLONG reason) {
  pcf::Message m;
  m.header = pcf::header(VXCFT_RESPONSE, command);
  m.header.CompCode = VXCC_FAILED;
  m.header.Reason = reason;
  return m;
}

std::vector<pcf::Message> executeCommand(QueueManager& qm, const pcf::Message& request, const std::string& user,
                                         Durability durability) {
  const VXLONG command = request.header.Command;
  if (request.header.Type != VXCFT_COMMAND) return {errorReply(command, VXRCCF_CFH_TYPE_ERROR)};
  // Reading needs the right to display, everything else the right to change.
  if (!qm.authorizedFor(user, isInquiry(command) ? "dsp" : "chg")) return {errorReply(command, VXRC_NOT_AUTHORIZED)};
  if (command == VXCMD_ESCAPE) return runEscape(qm, request, user);
  Outcome o = qm.administer([&](AdminState& s) { return run(s, request); }, durability);
  // Has to come before the empty reply is added below, which would hide that an inquiry found
  // nothing.
  if (o.reason == 0 && o.replies.empty() && isInquiry(command)) o.reason = VXRC_UNKNOWN_OBJECT_NAME;
  if (o.reason != 0) return {errorReply(command, o.reason)};
  if (o.replies.empty()) o.replies.emplace_back();  // a change answers with one empty reply
  std::vector<pcf::Message> out;
  for (size_t i = 0; i < o.replies.size(); ++i) {
    pcf::Message m;
    m.header = pcf::header(VXCFT_RESPONSE, command);
    m.header.MsgSeqNumber = static_cast<VXLONG>(i + 1);
    // The receiver knows from this where the set ends. Three replies are numbered 1, 2 and 3, the
    // first two with VXCFC_NOT_LAST and the third with VXCFC_LAST.
    m.header.Control = i + 1 == o.replies.size() ? VXCFC_LAST : VXCFC_NOT_LAST;
    m.parameters = std::move(o.replies[i]);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vx::qm
