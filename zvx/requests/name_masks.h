// Name masks and the access checks of take-action commands and message
// manipulation: a wildcard mask ("*" any run, "?" one character), a
// comma-separated list of masks, the take-action user mapping, the queue-name
// check of a SET QACCESS item and the check of one such item.
#pragma once

#include <cstddef>
#include <vector>

#include "rw/collect.h"
#include "rw/cstring.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class ZVX_Mask : public CMMemoryManager, public RWCollectable {
  RWDECLARE_COLLECTABLE(ZVX_Mask)

 public:
  // 1: letters compare without regard to case; any other value: exactly.
  enum _CaseSensitivity { kIgnoreCase = 1, kExact = 0 };

  ZVX_Mask() = default;
  ZVX_Mask(const char* text, int caseMode);
  ZVX_Mask(const ZVX_Mask& other) = default;
  ~ZVX_Mask() override = default;

  ZVX_Mask& operator=(const char* text);
  ZVX_Mask& operator=(const ZVX_Mask& other);
  // 1 when the name matches the mask; an empty mask matches nothing.
  int operator==(const char* name) const;
  // 1 when the two mask texts are equal, exactly.
  int operator==(const ZVX_Mask& other) const;
  const char* getMask() const { return text_.data(); }

  // 1 when the text holds "*" or "?".
  static int containsGenericMaskChars(const char* text);

 private:
  int caseMode_ = kIgnoreCase;
  RWCString text_;
};

class ZVX_MaskList : public CMMemoryManager {
 public:
  ZVX_MaskList() = default;
  ZVX_MaskList(const ZVX_MaskList& other);
  ZVX_MaskList& operator=(const ZVX_MaskList& other);
  virtual ~ZVX_MaskList();

  // Replaces the masks by those of a comma-separated text; 1 on success, 0
  // when a mask could not be allocated (the list is then empty).
  int setup(const char* text);
  int isEmpty() const { return masks_.empty() ? 1 : 0; }
  // 0 for an empty list; 1 as soon as one mask matches the name.
  int isAuthorized(const char* name) const;
  void clearAndDestroy();
  size_t entries() const { return masks_.size(); }
  const ZVX_Mask& at(size_t index) const { return *masks_[index]; }

  // 1 when the portal user may issue take-action commands, with the middleware
  // user id in userId (at most size - 1 characters, always terminated).
  static int GetTakeActionUserID(const char* authUsers, const char* account, const char* clientId, char* userId,
                                 unsigned size);

 private:
  std::vector<ZVX_Mask*> masks_;
};

// Whether the text after "USER=" in an account names no user (nothing, or
// blanks only): such an account is refused, since the command or message
// operation would otherwise run under the agent's own identity, which nobody
// named.
bool NamesNoUser(const char* userText);

// 1 when the queue name matches the QNAME mask of a queue-access item: "*"
// matches any run of characters at its place, letters without regard to case.
int ZVX_QNameMaskCheck(const char* mask, const char* queueName);

// 1 when the portal user may manipulate messages on the queue under this
// queue-access item, with the middleware user id in userId (size bytes).
int ZVX_MsgManipulateAuthCheckItem(const char* qnameMask, const char* authUsers, const char* msgAccount,
                                   const char* queueName, const char* clientId, char* userId, int size);

// The wildcard match shared by the masks: "*" any run, "?" one character
// when questionIsWild, letters without regard to case when ignoreCase.
// Backtracks only to the last "*", so it takes at most mask x name steps.
bool WildcardMatch(const char* mask, size_t maskLength, const char* name, size_t nameLength, bool ignoreCase,
                   bool questionIsWild);

}  // namespace zvx
