// Small tables bound to the framework the way the generated bindings do it,
// for the framework's tests and the test agent: ZTSQUEUE (pulled: five
// queues), ZTSEVENT (pushed through ztsevent_manager::EventArrived) and
// ZTSSTATS (pulled: one row showing the terms its request received).
#pragma once

#include <atomic>
#include <cstdint>

#include "agf/qnagf.h"

#pragma pack(push, 1)
struct ztsqueue_data_t {
  char qname[16];
  int32_t depth;
  char status[8];
  char cmwuid[16];   // the request's CMWUID term as received
  char requser[16];  // that term unscrambled: the requesting user
  uint32_t maxdepth;
};
struct ztsevent_data_t {
  int32_t seq;
  char text[32];
};
struct ztsstats_data_t {
  char stat_uid[20];  // the request's STAT_UID term as received
  char statuser[20];  // that term unscrambled
  char name[20];      // the request's NAME term as received
};
#pragma pack(pop)
static_assert(sizeof(ztsqueue_data_t) == 64);
static_assert(sizeof(ztsevent_data_t) == 36);
static_assert(sizeof(ztsstats_data_t) == 60);

// The rows ZTSQUEUE's sample yields (before filtering), in order.
struct TestQueue {
  const char* name;
  int32_t depth;
  const char* status;
  uint32_t maxdepth;
};
extern const TestQueue kTestQueues[5];

// The registration functions, as a table loader calls them.
int ztsqueue_init();
int ztsevent_init();
int ztsstats_init();

// How often the framework asked ColumnIsException, over all requests.
extern std::atomic<long> ztsColumnTests;
// What the last ZTSEVENT request saw in its constructor: its Handle(), and
// whether UseHandle found it then.
extern std::atomic<unsigned long> ztsHandleInConstructor;
extern std::atomic<bool> ztsUsableInConstructor;

class ztsevent_manager : public TableManager {
 public:
  ztsevent_manager();
  qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) override;
  static int EventArrived(ztsevent_data_t* rows, int count);
  int AddDataToEvent(ztsevent_data_t* rows, int count);
  // The number of open requests on the table.
  static int OpenRequests();
};

// Fills a text column: blank padded, cut to the width.
void ztsFill(char* column, int width, const char* text);

// A column of a table bound the way the generated bindings do it: its name,
// its name in filter terms, its place in the row and its type.
struct TestColumn {
  const char* name;
  const char* filterName;
  int16_t offset, length, type;
};
// What such a binding answers over its column list: a column's description
// (GetColumnInfo), and one filter term tested on the row's column of that
// filter name with the framework's test for its type (ColumnIsException; 0
// for a column the list does not have).
int testColumnInfo(const TestColumn* columns, int count, ColumnInfo* info, int index);
int testColumnIsException(const TestColumn* columns, int count, char* row, const char* column, _IntfOper op,
                          char* value);
