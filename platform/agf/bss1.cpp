/*
 * Offers C-style platform services: environment lookup with a default, system and user facts
 * copied into a caller's buffer, ASCII upper-casing, and a lock over a pthread mutex. A fact that
 * cannot be had becomes an empty string inside and a 0 from BSS1_Info. Success is 1 there, but 0
 * from the lock functions, which otherwise return an error number.
 */
#include "agf/bss1.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string loginName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size; 16384 bytes serve then.
  std::vector<char> work(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null. The
  // name points into work, so it is returned as a copy.
  if (getpwuid_r(geteuid(), &entry, work.data(), work.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return {};
  return found->pw_name;
}

std::string infoText(int item) {
  struct utsname names {};
  switch (item) {
    case BSS1_INFO_SYSTEM_NAME: {
      char host[256] = {};
      // One byte is held back so that a name cut to fit still ends in the zero set above.
      if (gethostname(host, sizeof host - 1) != 0) return {};
      return host;
    }
    case BSS1_INFO_OS_TYPE:
      return uname(&names) == 0 ? names.sysname : "";
    case BSS1_INFO_OS_VERSION:
      return uname(&names) == 0 ? names.release : "";
    case BSS1_INFO_USER:
      return loginName();
    default:
      return {};
  }
}

}  // namespace

const char* BSS1_GetEnv(const char* name, const char* defaultValue) {
  if (name == nullptr) return defaultValue;
  const char* value = std::getenv(name);
  return value != nullptr ? value : defaultValue;
}

int BSS1_Info(int item, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  std::string text = infoText(item);
  if (text.empty()) return 0;
  // Longer text is cut and still counts as success: with size 4, "Linux" becomes "Lin".
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 1;
}

void BSS1_ToUpper(char* text, int length) {
  if (text == nullptr) return;
  for (int i = 0; i < length && text[i] != '\0'; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

int BSS1_InitializeLock(BSS1_LOCK* lock) {
  return lock != nullptr ? pthread_mutex_init(&lock->mutex, nullptr) : EINVAL;
}
int BSS1_GetLock(BSS1_LOCK* lock) { return lock != nullptr ? pthread_mutex_lock(&lock->mutex) : EINVAL; }
int BSS1_ReleaseLock(BSS1_LOCK* lock) {
  return lock != nullptr ? pthread_mutex_unlock(&lock->mutex) : EINVAL;
}
int BSS1_DestroyLock(BSS1_LOCK* lock) {
  return lock != nullptr ? pthread_mutex_destroy(&lock->mutex) : EINVAL;
}
