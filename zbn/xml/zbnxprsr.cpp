/*
 * Parses XML from memory into a node tree and answers lookups on that tree by path. Parsing hands
 * the caller a root, the getters search from a given node, and closing frees the root with all its
 * nodes. A getter parses its path text, lets searchExactField find the element, then reads its
 * text, an attribute or a position in an array. Strings and nodes handed out point into the tree,
 * so they are good only until it is closed. The library must be initialised before parsing.
 */
#include "zbn/xml/zbnxprsr.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "zbn/xml/zbnxhdlr.h"

namespace zbn {

namespace {

const char* const kErrorTexts[] = {
    "Successful",
    "Failed in ZORVEK lib init",
    "Failed in ZORVEK lib terminate",
    "Error number not exist",
    "The library failed to parse the input message data",
    "One of the pointers passed to the function is either null or invalid",
    "The message handle passed to the function is null or invalid",
    "Invalid data length",
    "The index is out of bounds",
    "The field specified for the get function does not contain a value",
    "The field name is invalid",
    "The message does not contain the specified field",
    "Data conversion failed",
    "The field is not an array, but an array-access function was called for it",
    "An application attempted to get the parent field for the root field",
};
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == ZBX_LAST_CODE + 1);

// The parser library is initialised by the first open pair and terminated by
// the last, however the calls of several threads overlap.
std::mutex gLibraryMutex;

// Expansions of entities declared in a document that one parse allows. The
// documents of brokers and the parameter file declare none; the predefined
// entities and character references do not count.
constexpr XMLSize_t kEntityExpansionLimit = 1000;
// Read and changed only while gLibraryMutex is held.
unsigned gLibraryUsers = 0;

bool sameName(const CZBXString& a, const CZBXString& b) { return a == b; }

// Copies at most max characters of text into out and terminates it.
void copyName(char* out, const char* text, size_t max) {
  // The terminator comes on top of max, so out must have room for max + 1 bytes.
  size_t n = std::strlen(text);
  if (n > max) n = max;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// The length of the array the path's last step names: the children of
// found's parent with that name (and filter).
unsigned arrayLength(CZBXNode* found, const CZBXPathItem* last) {
  CZBXNode* parent = found->getParent();
  bool filtered = CZBXParser::getPathItemFieldType(last) == CZBXParser::Filter;
  if (parent == nullptr || parent->getChildren() == nullptr) return 0;
  unsigned count = 0;
  for (CZBXListNode* link = parent->getChildren()->begin(); link != nullptr; link = link->next) {
    CZBXNode* child = link->node;
    if (!sameName(child->getTagName(), last->name)) continue;
    if (filtered && !CZBXParser::hasFilter(child, last->filterName, last->filterValue)) continue;
    ++count;
  }
  return count;
}

// The cursor outlives the path it is filled from, so it needs its own copy of the strings.
void copyText(CZBXString& to, const CZBXString& from) {
  if (from.isEmpty()) {
    to.clear();
  } else {
    to.set(from.c_str(), from.length());
  }
}

// Where the last indexed element was found, per thread: a walk that asks for
// index 0, 1, 2, ... of one array goes on from the previous element instead
// of counting again from the first child, so walking an array is linear in
// its length. Lists only grow, so a remembered link stays valid while its
// list lives; the list's serial tells when it is another list.
struct ArrayCursor {
  uint64_t list = 0;
  CZBXString name;
  bool filtered = false;
  CZBXString filterName;
  CZBXString filterValue;
  unsigned index = 0;
  CZBXListNode* link = nullptr;
};

// A plain flag tells when the thread's cursor is gone: a thread's objects are
// destroyed at exit before static ones, whose destructors may still walk a tree.
thread_local bool tArrayCursorGone = false;
struct ThreadCursor {
  ArrayCursor cursor;
  ~ThreadCursor() { tArrayCursorGone = true; }
};
thread_local ThreadCursor tArrayCursor;

// The list is known by its serial, since a new list could get the address of a freed one. The
// filter strings matter only for a filtered walk.
bool sameArray(const ArrayCursor& cursor, const CZBXNodeList* list, const CZBXPathItem* last, bool filtered) {
  if (cursor.list != list->serial() || cursor.filtered != filtered || !(cursor.name == last->name)) return false;
  return !filtered || (cursor.filterName == last->filterName && cursor.filterValue == last->filterValue);
}

// The index-th child of found's parent named (and filtered) as last; null
// when the array is shorter.
CZBXNode* indexedElement(CZBXNode* found, const CZBXPathItem* last, unsigned index) {
  CZBXNode* parent = found->getParent();
  if (parent == nullptr || parent->getChildren() == nullptr) return nullptr;
  const CZBXNodeList* list = parent->getChildren();
  const bool filtered = CZBXParser::getPathItemFieldType(last) == CZBXParser::Filter;
  std::optional<ArrayCursor> own;  // a walk of its own once the thread's cursor is gone
  ArrayCursor& cursor = tArrayCursorGone ? own.emplace() : tArrayCursor.cursor;
  CZBXListNode* link = list->begin();
  unsigned count = 0;
  // The cursor helps only forward: a smaller index starts again at the first child. Counting
  // resumes at the remembered element itself, so with index 4 stored and 5 asked, count is 4 at
  // that link and the next match is taken. The link may belong to a freed tree, so it is followed
  // only once the serial has matched.
  if (cursor.link != nullptr && cursor.index <= index && sameArray(cursor, list, last, filtered)) {
    link = cursor.link;
    count = cursor.index;
  }
  for (; link != nullptr; link = link->next) {
    CZBXNode* child = link->node;
    if (!sameName(child->getTagName(), last->name)) continue;
    if (filtered && !CZBXParser::hasFilter(child, last->filterName, last->filterValue)) continue;
    if (count == index) break;
    ++count;
  }
  // A miss leaves the cursor as it was, so the earlier position can still be used.
  if (link == nullptr) return nullptr;
  if (!sameArray(cursor, list, last, filtered)) {
    cursor.list = list->serial();
    copyText(cursor.name, last->name);
    cursor.filtered = filtered;
    copyText(cursor.filterName, last->filterName);
    copyText(cursor.filterValue, last->filterValue);
  }
  cursor.index = index;
  cursor.link = link;
  return link->node;
}

}  // namespace

CZBXStringList::~CZBXStringList() {
  while (first_ != nullptr) {
    CZBXStringListItem* next = first_->next;
    delete first_;
    first_ = next;
  }
}

// With unique set, the list is scanned for an equal string first and a duplicate is dropped, so
// the first occurrence keeps its place.
void CZBXStringList::append(const CZBXString& string, bool unique) {
  if (unique) {
    for (CZBXStringListItem* item = first_; item != nullptr; item = item->next) {
      if (item->string == string) return;
    }
  }
  auto* item = new CZBXStringListItem;
  item->string.set(string.c_str(), string.length());
  if (last_ != nullptr) {
    last_->next = item;
  } else {
    first_ = item;
  }
  last_ = item;
  ++count_;
}

CZBXString* CZBXStringList::item(unsigned i) const {
  if (i >= count_) return nullptr;
  CZBXStringListItem* item = first_;
  while (i-- > 0) item = item->next;
  return &item->string;
}

CZBXNode* CZBXParser::getChild(CZBXNode* node, unsigned i) {
  return node != nullptr && node->getChildren() != nullptr ? node->getChildren()->item(i) : nullptr;
}

// Numbers the fields of a node: -1 is its own tag name, then come the attributes, then the
// distinct tag names of the children in order of first appearance. With two attributes and
// children a, b, a, index 1 is the second attribute, 2 is a, 3 is b and 4 is out of bounds.
uint32_t CZBXParser::getFieldInfo(CZBXNode* node, long index, ZBXFIELDINFO& info) {
  if (node == nullptr) return ZBX_INVALID_HANDLE;
  if (index == -1) {
    copyName(info.name, node->getTagName().c_str(), 256);
    return ZBX_SUCCESS;
  }
  if (index < 0) return ZBX_INDEX_OUT_OF_BOUNDS;
  unsigned attributes = node->getAttributesLength();
  if (static_cast<unsigned long>(index) < attributes) {
    // The '@' uses one byte, hence 255 here against 256 for tag names: both ways fill at most 257
    // bytes with the terminator.
    info.name[0] = '@';
    copyName(info.name + 1, node->getAttributes()->item(static_cast<unsigned>(index))->getName().c_str(), 255);
    return ZBX_SUCCESS;
  }
  if (node->getChildren() == nullptr) return ZBX_INDEX_OUT_OF_BOUNDS;
  CZBXStringList names;
  for (CZBXListNode* link = node->getChildren()->begin(); link != nullptr; link = link->next) {
    names.append(link->node->getTagName(), true);
  }
  unsigned long position = static_cast<unsigned long>(index) - attributes;
  if (position >= names.getLength()) return ZBX_INDEX_OUT_OF_BOUNDS;
  copyName(info.name, names.item(static_cast<unsigned>(position))->c_str(), 256);
  return ZBX_SUCCESS;
}

bool CZBXParser::hasFilter(CZBXNode* node, const CZBXString& name, const CZBXString& value) {
  if (node->getAttributes() == nullptr) return false;
  for (CZBXAttr* attr = node->getAttributes()->begin(); attr != nullptr; attr = attr->getNext()) {
    if (attr->getName() == name && attr->getValue() == value) return true;
  }
  return false;
}

// A filter counts when both its name and its value are non-empty, so a[@k=] is Plain and takes the
// first a.
CZBXParser::FieldType CZBXParser::getPathItemFieldType(const CZBXPathItem* step) {
  bool filter = !step->filterName.isEmpty() && !step->filterValue.isEmpty();
  if (step->index == -1) return filter ? Filter : Plain;
  return filter ? IndexAndFilter : Index;
}

// Follows the steps down from node and returns the element reached, or null. Outside a wildcard
// there is no going back: for a.b with two a children of which only the second holds b, the first
// a is taken and the result is null. An attribute step returns the element itself, and the caller
// reads the value.
CZBXNode* CZBXParser::searchExactField(CZBXNode* node, CZBXPathItem* step, bool attributeMustExist) {
  if (node == nullptr || step == nullptr) return nullptr;
  switch (step->type) {
    case CZBXPathItem::Element: {
      FieldType selector = getPathItemFieldType(step);
      if (selector == IndexAndFilter || node->getChildren() == nullptr) return nullptr;
      int32_t sameNamedBefore = 0;
      for (CZBXListNode* link = node->getChildren()->begin(); link != nullptr; link = link->next) {
        CZBXNode* child = link->node;
        if (!sameName(child->getTagName(), step->name)) continue;
        // Indexes start at 0 and count children of the same name only: among a, b, a the step a[1]
        // takes the third child.
        bool taken = selector == Plain || (selector == Filter && hasFilter(child, step->filterName, step->filterValue)) ||
                     (selector == Index && sameNamedBefore == step->index);
        ++sameNamedBefore;
        // The first child that satisfies the step is the only one tried.
        if (taken) return step->next != nullptr ? searchExactField(child, step->next, attributeMustExist) : child;
      }
      return nullptr;
    }
    case CZBXPathItem::Attribute: {
      // Without the flag a missing attribute still yields the element, which lets callers choose
      // their own code for it.
      if (!attributeMustExist) return node;
      if (node->getAttributes() == nullptr) return nullptr;
      for (CZBXAttr* attr = node->getAttributes()->begin(); attr != nullptr; attr = attr->getNext()) {
        if (attr->getName() == step->name) return node;
      }
      return nullptr;
    }
    // The wildcard stands for zero or more levels. The rest of the path is tried at this node
    // first, then in each child with the same wildcard step, so the search is depth first in
    // document order and the first hit wins.
    case CZBXPathItem::AnyElement: {
      CZBXPathItem* nextStep = step->next;
      while (nextStep != nullptr && nextStep->type == CZBXPathItem::AnyElement) nextStep = nextStep->next;
      if (nextStep == nullptr) return nullptr;
      // The attribute must exist here, or *.@x would stop at the starting node whether or not it
      // has x.
      if (CZBXNode* found = searchExactField(node, nextStep, true)) return found;
      if (node->getChildren() == nullptr) return nullptr;
      for (CZBXListNode* link = node->getChildren()->begin(); link != nullptr; link = link->next) {
        if (CZBXNode* found = searchExactField(link->node, step, attributeMustExist)) return found;
      }
      return nullptr;
    }
  }
  return nullptr;
}

// An empty path means the node's own text. The result points into the tree and is not the caller's
// to free. A missing attribute gives ZBX_NO_SUCH_FIELD when the element has no attributes and
// ZBX_NO_VALUE when it has others.
uint32_t CZBXParser::getStringField(CZBXPath& path, CZBXNode* node, const char* pathText, const char** result) {
  if (node == nullptr) return ZBX_INVALID_HANDLE;
  if (result == nullptr) return ZBX_INVALID_POINTER;
  *result = nullptr;
  if (!path.parse(pathText)) return ZBX_INVALID_FIELD_NAME;
  if (path.size() == 0) {
    *result = node->getText().c_str();
    return ZBX_SUCCESS;
  }
  CZBXNode* found = searchExactField(node, path.begin(), false);
  if (found == nullptr) return ZBX_NO_VALUE;
  if (path.tail()->isAttribute()) {
    if (found->getAttributesLength() == 0) return ZBX_NO_SUCH_FIELD;
    for (CZBXAttr* attr = found->getAttributes()->begin(); attr != nullptr; attr = attr->getNext()) {
      if (attr->getName() == path.tail()->name) {
        *result = attr->getValue().c_str();
        return ZBX_SUCCESS;
      }
    }
    return ZBX_NO_VALUE;
  }
  *result = found->getText().c_str();
  return ZBX_SUCCESS;
}

uint32_t zbxInitialize() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  if (gLibraryUsers == 0) {
    try {
      xercesc::XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException&) {
      // The count stays at 0, so the next call tries again.
      return ZBX_INIT_FAILED;
    }
  }
  ++gLibraryUsers;
  return ZBX_SUCCESS;
}

