/*
 * Converts names between their plain form, blank-padded fields and directory names, and finds the
 * name of a user. The conversions work on copies and keep no state. isValidName rejects "!" and
 * "&", which is what lets a checked name come back unchanged from its directory form.
 */
#include "vx/names.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vx {

std::string toDirectoryForm(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '.') c = '!';
    else if (c == '/') c = '&';
  }
  return out;
}

std::string fromDirectoryForm(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '!') c = '.';
    else if (c == '&') c = '/';
  }
  return out;
}

std::string fieldText(const char* field, size_t length) {
  size_t n = 0;
  while (n < length && field[n] != '\0') ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

// The blanks go in first so that a short text is padded; one of full length leaves no blank or NUL
// behind it.
void setField(char* field, size_t length, std::string_view text) {
  std::memset(field, ' ', length);
  std::memcpy(field, text.data(), std::min(length, text.size()));
}

bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > 48) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '/' ||
           c == '_' || c == '%';
  });
}

std::string userNameOf(unsigned uid) {
  passwd pw{}, *result = nullptr;
  std::vector<char> buffer(4096);
  // A missing entry also returns 0, with a null result, so both are checked.
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr) return pw.pw_name;
  return std::to_string(uid);
}

std::string currentUserName() { return userNameOf(geteuid()); }

}  // namespace vx
