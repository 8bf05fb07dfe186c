// ZBN_Node_Watch: one thread of the process that looks after its monitoring
// nodes once a clock second, whether messages pass or not. A node whose
// segment was removed or replaced follows the broker's current one (so that
// an idle group lets go of the old segment, which then goes), and a node that
// could not settle at its start settles. A node that went while the
// statistics area's lock was not had leaves its deleted mark here: it is
// written once the lock is had, unless the same node is placed again in this
// process first or its segment is no longer the broker's. The thread runs
// while there is something to look after; the process's end (or the
// library's unload) stops it.
#pragma once

#include <memory>

namespace zbn {

class ZBN_Broker;
class ZBN_Monitoring_Node;
class ZBN_Node;
class ZBN_Resource_ID;

class ZBN_Node_Watch {
 public:
  // The node is looked at (followSegment) once a clock second from now on.
  static void add(ZBN_Monitoring_Node* node);
  // Returns once no look at the node is in progress; it is not looked at again.
  static void remove(ZBN_Monitoring_Node* node);
  // Takes the tree whose node's deleted mark could not be written for want of
  // the statistics area's lock; the ids name the node.
  static void keepDeletedMark(std::unique_ptr<ZBN_Broker> broker, ZBN_Node* node, const ZBN_Resource_ID& brokerId,
                              const ZBN_Resource_ID& group, const ZBN_Resource_ID& flow,
                              const ZBN_Resource_ID& label);
  // Drops the kept marks of this node (it is placed again): a mark written
  // later would hide the new one. Returns once none is being written.
  static void dropDeletedMarks(const ZBN_Resource_ID& brokerId, const ZBN_Resource_ID& group,
                               const ZBN_Resource_ID& flow, const ZBN_Resource_ID& label);
  // The marks kept now (for tests).
  static int keptMarks();
};

}  // namespace zbn
