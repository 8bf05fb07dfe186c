// The framework's message catalogues. An agent opens its catalogue file once
// (zqlmsom), writes numbered messages with text inserts to the message log
// (zqlmswm), formats them into its own buffer (zqlmsrm) and closes the
// catalogue at the end (zqlmscm). Messages are found by identifier in every
// catalogue that is open.
//
// Catalogue file format (UTF-8 text):
//   - blank lines and lines whose first character is '#' are ignored;
//   - the first other line is "@catalogue 1";
//   - every further line is one message: its identifier (1 to 16 characters
//     A-Z and 0-9), one blank, and its text (at most 512 bytes);
//   - in a text, "{n}" (n from 1 to 16) stands for insert n and "{{" for "{";
//     any other "{" is an error; an insert the caller did not give is empty;
//   - an identifier appears once; a line holds at most 1024 bytes, the file
//     at most 1 MiB and 10 000 messages.
//
// A formatted message is the identifier, " - " and the text with its inserts.
// The message log is the file named by AGF_MESSAGE_LOG (appended, created with
// mode 0600), standard error when that is unset; each message is one line:
// "YYYY-MM-DD HH:MM:SS " and the formatted message, control characters of the
// inserts shown as blanks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Status codes of the catalogue routines.
enum : int {
  ZQLMS_SUCCESS = 0,
  ZQLMS_BAD_ARGUMENT = 1,
  ZQLMS_NOT_THERE = 5,       // no such file or message; file not readable
  ZQLMS_PROTOCOL_ERROR = 6,  // malformed catalogue
  ZQLMS_SHORTAGE = 7,        // catalogue too large, or too many catalogues open
};

// An open catalogue, as zqlmsom fills it: 8 opaque bytes.
struct ZQLMS_HANDLE {
  uint32_t slot;
  uint32_t serial;
};
static_assert(sizeof(ZQLMS_HANDLE) == 8);

// A caller's buffer: a pointer, its length and a 16-bit zero.
struct ZQLMS_BUFFER {
  char* text;
  uint16_t length;
  uint16_t zero;
};

// Opens the catalogue file (the first nameLength bytes of fileName).
int zqlmsom(const char* fileName, int nameLength, ZQLMS_HANDLE* handle);
// Writes message id with count inserts (const char*, null taken as empty) to
// the message log. ZQLMS_NOT_THERE when no open catalogue has the message;
// the line then shows the identifier and the inserts.
int zqlmswm(const char* id, int count, ...);
// Formats message id with count inserts into text (terminated, cut to its
// length); the second buffer gets an empty string. ZQLMS_NOT_THERE when no
// open catalogue has the message (text then holds the identifier, " - " and
// the inserts).
int zqlmsrm(const char* id, ZQLMS_BUFFER* text, ZQLMS_BUFFER* second, int count, ...);
// Closes the catalogue; ZQLMS_BAD_ARGUMENT for a handle that is not open.
int zqlmscm(ZQLMS_HANDLE* handle);

namespace agf {

// The messages of one catalogue by identifier.
using CatalogueTexts = std::map<std::string, std::string, std::less<>>;

// Reads a catalogue's bytes; a status above, ZQLMS_SUCCESS with the messages.
int parseCatalogue(std::string_view bytes, CatalogueTexts* out);

// The formatted message: identifier, " - ", the text with its inserts.
std::string formatCatalogueMessage(std::string_view id, std::string_view text, int count,
                                   const char* const* inserts);

}  // namespace agf