uint32_t zbxTerminate() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  // A call without a matching initialise leaves the count at 0 instead of wrapping it round.
  if (gLibraryUsers > 0 && --gLibraryUsers == 0) xercesc::XMLPlatformUtils::Terminate();
  return ZBX_SUCCESS;
}

// root must come in null, so that a tree still held there is not lost. It is set only on success
// and then belongs to the caller, who frees it with zbxCloseHandle.
uint32_t zbxParseMessage(const void* data, unsigned length, CZBXNode*& root) {
  if (data == nullptr || root != nullptr) return ZBX_INVALID_POINTER;
  if (length == 0) return ZBX_INVALID_LENGTH;
  try {
    // Declared before the reader that refers to it: limits entity expansion.
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    if (!reader) return ZBX_PARSE_FAILED;
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
    // The false leaves the buffer with the caller, so data must stay valid until parse returns.
    xercesc::MemBufInputSource source(static_cast<const XMLByte*>(data), length, "prodInfo", false);
    CZBXXMLHandler handler;
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setEntityResolver(&handler);
    reader->parse(source);
    if (reader->getErrorCount() != 0) return ZBX_PARSE_FAILED;
    CZBXNode* tree = handler.removeRoot();
    if (tree == nullptr) return ZBX_PARSE_FAILED;
    root = tree;
    return ZBX_SUCCESS;
  } catch (...) {
    // Out of memory, SAX and SAX parse exceptions (a fatal error), the
    // library's own exceptions: the handler already freed any partial tree.
    return ZBX_PARSE_FAILED;
  }
}

