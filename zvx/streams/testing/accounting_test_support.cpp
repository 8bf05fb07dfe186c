/*
 * Writes PCF messages byte by byte, turns them into PCFMessage objects, and reads back what the
 * containers make of them. PCFWriter appends each structure to one buffer and counts the top-level
 * ones; MessageBytes puts a header with that count in front, and NewMessage wraps the bytes.
 * CollectMutatedMessages damages copies of such byte vectors before handing them on, so the code
 * here that walks a message relies on neither counts nor lengths alone. The two ReadAllRows
 * functions then query a container through row sinks.
 */
#include "accounting_test_support.h"

#include <cstring>
#include <initializer_list>
#include <random>

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/streams/accounting_container.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/statistics_container.h"
#include "zvx/streams/vxi_accounting.h"
#include "zvx/streams/vxi_statistics.h"
#include "zvx/runtime/vx_message.h"

namespace zvx::testing {

// Appends the value in the byte order of the host, as MessageBytes does with the header, so both
// parts of a message agree.
void PCFWriter::append32(int32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  data_.insert(data_.end(), bytes, bytes + 4);
}

PCFWriter& PCFWriter::integer(int32_t id, int32_t value) {
  // Four words in fixed order: type, structure length, id, value. The length of 16 covers all four
  // words.
  for (int32_t v : std::initializer_list<int32_t>{kPCFInteger, 16, id, value}) append32(v);
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::string(int32_t id, const std::string& text, bool exact) {
  std::string padded = text;
  // Rounds the size up to a multiple of 4 with blanks: 5 characters become 8, while 8 or 0 stay as
  // they are.
  if (!exact) padded.resize((text.size() + 3) / 4 * 4, ' ');
  const int32_t length = static_cast<int32_t>(padded.size());
  // The structure length includes the trailing padding, the string length does not: an exact text
  // of 5 bytes gives 20 + 8 = 28 and a string length of 5.
  for (int32_t v : std::initializer_list<int32_t>{kPCFString, 20 + (length + 3) / 4 * 4, id, 0, length}) append32(v);
  data_.insert(data_.end(), padded.begin(), padded.end());
  // The outer remainder turns a padding of 4 into 0: 5 bytes get 3 NULs, 8 bytes get none. The
  // next structure thus starts on a 4-byte boundary.
  data_.resize(data_.size() + ((4 - padded.size() % 4) % 4), 0);
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::bytes(int32_t id, const std::vector<uint8_t>& data) {
  const int32_t length = static_cast<int32_t>(data.size());
  // As for strings but with a 16-byte fixed part: 5 bytes of data give a structure length of 24
  // and a data length of 5.
  for (int32_t v : std::initializer_list<int32_t>{kPCFByteString, 16 + (length + 3) / 4 * 4, id, length}) append32(v);
  data_.insert(data_.end(), data.begin(), data.end());
  data_.resize(data_.size() + ((4 - data.size() % 4) % 4), 0);
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::integers(int32_t id, const std::vector<int32_t>& values) {
  const int32_t n = static_cast<int32_t>(values.size());
  // Three values give a length of 16 + 12 = 28 and a count of 3; an empty list is written as the
  // 16-byte fixed part alone.
  for (int32_t v : std::initializer_list<int32_t>{kPCFIntegerList, 16 + 4 * n, id, n}) append32(v);
  for (int32_t v : values) append32(v);
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::integers64(int32_t id, const std::vector<int64_t>& values) {
  const int32_t n = static_cast<int32_t>(values.size());
  for (int32_t v : std::initializer_list<int32_t>{kPCFInteger64List, 16 + 8 * n, id, n}) append32(v);
  for (int64_t v : values) {
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    data_.insert(data_.end(), bytes, bytes + 8);
  }
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::integer64(int32_t id, int64_t value) {
  // The fourth word is written as 0 and puts the value at offset 16; with its 8 bytes the
  // structure is 24 long.
  for (int32_t v : std::initializer_list<int32_t>{kPCFInteger64, 24, id, 0}) append32(v);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  data_.insert(data_.end(), bytes, bytes + 8);
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::group(int32_t id, const PCFWriter& members) {
  // The length of 16 covers the group's own four words only. Its members follow as structures of
  // their own, and the member count alone tells how many belong to it.
  for (int32_t v : std::initializer_list<int32_t>{kPCFGroup, 16, id, members.count()}) append32(v);
  data_.insert(data_.end(), members.data().begin(), members.data().end());
  // A group counts as one structure whatever it holds, so the header's parameter count leaves its
  // members out.
  ++count_;
  return *this;
}

PCFWriter& PCFWriter::interval(const std::string& startDate, const std::string& startTime,
                               const std::string& endDate, const std::string& endTime) {
  return string(2711, startDate).string(2712, startTime).string(2707, endDate).string(2708, endTime);
}

int64_t WalkPCF(PCFMessage* message) {
  int64_t sum = 0;
  PCFMessageIterator p(message);
  // The header's count is only an upper limit: the walk also ends at a null iterator or at a
  // length of zero or less, which damaged messages can contain.
  for (int i = 0; i < message->NumberParameters() && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    sum += p.Parameter() + p.Type();
    if (p.Type() != kPCFGroup) continue;
    // A second iterator enters the group so that p stays on the group structure for the outer
    // loop's own step.
    PCFMessageIterator member(p);
    // Read while the iterator still stands on the group structure, before MapInnerGroup takes it
    // to the members.
    const int count = member.Count();
    member.MapInnerGroup();
    for (int m = 0; m < count && !member.IsNull() && member.Length() > 0; ++m, ++member)
      sum += member.Parameter() + member.Type();
  }
  return sum;
}

std::vector<uint8_t> MessageBytes(int32_t command, const PCFWriter& parameters) {
  VXCFH header = VXCFHDefault;
  header.Command = command;
  header.ParameterCount = parameters.count();
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes.insert(bytes.end(), parameters.data().begin(), parameters.data().end());
  return bytes;
}

// The size passed on is that of the vector, not one worked out from the header, so a message cut
// short keeps a parameter count larger than its contents.
std::unique_ptr<PCFMessage> NewMessage(const std::vector<uint8_t>& bytes) {
  VXMessage received(bytes.data(), static_cast<long>(bytes.size()));
  return std::make_unique<PCFMessage>(received);
}

std::string Text(const char* column, size_t width) {
  // Stops at the first NUL or at the width, so a completely filled column needs no terminator.
  // Blanks are then dropped from the end only, and a column of blanks gives an empty string.
  size_t length = strnlen(column, width);
  while (length > 0 && column[length - 1] == ' ') --length;
  return std::string(column, length);
}

void CollectMutatedMessages(const std::vector<std::vector<uint8_t>>& seeds,
                            const std::function<void(PCFMessage*)>& collect, const std::function<void()>& readAll) {
  // The fixed seed makes every run produce the same sequence of changes, so a failing round can be
  // repeated.
  std::mt19937 random(20261214);
  for (int round = 0; round < 3000; ++round) {
    // Works on a copy, so changes do not pile up in the seeds. There must be at least one seed,
    // and each must be longer than 36 bytes, because the size less 36 is used as a divisor below.
    std::vector<uint8_t> bytes = seeds[round % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      // Leaves the first 36 bytes to the parameter-count case: with 56 bytes the position lies
      // between 36 and 55.
      const size_t at = 36 + random() % (bytes.size() - 36);
      switch (random() % 5) {
        case 0:  // any byte
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1: {  // a 32-bit field, often a length, a count or a type
          const int32_t values[] = {-1, 0, 1, 3, 4, 16, 20, 23, 255, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
          // Rounds down to a 4-byte boundary: 47 becomes 44. After an odd cut the field may reach
          // past the end, as 44 does in 46 bytes, and is then left alone.
          const size_t field = at & ~size_t{3};
          if (field + 4 <= bytes.size()) std::memcpy(bytes.data() + field, &values[random() % 11], 4);
          break;
        }
        case 2:  // cut short
          bytes.resize(at);
          break;
        case 3:  // lengthened with arbitrary bytes
          for (int extra = static_cast<int>(random() % 64); extra > 0; --extra)
            bytes.push_back(static_cast<uint8_t>(random()));
          break;
        default:  // the header's parameter count
          bytes[32] = static_cast<uint8_t>(random());
      }
      // With 36 bytes left the next change would take a remainder by zero, so the message goes out
      // with the changes made so far.
      if (bytes.size() <= 36) break;
    }
    auto message = NewMessage(bytes);
    collect(message.get());
    // True in rounds 49, 99 and so on up to 2999, which makes 60 calls; the one after the loop is
    // the 61st.
    if (round % 50 == 49) readAll();
  }
  readAll();
}

void ReadAllRows(AGFAccountingContainer& container) {
  VXIAccountingRows vxiRows;
  QueueAccountingRows queueRows;
  MessageDetailRows detailRows;
  CallDetailRows callRows;
  // One zeroed row of each type serves all the calls below; the sinks keep copies of the rows
  // added to them.
  zvx_qmvxiacct_data_t vxiRow{};
  zvx_qmq_acct_data_t queueRow{};
  zvx_qmvximdet_data_t detailRow{};
  zvx_qmvxicdet_data_t callRow{};
  for (int kind : {0, 1}) {
    container.GetVXIAccounting(vxiRows, vxiRow, kind, nullptr);
    container.GetQueueAccounting(queueRows, queueRow, kind, nullptr, "Q1");
  }
  for (AGFAccountStatisticsBase* r : container.VXIRecords().records()) {
    // The cast is unchecked and relies on VXIRecords holding AGFVXIAccounting objects only.
    const int handle = static_cast<AGFVXIAccounting*>(r)->SampleHandle();
    container.GetVXIDetail(detailRows, detailRow, handle, 0);
    container.GetVXIDetail(callRows, callRow, handle, 0);
    r->Print();
  }
  for (AGFAccountStatisticsBase* r : container.QueueRecords().records()) {
    // Queue records carry a sample handle per group, not one per record, so details are requested
    // group by group.
    for (auto* group : static_cast<AGFQueueAccounting*>(r)->groups)
      container.GetQueueDetail(detailRows, detailRow, group->SampleHandle(), 0);
    r->Print();
  }
  container.GetVXIAccounting(vxiRows, vxiRow, 2, nullptr);
  container.GetQueueAccounting(queueRows, queueRow, 2, nullptr, nullptr);
  // Detail requests in their other form: handle 0 with a last argument of 1, where the loops above
  // pass a record's handle and 0.
  container.GetVXIDetail(detailRows, detailRow, 0, 1);
  container.GetVXIDetail(callRows, callRow, 0, 1);
  container.GetQueueDetail(detailRows, detailRow, 0, 1);
  // Comes after all the reads, so the rows above do not depend on what the check does to the
  // container.
  container.CheckOverdue();
}

// Same sequence as for accounting, with channels added. Channel records have no detail request
// here and are only printed.
void ReadAllRows(AGFStatisticsContainer& container) {
  VXIStatisticsRows vxiRows;
  QueueStatisticsRows queueRows;
  ChannelStatisticsRows channelRows;
  MessageDetailRows detailRows;
  CallDetailRows callRows;
  zvx_qmvxistat_data_t vxiRow{};
  zvx_qmq_stat_data_t queueRow{};
  zvx_qmch_stat_data_t channelRow{};
  zvx_qmvximdet_data_t detailRow{};
  zvx_qmvxicdet_data_t callRow{};
  for (int queryType : {0, 1}) {
    container.GetVXIStatistics(vxiRows, vxiRow, queryType);
    container.GetQueueStatistics(queueRows, queueRow, queryType, "Q1");
    container.GetChannelStatistics(channelRows, channelRow, queryType, "CH1");
  }
  for (AGFAccountStatisticsBase* r : container.VXIRecords().records()) {
    const int handle = static_cast<AGFVXIStatistics*>(r)->SampleHandle();
    container.GetVXIDetail(detailRows, detailRow, handle, 0);
    container.GetVXIDetail(callRows, callRow, handle, 0);
    r->Print();
  }
  for (AGFAccountStatisticsBase* r : container.QueueRecords().records()) {
    for (auto* group : static_cast<AGFQueueStatistics*>(r)->groups)
      container.GetQueueDetail(detailRows, detailRow, group->SampleHandle(), 0);
    r->Print();
  }
  for (AGFAccountStatisticsBase* r : container.ChannelRecords().records()) r->Print();
  container.GetVXIStatistics(vxiRows, vxiRow, 2);
  container.GetQueueStatistics(queueRows, queueRow, 2, nullptr);
  container.GetChannelStatistics(channelRows, channelRow, 2, nullptr);
  container.GetVXIDetail(detailRows, detailRow, 0, 1);
  container.GetVXIDetail(callRows, callRow, 0, 1);
  container.GetQueueDetail(detailRows, detailRow, 0, 1);
  container.CheckOverdue();
}

}  // namespace zvx::testing
