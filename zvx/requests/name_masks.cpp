/*
 * Matches names against wildcard masks and uses the result to decide whether a client may act, and
 * under which user id. A comma-separated setting is split into a list of masks, and a client is
 * authorized when one of them matches its id. The two functions that hand out a user id check the
 * list first, then read the account setting, and write the caller's buffer only when they return
 * 1. Lists own their masks and copy them deeply.
 */
#include "zvx/requests/name_masks.h"

#include <cctype>
#include <cstring>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zvx/runtime/trace.h"

namespace zvx {

RWDEFINE_COLLECTABLE(ZVX_Mask, 0x7FE0)

namespace {

TracePoint kTakeAction = RAS1_POINT("zvxmask", "ZVX_MaskList::GetTakeActionUserID");
TracePoint kCheckItem = RAS1_POINT("zvxmask", "ZVX_MsgManipulateAuthCheckItem");

constexpr size_t kAccountLength = 255;
constexpr char kUserPrefix[] = "USER=";
// Without the terminator that sizeof counts: 5.
constexpr size_t kUserPrefixLength = sizeof kUserPrefix - 1;

bool sameCharacter(char a, char b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  // The casts are needed because toupper is undefined for negative char values other than EOF.
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

// The first size - 1 characters of text into out, terminated.
void copyUserId(char* out, size_t size, const char* text) {
  // With size 0 not even a terminator fits, and size - 1 would wrap around.
  if (size == 0) return;
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

// A setting cut to its first 255 characters.
void copyAccount(char (&out)[kAccountLength + 1], const char* text) {
  // strncpy fills the rest of the array with zeros, so all 256 bytes are set and may be read
  // later.
  std::strncpy(out, text != nullptr ? text : "", kAccountLength);
  out[kAccountLength] = '\0';
}

}  // namespace

// Only blanks are skipped; a tab counts as part of a name.
bool NamesNoUser(const char* userText) {
  if (userText == nullptr) return true;
  while (*userText == ' ') ++userText;
  return *userText == '\0';
}

// Matches greedily and remembers only the last "*". With mask "A*BC" and name "ABBC", the "*"
// first takes nothing and "B" matches the first B; "C" then fails on the second B, so the "*"
// takes one character and matching resumes at "BC", which succeeds. The whole name must match.
// Without questionIsWild a "?" matches only itself.
bool WildcardMatch(const char* mask, size_t maskLength, const char* name, size_t nameLength, bool ignoreCase,
                   bool questionIsWild) {
  size_t m = 0, n = 0;
  // The last "*" seen and the name position its run ends at so far.
  size_t starMask = maskLength, starName = 0;
  while (n < nameLength) {
    if (m < maskLength && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < maskLength && ((questionIsWild && mask[m] == '?') || sameCharacter(mask[m], name[n], ignoreCase))) {
      ++m;
      ++n;
    } else if (starMask != maskLength) {
      // The last "*" takes one more character; earlier ones never need to.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < maskLength && mask[m] == '*') ++m;
  // The name is used up; mask text left after trailing "*" means it was too short.
  return m == maskLength;
}

ZVX_Mask::ZVX_Mask(const char* text, int caseMode) : caseMode_(caseMode), text_(text != nullptr ? text : "") {}

ZVX_Mask& ZVX_Mask::operator=(const char* text) {
  text_ = RWCString(text != nullptr ? text : "");
  return *this;
}

ZVX_Mask& ZVX_Mask::operator=(const ZVX_Mask& other) {
  caseMode_ = other.caseMode_;
  text_ = other.text_;
  return *this;
}

// An empty mask matches nothing, not even an empty name.
int ZVX_Mask::operator==(const char* name) const {
  if (text_.length() == 0 || name == nullptr) return 0;
  return WildcardMatch(text_.data(), text_.length(), name, std::strlen(name), caseMode_ == kIgnoreCase, true) ? 1
                                                                                                               : 0;
}

// Compares the mask texts exactly: no wildcards, and case counts whatever the case mode.
int ZVX_Mask::operator==(const ZVX_Mask& other) const { return std::strcmp(getMask(), other.getMask()) == 0; }

int ZVX_Mask::containsGenericMaskChars(const char* text) {
  return text != nullptr && std::strpbrk(text, "*?") != nullptr ? 1 : 0;
}

ZVX_MaskList::ZVX_MaskList(const ZVX_MaskList& other) : CMMemoryManager() { *this = other; }

ZVX_MaskList& ZVX_MaskList::operator=(const ZVX_MaskList& other) {
  // Assigning a list to itself would otherwise delete the masks about to be copied.
  if (this == &other) return *this;
  clearAndDestroy();
  for (const ZVX_Mask* mask : other.masks_) {
    auto* copy = new ZVX_Mask(*mask);
    if (copy == nullptr) {
      clearAndDestroy();
      break;
    }
    masks_.push_back(copy);
  }
  return *this;
}

ZVX_MaskList::~ZVX_MaskList() { clearAndDestroy(); }

void ZVX_MaskList::clearAndDestroy() {
  for (ZVX_Mask* mask : masks_) delete mask;
  masks_.clear();
}

// Replaces the list. "A*,B" gives the masks "A*" and "B"; blanks around a comma stay in the mask.
// Null or empty text succeeds with an empty list, so callers must decide what an empty list means.
// In "A,,B" the second mask is ",B", and a trailing comma adds an empty mask, which matches no
// name.
int ZVX_MaskList::setup(const char* text) {
  clearAndDestroy();
  if (text == nullptr || *text == '\0') return 1;
  for (;;) {
    const char* comma = std::strchr(text, ',');
    // No comma, or an empty element: the rest is the last mask.
    const size_t length = comma == nullptr || comma == text ? std::strlen(text) : static_cast<size_t>(comma - text);
    auto* mask = new ZVX_Mask(RWCString(text, length).data(), ZVX_Mask::kIgnoreCase);
    if (mask == nullptr) {
      clearAndDestroy();
      return 0;
    }
    masks_.push_back(mask);
    if (comma == nullptr || comma == text) return 1;
    text = comma + 1;
  }
}

// An empty list authorizes nobody.
int ZVX_MaskList::isAuthorized(const char* name) const {
  for (const ZVX_Mask* mask : masks_) {
    if (*mask == name) return 1;
  }
  return 0;
}

// Account keywords are compared with their case, and a missing or empty setting counts as
// "UIUSER". With authUsers "OPS*", account "USER=batch" and client "ops1", the result is 1 and
// userId "batch"; with an empty authUsers the same account is refused.
int ZVX_MaskList::GetTakeActionUserID(const char* authUsers, const char* account, const char* clientId, char* userId,
                                      unsigned size) {
  if (clientId == nullptr) clientId = "";
  char setting[kAccountLength + 1];
  copyAccount(setting, account);
  const bool portalUser = setting[0] == '\0' || std::strcmp(setting, "UIUSER") == 0;
  ZVX_MaskList list;
  // A list that cannot be built refuses.
  if (list.setup(authUsers) == 0) return 0;
  // An empty list admits everyone only where the command runs under the portal
  // user's own id, so the agent's or a configured identity is never handed out.
  if (list.isEmpty() ? !portalUser : list.isAuthorized(clientId) == 0) return 0;
  if (portalUser) {
    copyUserId(userId, size, clientId);
  } else if (std::strcmp(setting, "VXAGENT") == 0) {
    copyUserId(userId, size, "");
  } else if (std::strncmp(setting, kUserPrefix, kUserPrefixLength) == 0 && !NamesNoUser(setting + kUserPrefixLength)) {
    copyUserId(userId, size, setting + kUserPrefixLength);
  } else {
    // Another form, or "USER=" naming no user.
    return 0;
  }
  // With size 0 nothing was written to userId, so it must not be read for the trace.
  TracePrintf(kTakeAction, RAS1_DETAIL, "ACTIONACCOUNT is:[%s], RVC-ClientID is:[%s], outputID is:[%s]\n", setting,
              clientId, size != 0 ? userId : "");
  return 1;
}

// Here "?" is an ordinary character and case is ignored.
int ZVX_QNameMaskCheck(const char* mask, const char* queueName) {
  if (mask == nullptr || queueName == nullptr) return 0;
  return WildcardMatch(mask, std::strlen(mask), queueName, std::strlen(queueName), true, false) ? 1 : 0;
}

// Both checks must pass before the account is looked at. Unlike GetTakeActionUserID, an empty user
// list refuses everyone, an empty account is invalid, and the keywords are accepted in any case.
int ZVX_MsgManipulateAuthCheckItem(const char* qnameMask, const char* authUsers, const char* msgAccount,
                                   const char* queueName, const char* clientId, char* userId, int size) {
  if (clientId == nullptr) clientId = "";
  if (ZVX_QNameMaskCheck(qnameMask, queueName) == 0) {
    TracePrintf(kCheckItem, RAS1_DETAIL, "QNameMaskCheck Fail, QNameMask is :[%s], QName is :[%s]\n",
                qnameMask != nullptr ? qnameMask : "", queueName != nullptr ? queueName : "");
    return 0;
  }
  ZVX_MaskList list;
  if (list.setup(authUsers) == 0 || list.isAuthorized(clientId) == 0) {
    TracePrintf(kCheckItem, RAS1_DETAIL, "MsgAuthUsers check Fail, AUTHUSERS is :[%s], ClientID is:[%s]\n",
                authUsers != nullptr ? authUsers : "", clientId);
    return 0;
  }
  char written[kAccountLength + 1];
  copyAccount(written, msgAccount);
  char upper[kAccountLength + 1];
  // The upper-case copy serves only the comparisons. Positions are the same in both arrays, so the
  // user id is taken from the text as written: "user=Batch" gives "Batch".
  for (size_t i = 0; i <= kAccountLength; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(written[i])));
  // A negative size becomes 0; cast directly it would turn into a huge length.
  const size_t outSize = size > 0 ? static_cast<size_t>(size) : 0;
  if (std::strcmp(upper, "UIUSER") == 0) {
    copyUserId(userId, outSize, clientId);
  } else if (std::strcmp(upper, "VXAGENT") == 0) {
    copyUserId(userId, outSize, "");
  } else if (std::strncmp(upper, kUserPrefix, kUserPrefixLength) == 0 && !NamesNoUser(written + kUserPrefixLength)) {
    copyUserId(userId, outSize, written + kUserPrefixLength);
  } else {
    // Another form, or "USER=" naming no user.
    TracePrintf(kCheckItem, RAS1_DETAIL, "Invalid MSGACCOUNT value, it is :[%s]\n", written);
    return 0;
  }
  return 1;
}

}  // namespace zvx