// Only a root can be closed, because a child belongs to its parent's list and would be deleted a
// second time with it. Clearing root makes a repeated close through the same variable return
// ZBX_INVALID_HANDLE.
uint32_t zbxCloseHandle(CZBXNode*& root) {
  if (root == nullptr || root->getParent() != nullptr) return ZBX_INVALID_HANDLE;
  delete root;
  root = nullptr;
  return ZBX_SUCCESS;
}

// Zero filling first and copying at most one byte less than the buffer holds keeps the text
// terminated; a longer text is cut, a null one leaves it empty.
uint32_t zbxCopyErrorMsg(const char* text, ZBXERROR& error) {
  std::memset(error.text, 0, sizeof error.text);
  if (text != nullptr) std::strncpy(error.text, text, sizeof error.text - 1);
  return ZBX_SUCCESS;
}

uint32_t zbxGetLastError(uint32_t code, ZBXERROR& error) {
  if (code > ZBX_LAST_CODE) {
    error.code = 255;
    zbxCopyErrorMsg("", error);
    return ZBX_NO_SUCH_ERROR;
  }
  error.code = code;
  zbxCopyErrorMsg(kErrorTexts[code], error);
  return ZBX_SUCCESS;
}

uint32_t zbxGetFieldInfo(CZBXNode* node, long index, ZBXFIELDINFO& info) {
  return CZBXParser::getFieldInfo(node, index, info);
}

