// The read-only element tree of a parsed XML document: CZBXNode (one
// element with its text, tag name, children and attributes), the owning
// children list CZBXNodeList and the attribute list CZBXAttrList. Lists are
// singly linked; positional access walks from the first link.
#pragma once

#include <cstdint>

#include "zbn/xml/zbnxstrn.h"

namespace zbn {

class CZBXNode;
class CZBXNodeList;

struct CZBXListNode {
  CZBXNode* node = nullptr;
  CZBXListNode* next = nullptr;
};

class CZBXAttr {
 public:
  CZBXString& getName() { return name_; }
  CZBXString& getValue() { return value_; }
  CZBXAttr* getNext() const { return next_; }

 private:
  friend class CZBXAttrList;
  CZBXString name_;
  CZBXString value_;
  CZBXAttr* next_ = nullptr;
};

class CZBXAttrList {
 public:
  CZBXAttrList() = default;
  ~CZBXAttrList();
  CZBXAttrList(const CZBXAttrList&) = delete;
  CZBXAttrList& operator=(const CZBXAttrList&) = delete;

  // Copies both strings into a new attribute at the end.
  void append(const CZBXString& name, const CZBXString& value);
  CZBXAttr* item(unsigned i) const;
  CZBXAttr* begin() const { return first_; }
  CZBXAttr* end() const { return nullptr; }
  unsigned getLength() const { return count_; }

 private:
  unsigned count_ = 0;
  CZBXAttr* first_ = nullptr;
  CZBXAttr* last_ = nullptr;
};

class CZBXNodeList {
 public:
  // An owning list destroys its nodes with itself.
  explicit CZBXNodeList(bool owning);
  ~CZBXNodeList();
  CZBXNodeList(const CZBXNodeList&) = delete;
  CZBXNodeList& operator=(const CZBXNodeList&) = delete;

  void append(CZBXNode* node);
  CZBXNode* item(unsigned i) const;
  CZBXListNode* begin() const { return first_; }
  CZBXListNode* end() const { return nullptr; }
  unsigned getLength() const { return count_; }
  // Unique to this list for the life of the process, never reused: a walk may
  // remember a place in a list by it without holding a pointer to the list.
  uint64_t serial() const { return serial_; }

 private:
  friend class CZBXNode;
  const uint64_t serial_;
  unsigned count_ = 0;
  CZBXListNode* first_ = nullptr;
  CZBXListNode* last_ = nullptr;
  bool owning_;
};

class CZBXNode {
 public:
  CZBXNode() = default;
  ~CZBXNode();
  CZBXNode(const CZBXNode&) = delete;
  CZBXNode& operator=(const CZBXNode&) = delete;

  CZBXString& getText() { return text_; }
  CZBXString& getTagName() { return tagName_; }
  CZBXNodeList* getChildren() const { return children_; }
  CZBXNode* getParent() const { return parent_; }
  CZBXAttrList* getAttributes() const { return attributes_; }
  unsigned getChildrenLength() const { return children_ != nullptr ? children_->getLength() : 0; }
  unsigned getAttributesLength() const { return attributes_ != nullptr ? attributes_->getLength() : 0; }

  // Creates the children list on first use; a null child only creates it.
  void addChild(CZBXNode* child);
  void addAttribute(const CZBXString& name, const CZBXString& value);

 private:
  CZBXString text_;
  CZBXString tagName_;
  CZBXNodeList* children_ = nullptr;
  CZBXNode* parent_ = nullptr;
  CZBXAttrList* attributes_ = nullptr;
};

}  // namespace zbn
