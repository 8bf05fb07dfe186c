// Test tables bound like the generated bindings.
#include "agf/test_tables.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "agf/agf.h"
#include "agf/egg1.h"

const TestQueue kTestQueues[5] = {
    {"Q.A", 5, "RUNNING", 100}, {"Q.B", 10, "RUNNING", 200}, {"Q.C", 50, "STOPPED", 300},
    {"Q.D", 75, "RUNNING", 4000000000u}, {"Q.E", 0, "STOPPED", 10},
};

std::atomic<long> ztsColumnTests{0};
std::atomic<unsigned long> ztsHandleInConstructor{0};
std::atomic<bool> ztsUsableInConstructor{false};

void ztsFill(char* column, int width, const char* text) {
  std::memset(column, ' ', static_cast<size_t>(width));
  std::memcpy(column, text, std::min(std::strlen(text), static_cast<size_t>(width)));
}

int testColumnInfo(const TestColumn* columns, int count, ColumnInfo* info, int index) {
  if (index < 0 || index >= count) return AGF_BAD_COLUMN_INDEX;
  *info = {columns[index].name, columns[index].offset, columns[index].length, columns[index].type};
  return 0;
}

int testColumnIsException(const TestColumn* columns, int count, char* row, const char* column, _IntfOper op,
                          char* value) {
  for (int i = 0; i < count; ++i) {
    const TestColumn& c = columns[i];
    if (std::strcmp(column, c.filterName) != 0) continue;
    if (c.type == AGF_COLUMN_INTEGER) {
      int32_t v;
      std::memcpy(&v, row + c.offset, 4);
      return qnagf::IsException(op, static_cast<long>(v), value);
    }
    if (c.type == AGF_COLUMN_UNSIGNED) {
      uint32_t v;
      std::memcpy(&v, row + c.offset, 4);
      return qnagf::IsException(op, static_cast<unsigned long>(v), value);
    }
    return qnagf::IsException(op, row + c.offset, value, c.length);
  }
  return 0;
}

namespace {

const TestColumn kQueueColumns[] = {
    {"qname", "QNAME", 0, 16, AGF_COLUMN_CHARACTER},     {"depth", "DEPTH", 16, 4, AGF_COLUMN_INTEGER},
    {"status", "STATUS", 20, 8, AGF_COLUMN_CHARACTER},   {"cmwuid", "CMWUID", 28, 16, AGF_COLUMN_CHARACTER},
    {"requser", "REQUSER", 44, 16, AGF_COLUMN_CHARACTER}, {"maxdepth", "MAXDEPTH", 60, 4, AGF_COLUMN_UNSIGNED},
};
const TestColumn kEventColumns[] = {
    {"seq", "SEQ", 0, 4, AGF_COLUMN_INTEGER},
    {"text", "TEXT", 4, 32, AGF_COLUMN_CHARACTER},
};
const TestColumn kStatsColumns[] = {
    {"stat_uid", "STAT_UID", 0, 20, AGF_COLUMN_CHARACTER},
    {"statuser", "STATUSER", 20, 20, AGF_COLUMN_CHARACTER},
    {"name", "NAME", 40, 20, AGF_COLUMN_CHARACTER},
};

// The generated row-set pattern over a column list.
template <class Row, const TestColumn* Columns, int Count>
class TestBase : public qnagf {
 public:
  TestBase(RequestDetail* detail, ContextInfo* context, TableManager* manager) : qnagf(detail, context, manager) {
    SetRowSize(sizeof(Row));
    SetAllocationDefault(2);
  }
  int NumColumns() override { return Count; }
  int GetColumnInfo(ColumnInfo* info, int index) override { return testColumnInfo(Columns, Count, info, index); }
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override {
    ++ztsColumnTests;
    return testColumnIsException(Columns, Count, row, column, op, value);
  }
  virtual int AddData(Row* rows, int count) {
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
      if (CheckForException(reinterpret_cast<char*>(&rows[i])) != 0) result = InsertRow(reinterpret_cast<char*>(&rows[i]));
    }
    return result;
  }
};

