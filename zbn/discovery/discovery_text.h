// Text readers of self-discovery, kept apart from the files and processes
// they read so that each can be tested and fuzzed on plain text: the
// "/proc/<pid>/stat" record, the package lines of the package list, the
// registry markers printed after a profile script, the install properties
// and the toolkit installer's files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zbn {

// The command name and the start time (clock ticks after boot) of a
// "/proc/<pid>/stat" record. The numeric fields are read after the last ")",
// so a command name holding blanks or ")" cannot shift them; the name is the
// text after "(" up to its first blank or ")". False when the record is malformed.
bool parseProcStat(std::string_view text, std::string* commandName, unsigned long long* startTicks);

// The number after "btime " on the first line of "/proc/stat" that has that
// form; 0 when there is none.
unsigned long long parseBootTime(std::string_view text);

// Whether line contains pattern, "." in the pattern matching any character.
bool containsPattern(std::string_view line, std::string_view pattern, bool ignoreCase);

// The version of a package query over the package list's output: lines that
// contain queryWord (case-insensitive), of those the lines that contain
// extraction (case-sensitive), each giving its second field at "-"; the first
// word of those fields, cut to 8 characters. False (version untouched) when no
// line contains queryWord, as the query then fails.
bool selectPackageVersion(std::string_view output, std::string_view queryWord, std::string_view extraction,
                          std::string* version);

// The text between the markers "@@**" and "**@@" in the first 1024 bytes of
// output; false when they are not both there, the second more than 4
// characters after the first.
bool extractBetweenMarkers(std::string_view output, std::string* text);

// The install directory of the first line holding tag ("=6.0", "=6.1"): from
// the line's first "/" up to the "=" after it. Empty when there is none.
std::string installDirectoryFromProperties(std::string_view text, std::string_view tag);

// The rest of the first line that begins with prefix ("location="), or false.
bool lineValue(std::string_view text, std::string_view prefix, std::string* value);

// Scans an installed.xml: 1 when a line holds both "offering" and
// "plovane.toolkit"; from that line on, the first line holding
// "cic.info.version" ends the scan and, when "value='" follows it, gives the
// version (at most 21 characters).
int scanInstalledXml(std::string_view text, std::string* version);

// The first whitespace-delimited word of text, at most maxLength characters.
std::string firstWord(std::string_view text, size_t maxLength);

}  // namespace zbn
