// Facts about the host and the monitored queue manager, and the conversion of
// received integers and text into this machine's byte order and character set.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zvx {

// The encoding value of this machine's integers (little-endian).
inline constexpr long kNativeEncoding = 546;

void GetSystemName(char* buffer, int size);
// The host's node name; the buffer holds 65 characters.
void GetHostName(char* buffer);
void GetVXVersionID(char* buffer, int size);
void GetVXMPlatform(long* platform);
int GetVXMgrType();

// Start date (YYYYMMDD) and time (HHMMSS00) of the queue manager; both empty
// when not found. The buffers hold 9 characters; the name buffer is
// overwritten with "Default" when it is empty or a single blank.
void GetVXMStartDateTime(char* managerName, char* date, char* time);
void UNIXGetVXMStartDateTime(char* managerName, char* date, char* time);
// One search of the process list; 0 or a reason code (1, 2 or 8).
int UNIXGetVXMStrDateTime(char* managerName, char* date, char* time, char* commandBuffer);

// Start-time search codes.
inline constexpr int kStartNoCapture = 1;
inline constexpr int kStartNoRead = 2;
inline constexpr int kStartNotRunning = 8;
const char* StartTimeReason(int code);

// Finds the queue manager's start in a process listing (the output of
// "ps -ef"): the fifth column (HH:MM:SS, HH:MM, MonDD or YYYY) of the first
// line whose program is the execution controller and whose -m argument is the
// whole name, read relative to now. Returns 0 or kStartNotRunning.
int ParseVXMStartColumn(std::string_view listing, const char* managerName, time_t now, char* date, char* time);

// Runs "ps -ef" and gives its output; 0, kStartNoCapture or kStartNoRead.
int ReadProcessListing(std::string& listing);
// Replaces the listing source (tests); NULL restores "ps -ef".
void SetProcessListingSource(int (*source)(std::string& listing));

void Translate(int32_t& value, long encoding);
void Translate(char* text, long length, long ccsid);

}  // namespace zvx