class ztsqueue_agent : public TestBase<ztsqueue_data_t, kQueueColumns, 6> {
 public:
  ztsqueue_agent(RequestDetail* d, ContextInfo* c, TableManager* m) : TestBase(d, c, m) {
    std::memset(user_, ' ', sizeof user_);
    FLT1_FILTERINFO* term = nullptr;
    while (GetFilterInfo(&term) == 0) {
      if (std::strcmp(term->column, "CMWUID") == 0) {
        userLength_ = std::min<int>(term->valueLength, 16);
        std::memcpy(user_, term->value, static_cast<size_t>(userLength_));
      }
      // A term on QNAME "BOOM" makes the sample fail, for the framework's tests.
      if (std::strcmp(term->column, "QNAME") == 0 && std::strncmp(term->value, "BOOM", 4) == 0) boom_ = true;
    }
  }
  void TakeSample() override {
    if (boom_) throw std::runtime_error("boom");
    char clear[17] = {};
    std::memcpy(clear, user_, 16);
    if (userLength_ > 0) EGG1_UnScramble(clear, userLength_, 1);
    clear[userLength_] = '\0';
    for (const TestQueue& queue : kTestQueues) {
      ztsqueue_data_t row;
      ztsFill(row.qname, 16, queue.name);
      row.depth = queue.depth;
      ztsFill(row.status, 8, queue.status);
      std::memcpy(row.cmwuid, user_, 16);
      ztsFill(row.requser, 16, clear);
      row.maxdepth = queue.maxdepth;
      AddData(&row, 1);
    }
  }

 private:
  char user_[16];
  int userLength_ = 0;
  bool boom_ = false;
};

class ztsevent_agent : public TestBase<ztsevent_data_t, kEventColumns, 2> {
 public:
  // Keeps its handle as an agent that finds its request later by handle does.
  ztsevent_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : TestBase(detail, context, manager) {
    ztsHandleInConstructor = Handle();
    qnagf* early = UseHandle(Handle());
    ztsUsableInConstructor = early != nullptr;
    if (early != nullptr) early->Drop();
  }
  void TakeSample() override {}
};

class ztsstats_agent : public TestBase<ztsstats_data_t, kStatsColumns, 3> {
 public:
  ztsstats_agent(RequestDetail* d, ContextInfo* c, TableManager* m) : TestBase(d, c, m) {
    std::memset(&row_, ' ', sizeof row_);
    FLT1_FILTERINFO* term = nullptr;
    while (GetFilterInfo(&term) == 0) {
      const size_t length = std::min<size_t>(term->valueLength, 20);
      if (std::strcmp(term->column, "STAT_UID") == 0) {
        std::memcpy(row_.stat_uid, term->value, length);
        std::memcpy(row_.statuser, term->value, length);
        EGG1_UnScramble(row_.statuser, static_cast<int>(length), 1);
      } else if (std::strcmp(term->column, "NAME") == 0) {
        std::memcpy(row_.name, term->value, length);
      }
    }
  }
  void TakeSample() override { AddData(&row_, 1); }

 private:
  ztsstats_data_t row_;
};

class ztsstats_manager : public TableManager {
 public:
  ztsstats_manager() : TableManager("ZTS", "ZTSSTATS") {}
  qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) override {
    return new ztsstats_agent(detail, context, this);
  }
};

class ztsqueue_manager : public TableManager {
 public:
  ztsqueue_manager() : TableManager("ZTS", "ZTSQUEUE") {}
  qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) override {
    return new ztsqueue_agent(detail, context, this);
  }
};

ztsevent_manager* eventManager = nullptr;

}  // namespace

ztsevent_manager::ztsevent_manager() : TableManager("ZTS", "ZTSEVENT") {}

qnagf* ztsevent_manager::CreateQnagf(RequestDetail* detail, ContextInfo* context) {
  return new ztsevent_agent(detail, context, this);
}

int ztsevent_manager::EventArrived(ztsevent_data_t* rows, int count) {
  return eventManager != nullptr ? eventManager->AddDataToEvent(rows, count) : 0;
}

int ztsevent_manager::AddDataToEvent(ztsevent_data_t* rows, int count) {
  int result = 0;
  lock();
  QnagfListIter iter(GetQnagfList());
  while (qnagf* request = iter.Next()) {
    qnagf::UseHandle(request->Handle());
    static_cast<ztsevent_agent*>(request)->AddData(rows, count);
    if (int dispatched = request->Dispatch(); dispatched != 0) result = dispatched;
    request->ClearCount();
    request->Drop();
  }
  unlock();
  return result;
}

int ztsevent_manager::OpenRequests() {
  if (eventManager == nullptr) return 0;
  eventManager->lock();
  int count = 0;
  QnagfListIter iter(eventManager->GetQnagfList());
  while (iter.Next() != nullptr) ++count;
  eventManager->unlock();
  return count;
}

int ztsqueue_init() {
  static ztsqueue_manager* manager = new ztsqueue_manager;
  return TableManager::RegisterWithManager(manager);
}

int ztsstats_init() {
  static ztsstats_manager* manager = new ztsstats_manager;
  return TableManager::RegisterWithManager(manager);
}

int ztsevent_init() {
  if (eventManager == nullptr) eventManager = new ztsevent_manager;
  return TableManager::RegisterWithManager(eventManager);
}
