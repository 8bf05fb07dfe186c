// The request and table classes of the agent framework stand-in: every table
// binding derives its request class from qnagf and its manager from
// TableManager. The framework creates one request object per open request
// through the manager's CreateQnagf, calls TakeSample at each sample, filters
// rows with CheckForException (calling back ColumnIsException once per term)
// and delivers the rows inserted with InsertRow or pushed through Dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class qnagf;
class TableManager;
class QnagfAutomationCapsule;

// Opaque to the agents: what the framework knows of one request.
struct RequestDetail;
struct ContextInfo;

namespace agf {
struct RequestState;   // the framework's side of one request
struct ManagerState;   // the framework's side of one table manager
struct CapsuleState;   // the framework's side of one take-action command
}  // namespace agf

// Column type codes of ColumnInfo::type.
enum : int16_t {
  AGF_COLUMN_INTEGER = 3,    // signed 32-bit integer, host byte order
  AGF_COLUMN_UNSIGNED = 4,   // unsigned 32-bit integer, host byte order
  AGF_COLUMN_CHARACTER = 9,  // fixed-width characters, blank padded, no terminator
  AGF_COLUMN_UTF8 = 12,      // fixed-width UTF-8 text, described and filtered like 9
};

// One column of a table's row record, as GetColumnInfo describes it.
struct ColumnInfo {
  const char* name;  // lower-case column name; the filter name is its upper-case form
  int16_t offset;    // offset of the column in the row
  int16_t length;    // bytes; 4 for integer columns
  int16_t type;      // AGF_COLUMN_*
};

// A filter term's comparison: the column's value against the term's value.
enum _IntfOper : int16_t {
  INTF_EQ = 1,  // equal
  INTF_NE = 2,  // not equal
  INTF_GE = 3,  // lower bound: column >= value
  INTF_LE = 4,  // upper bound: column <= value
  INTF_LT = 5,  // column < value
  INTF_GT = 6,  // column > value
};

// Logical connector of a filter term: 7 ends an AND group (the next term
// starts a new group; the request's filter is the OR of its groups).
enum : int16_t {
  FLT1_LOGICAL_AND = 6,
  FLT1_LOGICAL_END_GROUP = 7,
};

// Value types of a filter term.
enum : int32_t {
  FLT1_VALUE_TEXT = 452,     // value points to valueLength bytes of text, NUL-terminated after them
  FLT1_VALUE_INTEGER = 496,  // value points to a 32-bit integer in host byte order (valueLength 4)
};

// One filter term of a request, handed out by qnagf::GetFilterInfo. The
// framework owns the term and its texts for the life of the request.
struct FLT1_FILTERINFO {
  int16_t logical;       // FLT1_LOGICAL_*: 7 ends an AND group
  int16_t compare;       // _IntfOper
  int32_t function;      // function code; 0 for a plain comparison
  const char* column;    // upper-case filter name of the column, terminated
  int32_t valueType;     // FLT1_VALUE_*
  uint16_t valueLength;  // bytes of the value (at most 32767)
  const char* value;     // the value (see valueType)
};

// The request class: base of every table binding's request class. Virtual
// operations stand in this slot order: PrintSelf, TakeSample, NumColumns,
// GetColumnInfo, ExecuteCommand, destructor, InsertRow, CheckForException,
// ColumnIsException, CommandCompleted (the binding adds AddData after them).
class qnagf {
 public:
  qnagf(RequestDetail* detail, ContextInfo* context, TableManager* manager);

  virtual void PrintSelf();
  virtual void TakeSample() = 0;
  virtual int NumColumns() = 0;
  virtual int GetColumnInfo(ColumnInfo* info, int index) = 0;
  // A command of a situation's action on this request; 0 = accepted.
  virtual int ExecuteCommand(char* command, int length, char* user);
  virtual ~qnagf();
  // Copies one row of the row size into the request's rows: 0 = accepted,
  // non-zero = no more rows (no row size set, or the request is full).
  virtual int InsertRow(char* row);
  // Non-zero when the row satisfies the request's filter: the OR of its AND
  // groups, each term tested with ColumnIsException. No terms: every row.
  virtual int CheckForException(char* row);
  virtual int ColumnIsException(char* row, char* column, _IntfOper op, char* value) = 0;
  // Called by FinishedAutomationCommand before the command is ended.
  virtual void CommandCompleted(QnagfAutomationCapsule* capsule);

  // One term's truth for a character column of the given width (trailing
  // blanks and NULs of the column and the value are not significant).
  static int IsException(_IntfOper op, char* field, char* value, int width);
  // One term's truth for an integer column; value points to the term's 32-bit integer.
  static int IsException(_IntfOper op, long field, char* value);
  static int IsException(_IntfOper op, unsigned long field, char* value);
  static int IsException(_IntfOper op, int field, char* value);
  static int IsException(_IntfOper op, unsigned int field, char* value);