uint32_t zbxGetString(CZBXNode* node, const char* path, const char** value) {
  if (value == nullptr) return ZBX_INVALID_POINTER;
  // The path goes away on return, but the string handed out lies in the tree and outlives it.
  CZBXPath parsed;
  return CZBXParser::getStringField(parsed, node, path, value);
}

namespace {

// The text at the path for a number getter: 12 when it is empty.
uint32_t numberText(CZBXNode* node, const char* path, const char** text) {
  CZBXPath parsed;
  uint32_t code = CZBXParser::getStringField(parsed, node, path, text);
  if (code != ZBX_SUCCESS) return code;
  // An element that is there but empty is a conversion failure, which callers can tell from a
  // missing one.
  return **text == 0 ? ZBX_CONVERSION_FAILED : ZBX_SUCCESS;
}

}  // namespace

// The value is zeroed before the lookup, so a bad path or a missing field leaves 0 in it.
uint32_t zbxGetULong(CZBXNode* node, const char* path, uint32_t* value) {
  if (value == nullptr) return ZBX_INVALID_POINTER;
  *value = 0;
  const char* text = nullptr;
  uint32_t code = numberText(node, path, &text);
  if (code != ZBX_SUCCESS) return code;
  return CZBXString::convertStringToULong(text, value) ? ZBX_SUCCESS : ZBX_CONVERSION_FAILED;
}

