// Names and fixed-length fields of the middleware: directory form of queue-manager
// names, blank-padded fields, object-name checks.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vx {

// Directory form of a queue-manager name: "." becomes "!" and "/" becomes "&".
std::string toDirectoryForm(std::string_view name);
std::string fromDirectoryForm(std::string_view name);

// The text of a fixed field: up to the first NUL, trailing blanks removed.
std::string fieldText(const char* field, size_t length);
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return fieldText(field, N);
}

// Fills a fixed field with blanks and copies the text (cut to the field) to its start.
void setField(char* field, size_t length, std::string_view text);
template <size_t N>
void setField(char (&field)[N], std::string_view text) {
  setField(field, N, text);
}

// The login name of a user id (the number as text when it has none), and of this process's user.
std::string userNameOf(unsigned uid);
std::string currentUserName();

// A valid object or queue-manager name: 1 to 48 characters of A-Z a-z 0-9 . / _ %.
bool isValidName(std::string_view name);

}  // namespace vx
