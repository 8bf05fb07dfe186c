// The base of every accounting and statistics record: copies of PCF
// parameters, array formatting, rates and counts, the row initialisers of the
// accounting and statistics tables and the process-wide sample-handle counter;
// the header common to every record made from one message; and the owning
// list of records of one kind with its retention check.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>

#include "zvx/runtime/memory_manager.h"

struct zvx_qmvxiacct_data_t;
struct zvx_qmq_acct_data_t;
struct zvx_qmvximdet_data_t;
struct zvx_qmvxistat_data_t;
struct zvx_qmq_stat_data_t;
struct zvx_qmch_stat_data_t;
struct zvx_qmvxicdet_data_t;

namespace zvx {

class PCFMessageIterator;

// Seconds after its creation from which a record is no longer kept for a history read.
inline constexpr int64_t kRecordOverdueSeconds = 1800;

class AGFASInfoBase : public CMMemoryManager {
 public:
  AGFASInfoBase() = default;
  virtual ~AGFASInfoBase() = default;

  // bytes is the size of the caller's array: bytes/4 elements of 32 bits, bytes/8 of 64 bits.

  // A PCF date (YYYY-MM-DD) and time (HH.MM.SS or HH:MM:SS) as local seconds
  // since 1970 in *result; 0 (result unchanged) when either is missing or empty.
  static int ConvertDateTime(time_t& result, const char* date, const char* time);
  // Copies the leading values of an integer list (64-bit list) parameter.
  static void PCFIntArray(PCFMessageIterator& parameter, int32_t* values, int bytes);
  static void PCFInt64Array(PCFMessageIterator& parameter, int64_t* values, int bytes);
  // Copies at most size - 1 characters of a string parameter without its padding.
  static void PCFCopyString(char* destination, int size, PCFMessageIterator& parameter);
  // Values as signed decimals separated by ","; a number that does not fit is
  // left out with everything after it.
  static void FormatInt64Array(char* out, int outSize, const int64_t* values, int bytes);
  // Values as unsigned decimals separated by "," (trace output), within outSize.
  static void FormatIntArray(char* out, int outSize, const int32_t* values, int bytes);
  // The 16-character time stamp of a PCF date and time; out unchanged when
  // either is missing or out is too small.
  static void FormatDateTime(char* out, int outSize, const char* date, const char* time);

  // Rates per 100 seconds of the interval, truncated, kept in 32 bits.
  static void MakeIntArrayRate(int32_t& rate, int32_t& count, const int32_t* values, int bytes, int interval);
  static void MakeInt64ArrayRate(int32_t& rate, int64_t& total, const int64_t* values, int bytes, int interval);
  // count -1 when the total exceeds 2147483647.
  static void MakeInt64ArrayRate(int32_t& rate, int32_t& count, const int64_t* values, int bytes, int interval);
  static void MakeInt64ArrayRate(int32_t& rate, char* text, int textSize, const int64_t* values, int bytes,
                                 int interval);
  static void GetIntRateCount(int32_t& rate, int32_t& count, int32_t value, int interval);

  static int32_t GetMinValue(const int32_t* values, int bytes);
  static int32_t GetMaxValue(const int32_t* values, int bytes);
  static int32_t GetAvgValue(const int32_t* values, int bytes);

  // Spreads a per-object-type array over the object-type columns of a call-detail row.
  static int BaseGetCallDetail(zvx_qmvxicdet_data_t& row, const int32_t* values, int bytes, int interval);

  static void initIntArray(int32_t* values, int32_t value, int bytes);
  static void initInt64Array(int64_t* values, int32_t value, int bytes);
  static void initWithNull(void* buffer, int length);
  static void initWithSpace(void* buffer, int length);

  // Mark every data column of a row as holding no value (-1, blanks).
  static void initVXIAccountingData(zvx_qmvxiacct_data_t& row);
  static void initQueueAccountingData(zvx_qmq_acct_data_t& row);
  static void initMessageDetailData(zvx_qmvximdet_data_t& row);
  static void initVXIStatisticsData(zvx_qmvxistat_data_t& row);
  static void initQueueStatisticsData(zvx_qmq_stat_data_t& row);
  static void initChannelStatisticsData(zvx_qmch_stat_data_t& row);
  static void initCallDetailData(zvx_qmvxicdet_data_t& row);

  // The next sample handle of the process (collection thread only).
  static int32_t getNextSampleHandle();
  // Set at program start to the clock's seconds; wraps as an unsigned 32-bit value.
  static uint32_t uiBaseSampleHandle;
};

class AGFAccountStatisticsBase : public AGFASInfoBase {
 public:
  AGFAccountStatisticsBase();
  ~AGFAccountStatisticsBase() override = default;

  // Writes the common fields to the trace.
  virtual void Print();
  // Equal when made at the same second.
  virtual bool operator==(const AGFAccountStatisticsBase& other) const { return created == other.created; }
  // Stores the current parameter when it is one of the six common header parameters.
  virtual int parsePCF(PCFMessageIterator& parameter);

  void init();
  // secElapsed from the interval's start and end, at least 1; 0 when either cannot be converted.
  int MakeSecElapsed();
  int isOverdue(time_t now) const { return created + kRecordOverdueSeconds < now ? 1 : 0; }
  int canDelete(int tableHistory, int messageHistory, int callHistory) const;
  int isHisAccess() const { return hisAccess; }
  int isMessageHis() const { return messageHis; }
  int isCallHis() const { return callHis; }

  char qmgrName[49];
  char startDate[13];
  char startTime[9];
  char endDate[13];
  char endTime[9];
  int32_t commandLevel = -1;
  time_t created;
  int32_t hisAccess = 0;
  int32_t messageHis = 0;
  int32_t callHis = 0;
  int32_t secElapsed = 1;
};

// The records of one kind, oldest first; owns them.
class AGFASBaseList {
 public:
  AGFASBaseList() = default;
  ~AGFASBaseList();
  AGFASBaseList(const AGFASBaseList&) = delete;
  AGFASBaseList& operator=(const AGFASBaseList&) = delete;

  void append(AGFAccountStatisticsBase* record) { records_.push_back(record); }
  // Keeps the newest `keep` records; an older one goes once no active history
  // read still needs it, or once it is overdue.
  void check(unsigned keep, int tableHistory, int messageHistory, int callHistory);
  void check(unsigned keep, int tableHistory, int messageHistory, int callHistory, time_t now);

  size_t entries() const { return records_.size(); }
  const std::list<AGFAccountStatisticsBase*>& records() const { return records_; }

 private:
  std::list<AGFAccountStatisticsBase*> records_;
};

}  // namespace zvx