uint32_t zbxGetUInt64(CZBXNode* node, const char* path, uint64_t* value) {
  if (value == nullptr) return ZBX_INVALID_POINTER;
  *value = 0;
  const char* text = nullptr;
  uint32_t code = numberText(node, path, &text);
  if (code != ZBX_SUCCESS) return code;
  return CZBXString::convertStringToUInt64(text, value) ? ZBX_SUCCESS : ZBX_CONVERSION_FAILED;
}

uint32_t zbxGetDouble(CZBXNode* node, const char* path, double* value) {
  if (value == nullptr) return ZBX_INVALID_POINTER;
  *value = 0.0;
  const char* text = nullptr;
  uint32_t code = numberText(node, path, &text);
  if (code != ZBX_SUCCESS) return code;
  return CZBXString::convertStringToDouble(text, value) ? ZBX_SUCCESS : ZBX_CONVERSION_FAILED;
}

// An index of -1 asks for the element the path finds, -3 for its parent, and 0 or more for a
// position in the array of its same-named siblings. With children a, b, a, a the path a and index
// 2 give the last a. field is written only on success.
uint32_t zbxGetField(CZBXNode* node, const char* path, int index, CZBXNode** field) {
  if (node == nullptr) return ZBX_INVALID_HANDLE;
  if (field == nullptr) return ZBX_INVALID_POINTER;
  if (index < -1 && index != -3) return ZBX_INDEX_OUT_OF_BOUNDS;
  CZBXPath parsed;
  if (!parsed.parse(path)) return ZBX_INVALID_FIELD_NAME;
  // An empty path stands for node itself, which is no array, so an index of 0 or more finds
  // nothing.
  if (parsed.size() == 0) {
    if (index == -1) {
      *field = node;
      return ZBX_SUCCESS;
    }
    if (index == -3) {
      if (node->getParent() == nullptr) return ZBX_PARENT_OF_ROOT;
      *field = node->getParent();
      return ZBX_SUCCESS;
    }
    return ZBX_NO_SUCH_FIELD;
  }
  CZBXNode* found = CZBXParser::searchExactField(node, parsed.begin(), false);
  if (found == nullptr) return ZBX_NO_VALUE;
  if (parsed.tail()->isAttribute()) {
    // An attribute has no node of its own, so its parent is the element found, and -3 is the one
    // index it accepts.
    if (index != -3) return ZBX_NOT_AN_ARRAY;
    *field = found;
    return ZBX_SUCCESS;
  }
  if (index == -1) {
    *field = found;
    return ZBX_SUCCESS;
  }
  if (index == -3) {
    if (found->getParent() == nullptr) return ZBX_PARENT_OF_ROOT;
    *field = found->getParent();
    return ZBX_SUCCESS;
  }
  // A step such as a[1] has already picked one element, leaving no array to index.
  if (parsed.tail()->index != -1) return ZBX_NO_VALUE;
  CZBXNode* element = indexedElement(found, parsed.tail(), static_cast<unsigned>(index));
  if (element == nullptr) return ZBX_NO_SUCH_FIELD;
  *field = element;
  return ZBX_SUCCESS;
}

uint32_t zbxGetArrayLength(CZBXNode* node, const char* path, uint32_t* length) {
  if (node == nullptr) return ZBX_INVALID_HANDLE;
  if (length == nullptr) return ZBX_INVALID_POINTER;
  *length = 0;
  CZBXPath parsed;
  if (!parsed.parse(path)) return ZBX_INVALID_FIELD_NAME;
  if (parsed.size() == 0 || parsed.tail()->isAttribute() || parsed.tail()->index != -1) return ZBX_NOT_AN_ARRAY;
  // Under a wildcard the length covers the siblings of the first hit only, not matches elsewhere
  // in the tree. No hit at all gives ZBX_NO_VALUE with the length left at 0.
  CZBXNode* found = CZBXParser::searchExactField(node, parsed.begin(), false);
  if (found == nullptr) return ZBX_NO_VALUE;
  *length = arrayLength(found, parsed.tail());
  return ZBX_SUCCESS;
}

}  // namespace zbn
