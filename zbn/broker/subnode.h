// ZBN_Subnode: one subnode of the agent, the framework's node for one
// monitored broker. Its name is the broker part (the broker's alias or name,
// blanks as "_", cut so the whole name has at most 32 bytes, never inside a
// UTF-8 character), ":", the
// agent id, ":" and the collector's node type; padded to 128 characters it is
// the ORIGINNODE of the broker's rows.
#pragma once

namespace zbn {

class ZBN_Collector;

class ZBN_Subnode {
 public:
  static constexpr int kNameLength = 32;
  static constexpr int kPaddedLength = 128;

  ZBN_Subnode(const char* name, const char* agentId, ZBN_Collector* collector);
  ZBN_Subnode(const ZBN_Subnode&) = delete;
  ZBN_Subnode& operator=(const ZBN_Subnode&) = delete;

  char* getNodeChars() { return nodeName_; }
  char* getOriginnode() { return paddedNodeName_; }
  ZBN_Subnode* getNextSubnode() const { return next_; }
  void setNextSubnode(ZBN_Subnode* next) { next_ = next; }
  ZBN_Collector* getCollector() const { return collector_; }

 private:
  ZBN_Subnode* next_ = nullptr;
  char nodeName_[kNameLength + 1] = {};
  char paddedNodeName_[kPaddedLength + 1] = {};
  ZBN_Collector* collector_;
};

}  // namespace zbn
