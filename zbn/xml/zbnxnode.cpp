/*
 * Builds the element tree by appending and frees it again. Each list keeps a last link, so an
 * append costs the same at any length, while positional access walks from the front. A node owns
 * its children list and its attribute list, and the children list it creates owns the child nodes,
 * so deleting the root frees the whole tree.
 */
#include "zbn/xml/zbnxnode.h"

#include <atomic>
#include <vector>

namespace zbn {

namespace {

// The first serial is 1, which leaves 0 free to mean no list. The atomic counter lets several
// threads create lists without two getting the same number.
uint64_t nextListSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

CZBXAttrList::~CZBXAttrList() {
  while (first_ != nullptr) {
    CZBXAttr* next = first_->next_;
    delete first_;
    first_ = next;
  }
}

void CZBXAttrList::append(const CZBXString& name, const CZBXString& value) {
  auto* attr = new CZBXAttr;
  attr->name_.set(name.c_str(), name.length());
  attr->value_.set(value.c_str(), value.length());
  if (last_ != nullptr) {
    last_->next_ = attr;
  } else {
    first_ = attr;
  }
  last_ = attr;
  ++count_;
}

CZBXAttr* CZBXAttrList::item(unsigned i) const {
  if (i >= count_) return nullptr;
  CZBXAttr* attr = first_;
  while (i-- > 0) attr = attr->getNext();
  return attr;
}

CZBXNodeList::CZBXNodeList(bool owning) : serial_(nextListSerial()), owning_(owning) {}

CZBXNodeList::~CZBXNodeList() {
  while (first_ != nullptr) {
    CZBXListNode* next = first_->next;
    if (owning_) delete first_->node;
    delete first_;
    first_ = next;
  }
}

void CZBXNodeList::append(CZBXNode* node) {
  auto* link = new CZBXListNode;
  link->node = node;
  if (last_ != nullptr) {
    last_->next = link;
  } else {
    first_ = link;
  }
  last_ = link;
  ++count_;
}

CZBXNode* CZBXNodeList::item(unsigned i) const {
  if (i >= count_) return nullptr;
  CZBXListNode* link = first_;
  while (i-- > 0) link = link->next;
  return link->node;
}

CZBXNode::~CZBXNode() {
  // The descendants' lists are taken apart level by level, so that freeing a
  // deeply nested document does not recurse once per level.
  std::vector<CZBXNodeList*> pending;
  if (children_ != nullptr) pending.push_back(children_);
  children_ = nullptr;
  while (!pending.empty()) {
    CZBXNodeList* list = pending.back();
    pending.pop_back();
    for (CZBXListNode* link = list->first_; link != nullptr; link = link->next) {
      // Only an owning list will delete its nodes, so only there are the grandchildren moved to
      // the work list. Detaching them leaves each node's own destructor with no children to walk.
      if (list->owning_ && link->node != nullptr && link->node->children_ != nullptr) {
        pending.push_back(link->node->children_);
        link->node->children_ = nullptr;
      }
    }
    delete list;
  }
  delete attributes_;
}

void CZBXNode::addChild(CZBXNode* child) {
  if (children_ == nullptr) children_ = new CZBXNodeList(true);
  if (child == nullptr) return;
  children_->append(child);
  child->parent_ = this;
}

void CZBXNode::addAttribute(const CZBXString& name, const CZBXString& value) {
  if (attributes_ == nullptr) attributes_ = new CZBXAttrList;
  attributes_->append(name, value);
}

}  // namespace zbn
