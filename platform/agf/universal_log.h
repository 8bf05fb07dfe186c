// The framework's universal log: messages that a person reads about the
// agents of the host. Each call appends one line, "YYYY-MM-DD HH:MM:SS ",
// the identifier, a blank and the text (control characters shown as blanks),
// to the file named by AGF_UNIVERSAL_LOG (created with mode 0600). When that
// is unset, nothing is written.
#pragma once

// The third argument is reserved and not used.
void QNAGF_insert_log(const char* id, const char* text, const char* third);
