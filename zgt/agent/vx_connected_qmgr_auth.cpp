// The authority operations of a directly connected queue manager: its
// objects' authorities read with the authority dump program when the queue
// manager's level has it, else from the authority files that the file-listing
// program names (remembered in the connection's cache).
#include <memory>

#include "zgt/agent/auth_info_source.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGDA";
constexpr _CMPlatformType kAuthorityPlatform = 8;
// Key of the attribute that getAuthorizationAttribute() hands back; it replaces whatever key the
// caller's attribute had.
constexpr short kAuthKey = 2813;
// Bit of the capability number that must be set before a channel's authorities are read: 0x1100
// has it, 0x0B26 does not.
constexpr int kChannelAuthorities = 0x1000;

bool isQueueManager(const CMResourceType& type) { return type.getResourceType() == 0; }

// Frees the collectables of a list when the scope ends.
template <class List>
struct DestroyedAtEnd {
  // Declare the list before its guard: locals are destroyed in reverse order, so the guard still
  // finds the list alive.
  List& list;
  ~DestroyedAtEnd() { list.clearAndDestroy(); }
};

}  // namespace

// May return null for a type without a word; both callers test for that before they run a program
// and answer AuthNoObjectTypeWord.
const char* CMDirectConnectedQmgr::getAuthResourceType(const CMResourceType& type) const {
  return authorityObjectWord(type);
}

int CMDirectConnectedQmgr::getPrincipleAttribute(CMAttribute&, const CMResourceType&) const {
  return AuthNoPrincipalAttribute;
}

// Collects the authorities in a local attribute and assigns `out` only once reading has succeeded.
// After an error, or for a channel type below the needed capability, the caller's attribute keeps
// its old key and value.
int CMDirectConnectedQmgr::getAuthorizationAttribute(CMAttribute& out, const char* objectName,
                                                     const CMResourceType& type, CMAgentVXApplication* application) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getAuthorizationAttribute", ZDW_TRACE_PUBLIC);
  CMVXAuthorizationAttribute attribute(type, kAuthorityPlatform);
  // Tested before a source is chosen, so neither program runs and no file is read. The answer is
  // 0, so a caller can't tell this case from success by the code alone.
  if ((getVersionNumber() & kChannelAuthorities) == 0 && isChannelResourceType(type) != 0)
    return ZGT_TRACE_RESULT(0);
  const int result = supportsAvxoamdCommand() != 0
                         ? getAuthAttributeFromAvxoamd(attribute, objectName, type, application)
                         : getAuthorization(attribute, objectName, type, application);
  if (result != 0) return ZGT_TRACE_RESULT(result);
  RWCString text;
  attribute.asString(text);
  out = CMAttribute(kAuthKey, 1);
  out.setValue(text.data());
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0) ZGT_TRACE_LINE("Value of authorization attribute is %s", text.data());
  return ZGT_TRACE_RESULT(0);
}

int CMDirectConnectedQmgr::getAuthAttributeFromAvxoamd(CMVXAuthorizationAttribute& attribute, const char* objectName,
                                                       const CMResourceType& type, CMAgentVXApplication*) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getAuthAttributeFromAvxoamd", ZDW_TRACE_PUBLIC);
  const char* word = getAuthResourceType(type);
  if (word == nullptr) return ZGT_TRACE_RESULT(AuthNoObjectTypeWord);
  RWSlistCollectables lines;
  DestroyedAtEnd<RWSlistCollectables> freed{lines};
  // The queue manager's own name is already the first argument, so for type 0 the object name is
  // passed as null.
  const int result = tasks_.avxoamd(getName().data(), word, isQueueManager(type) ? nullptr : objectName, lines);
  if (result != 0) return ZGT_TRACE_RESULT(result);
  // Declared after `lines` and its guard, so the source is gone before the lines it was built on
  // are freed.
  CMAgentAuthInfoSourceMessages source(lines);
  return ZGT_TRACE_RESULT(source.getAuthAttributeNew(attribute, type));
}

// Reads the files one after another into the same attribute. The first failure ends the loop and
// is returned, though the attribute may by then hold what earlier files gave.
int CMDirectConnectedQmgr::getAuthorization(CMVXAuthorizationAttribute& attribute, const char* objectName,
                                            const CMResourceType& type, CMAgentVXApplication*) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getAuthorization", ZDW_TRACE_PUBLIC);
  RWSlistCollectables files;
  DestroyedAtEnd<RWSlistCollectables> freed{files};
  int result = getNamesOfSecurityFiles(files, type, objectName);
  for (size_t i = 0; result == 0 && i < files.entries(); ++i) {
    // The cast is unchecked: entries put in this list must be RWCollectableString.
    const auto* path = static_cast<const RWCollectableString*>(files.at(i));
    if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0) ZGT_TRACE_LINE("Next security file to process is %s", path->data());
    CMAgentAuthInfoSourceFile source(path->data());
    result = source.getAuthAttribute(attribute, type);
  }
  return ZGT_TRACE_RESULT(result);
}

int CMDirectConnectedQmgr::getNamesOfSecurityFiles(RWCollection& out, const CMResourceType& type,
                                                   const char* objectName) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getNamesOfSecurityFiles", ZDW_TRACE_PUBLIC);
  RWCString authFile;
  const int result = getNameOfAuthFile(authFile, type, objectName);
  if (result != 0) return ZGT_TRACE_RESULT(result);
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0) ZGT_TRACE_LINE("Authorization filename returned is %s", authFile.data());
  // A queue manager can have several files where the name lookup gives one; the connection test
  // gets three for type 0.
  return ZGT_TRACE_RESULT(appendSecurityFiles(authFile, isQueueManager(type) ? 1 : 0, out));
}

int CMDirectConnectedQmgr::getNameOfAuthFile(RWCString& out, const CMResourceType& type, const char* objectName) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getNameOfAuthFile", ZDW_TRACE_PUBLIC);
  // A hit returns before the type's word is looked up and without running the listing program. An
  // empty string means nothing is remembered.
  const RWCString cached = authorityCache_.getCachedAuthFileName(objectName, type);
  if (!cached.isNull()) {
    out = cached;
    return ZGT_TRACE_RESULT(0);
  }
  const char* word = getAuthResourceType(type);
  if (word == nullptr) return ZGT_TRACE_RESULT(AuthNoObjectTypeWord);
  RWSlistCollectables lines;
  DestroyedAtEnd<RWSlistCollectables> freed{lines};
  int result = tasks_.dspvxfls(getName().data(), word, isQueueManager(type) ? nullptr : objectName, lines);
  if (result != 0) return ZGT_TRACE_RESULT(result);
  RWCString fileName;
  result = findAuthFileInListing(lines, objectName, isQueueManager(type) ? 1 : 0, fileName);
  // Runs only when the listing named a file; the check below covers both steps.
  if (result == 0) result = insertAuthQualifier(fileName);
  if (result != 0) return ZGT_TRACE_RESULT(result);
  // The path is used as printed: the listing program prints it with the
  // installation's root prefix already applied.
  out = fileName;
  // Reached only on full success, so a failed lookup runs the program again next time. The name is
  // stored with its qualifier already inserted, because a hit is returned unchanged.
  authorityCache_.rememberAuthorityFile(objectName, type, fileName.data());
  return ZGT_TRACE_RESULT(0);
}

}  // namespace zgt