  // Row buffer.
  void SetRowSize(unsigned long bytes);
  void SetAllocationDefault(unsigned long rows);  // rows allocated first; default 6
  // The sample is about to insert this many rows: room for them is made at once.
  void ExpectRows(unsigned long rows);
  char* Data(int index);                          // row index, or null outside the rows held
  int NumDataItems();
  int NumRowsAllocated();
  unsigned long AllocationDefault();
  unsigned long RowSize();
  void ClearCount();

  // Pushed rows: UseHandle takes a use of the request with that handle (null
  // before the framework has opened it and after it has ended), serialised
  // with its samples; Dispatch sends the rows held now to the requester
  // (0 = sent); Drop ends the use. Handle() is valid from the constructor on.
  unsigned long Handle();
  static qnagf* UseHandle(unsigned long handle);
  int Dispatch();
  void Drop();

  // The request.
  int GetFilterInfo(FLT1_FILTERINFO** term);  // 0 and the next term; non-zero when none is left
  void ResetFilterInfo();                     // GetFilterInfo starts again from the first term
  char* DestinationNode();                    // never null; may be empty
  char* SituationName();                      // null when the request has none
  const char* RequestUser();                  // the user the framework authenticated for the request
  int _get_sampletype();                      // 3: snapshot with row limits
  long Interval();                            // seconds between samples; 0 = no timed samples
  long _get_interval();                       // Interval() * 1000
  void _set_interval(long seconds);
  const char* TableName();
  const char* ApplicationName();
  void DumpThresholds();
  // 0 and the column's description when the table has a column of that
  // (upper- or lower-case) name; non-zero otherwise.
  int GetColumnInfoByName(ColumnInfo* info, char* name);

  // Subnodes the request is addressed to (its destination node, when given).
  int OnSubnodeList(char* node);
  void ResetGetSubnode();
  char* GetSubnode();  // the next subnode, null after the last

  // Ends a take-action command: CommandCompleted, then the requester is answered.
  void FinishedAutomationCommand(QnagfAutomationCapsule* capsule);

  // The framework's side of this request (not for agents).
  agf::RequestState& State() { return *state_; }

 private:
  qnagf(const qnagf&) = delete;
  qnagf& operator=(const qnagf&) = delete;
  std::shared_ptr<agf::RequestState> state_;
};

// One list of the open requests of a table, walked under TableManager::lock.
class QnagfList;

class QnagfListIter {
 public:
  explicit QnagfListIter(QnagfList& list);
  explicit QnagfListIter(QnagfList* list);
  explicit QnagfListIter(TableManager* manager);
  qnagf* Next();  // the next open request, null at the end

 private:
  QnagfList* list_;
  size_t position_;
};

// Base of every table binding's manager.
class TableManager {
 public:
  TableManager(const char* application, const char* table);
  virtual ~TableManager();
  // Called once at framework shutdown; the default does nothing.
  virtual void Shutdown(unsigned long reason);
  virtual qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) = 0;

  // Registers the manager with the framework: 0, or non-zero when a table of
  // that name is already registered or the manager is null.
  static int RegisterWithManager(TableManager* manager);

  // The manager's lock: held while its list of open requests is walked.
  void lock();
  void unlock();
  QnagfList& List();
  QnagfList* GetQnagfList() { return &List(); }

  const char* ApplicationName() const;
  const char* TableName() const;

  agf::ManagerState& State() { return *state_; }

 private:
  TableManager(const TableManager&) = delete;
  TableManager& operator=(const TableManager&) = delete;
  std::unique_ptr<agf::ManagerState> state_;
};

// Request tables registered through the remote manager (the configuration
// agent's tables); the same registry as TableManager::RegisterWithManager.
class RemoteManager {
 public:
  static int RegisterClass(TableManager* manager);
};

// One take-action command on its way to the agent's callback.
class QnagfAutomationCapsule {
 public:
  explicit QnagfAutomationCapsule(agf::CapsuleState* state);
  char* Command();        // the command text, terminated
  char* User();           // the authenticated user who issued it
  qnagf* Request();       // the request that carries the command (table "CLACTRMT" for a direct one)
  int DataRowNum();       // the row of that request that triggered the command
  int IsUTF8command();    // 1: the command text is UTF-8
  void SetResults(long result);
  void SetMessage(char* message);

  // The framework's side of the command (not for agents).
  agf::CapsuleState& State() { return *state_; }

 private:
  agf::CapsuleState* state_;
};

// Result of a table registration when the manager could not be created.
constexpr int AGF_NO_MANAGER = 0x21060002;
// Result of GetColumnInfo for an index outside the columns.
constexpr int AGF_BAD_COLUMN_INDEX = 0x21060007;
