// The command-file reader of the queue-manager agent and its statements: the
// file is cut into statements, each dispatched to its parser, which fills the
// configuration container. No error stops the reader: each is reported with
// its catalogue message and reading goes on.
#pragma once


#include "zvx/runtime/agf_base_container.h"

namespace zvx {

// Buffer sizes of the reader (text plus end mark).
inline constexpr int kLineSize = 80;
inline constexpr int kStatementSize = 2400;
// PERFORM INCLUDE nests at most this many files below the command file.
inline constexpr int kMaxIncludeDepth = 16;

// Reads the command file at path and dispatches every statement in it.
void parse_file(const char* path);
// Dispatches one statement; the parsers may cut the text.
void parse_cmd(char* statement);

// Which SET statement a statement is: the index of its second word among
// GROUP, MANAGER, CHANNEL, QUEUE, AGENT, EVENTQIN, EVENTQOUT, EVENTLOG,
// QACCESS, or -1 for any other statement.
inline constexpr int kSetGroup = 0;
inline constexpr int kSetManager = 1;
int SetStatementKind(const char* statement);

// parse_token results.
inline constexpr int kTokenOption = 0;
inline constexpr int kTokenNoOption = 1;
// The keyword or the value does not fit its buffer; nothing is taken.
inline constexpr int kTokenTooLong = 2;
// A second "(": keyword and value are split as for an option, the value
// being the text after the last "(" alone. A parser takes such a value only
// for an option whose value is a number or a keyword word: as a name, mask or
// user list it is one the file does not say (NAME(APP(*) is no mask "*").
inline constexpr int kTokenSecondOpen = 3;
// Splits keyword(value) into buffers of the given sizes (text plus end mark).
int parse_token(const char* option, char* keyword, int keywordSize, char* value, int valueSize);

// Keep a list value one option: blanks inside the keyword's parentheses become
// commas, or are removed.
void parse_PrepareComma(char* statement, const char* keyword);
void parse_PrepareSpace(char* statement, const char* keyword);
// 1 for "UIUSER", "VXAGENT" or "USER=..." in any case, else 0.
int parse_checkAuthAccount(const char* account);

void parse_perform(char* statement);
void perform_include(char* statement);
void perform_startmon(char* statement);
void perform_startup(char* statement);
void perform_shutdown(char* statement);
void parse_agent(char* statement);

void parse_group(char* statement, int like, const char* likeName);
void parse_manager(char* statement, int like, const char* likeName);
// A copy of the first group named `name` (found 1), else of the default group.
AGFCISetGroup find_grp(const char* name, int* found);
// A copy of the first manager named `name` by name or nickname (found 1), else
// a manager built from the default group.
AGFCISetManager find_mgr(const char* name, int* found);
// A SET MANAGER statement refused whole (a line past the statement width, a
// statement past its buffer): when no manager is defined yet, an entry that
// names no queue manager is appended, so that start-up monitors none rather
// than the default queue manager in place of the one the statement named.
void RefuseManagerStatement();
// 1 a mask (contains "*" and is longer than one character), 2 a defined
// manager's exact name, else 0.
int validate_name(const char* name);
// A name some queue manager could have: 1 to 48 characters of A-Z, a-z, 0-9,
// ".", "/", "_" and "%", as the middleware names its queue managers.
bool IsQueueManagerName(const char* name);

void parse_queue(char* statement);
void parse_channel(char* statement);
int find_queue_index(const AGFCISetQueue& entry, int* found);
int find_channel_index(const AGFCISetChannel& entry, int* found);
void parse_EventQ(char* statement, int kind);
void parse_EventQIn(char* statement);
void parse_EventQOut(char* statement);
void parse_EventLog(char* statement);

void parse_qaccess(char* statement);

}  // namespace zvx
