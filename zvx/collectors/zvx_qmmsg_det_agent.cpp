/*
 * Gets one message and turns its descriptor and headers into rows, one field value per row.
 * MessageDetailRows locates each header and passes it as a Record, with the number of bytes
 * available, to a DetailWriter, which walks a table of Field entries and stops at the first field
 * that does not fit. Option and flag words are split by MaskedDetailRows into a row per group of
 * bits that is set. The same row buffer is refilled for each field and handed to the sink at once,
 * so a sink has to take what it needs before it returns.
 */
#include "zvx_qmmsg_det_agent.h"

#include <cstddef>
#include <cstring>
#include <span>

#include "agf/qnagf.h"
#include "vx/vxc.h"
#include "zvx/access/enumerate.h"
#include "zvx/access/field_format.h"
#include "zvx/access/free_data.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/request_user.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_message.h"

namespace zvx {

namespace {

constexpr int kGetOne = 2;
constexpr int kMissingKeysMessage = 61;
constexpr int kText = kEnumText, kCoded = kEnumCoded, kInteger = kEnumInteger, kTenths = kEnumCodedTenths,
              kDotted = kEnumDottedBytes, kHex = kEnumHexBytes;

// One field of a record: its key, where it lies and how it is shown.
struct Field {
  int key;
  // Counts from the start of the record; the negative values are markers for the row's own
  // columns, not positions.
  int offset;
  int length;
  int kind;
};

// Keys 10 and 11 show the row's own msgid and correlid columns.
constexpr int kRowMsgId = -1, kRowCorrelId = -2;

// Bytes 48 to 95 are the two 24-byte ids, which keys 10 and 11 show from the row's columns
// instead.
constexpr Field kDescriptor[] = {
    {1, 8, 4, kCoded},    {2, 12, 4, kCoded},   {3, 16, 4, kTenths},    {4, 20, 4, kCoded},
    {5, 24, 4, kCoded},   {6, 28, 4, kCoded},   {7, 32, 8, kText},      {8, 40, 4, kInteger},
    {9, 44, 4, kCoded},   {10, kRowMsgId, 48, kText}, {11, kRowCorrelId, 48, kText}, {12, 96, 4, kInteger},
    {13, 100, 48, kText}, {14, 148, 48, kText}, {15, 196, 12, kText},   {16, 208, 32, kDotted},
    {17, 240, 32, kText}, {18, 272, 4, kCoded}, {19, 276, 28, kText},   {20, 304, 8, kText},
    {21, 312, 8, kText},  {22, 320, 4, kText},
};
// From key 44 on, the fields belong to a descriptor embedded at 104, so their offsets are those of
// kDescriptor plus 104: 24 becomes 128 and 272 becomes 376.
constexpr Field kTransmission[] = {
    {42, 8, 48, kText},     {43, 56, 48, kText},    {44, 128, 4, kCoded},   {45, 132, 4, kCoded},
    {46, 136, 8, kText},    {47, 152, 24, kHex},    {48, 176, 24, kHex},    {49, 200, 4, kInteger},
    {50, 376, 4, kCoded},   {51, 380, 28, kText},   {52, 408, 8, kText},    {53, 416, 8, kText},
    {54, 424, 4, kText},
};
constexpr Field kDeadLetter[] = {
    {23, 8, 4, kCoded},    {24, 12, 48, kText},  {25, 60, 48, kText},  {26, 108, 4, kCoded}, {27, 112, 4, kCoded},
    {28, 116, 8, kText},   {29, 124, 4, kCoded}, {30, 128, 28, kText}, {31, 156, 8, kText},  {32, 164, 8, kText},
};
// The last entry ends at byte 48, so a header that yields all these fields also holds the four
// words distributionRecords reads.
constexpr Field kDistribution[] = {
    {55, 12, 4, kCoded},   {56, 16, 4, kCoded},   {57, 20, 8, kText},    {58, 28, 4, kCoded},
    {59, 32, 4, kCoded},   {60, 36, 4, kInteger}, {61, 40, 4, kInteger}, {62, 44, 4, kInteger},
};
constexpr Field kObjectRecord[] = {{63, 0, 48, kText}, {64, 48, 48, kText}};
constexpr int kObjectRecordLength = 96;
// Put-message-record fields with the flag that makes each present.
struct RecordField {
  int32_t flag;
  Field field;
};
// Only flagged fields exist in a record, packed in this order, so the offsets of 0 are replaced
// while writing. Flags 0x09 give a 28-byte record: key 65 at 0 and key 68 at 24.
constexpr RecordField kPutMsgRecord[] = {
    {0x01, {65, 0, 24, kHex}}, {0x02, {66, 0, 24, kHex}}, {0x04, {67, 0, 24, kHex}},
    {0x08, {68, 0, 4, kCoded}}, {0x10, {69, 0, 32, kText}},
};
constexpr Field kExtension[] = {
    {33, 12, 4, kCoded},   {34, 16, 4, kCoded},   {35, 20, 8, kText},    {36, 28, 4, kCoded},  {37, 32, 24, kHex},
    {38, 56, 4, kInteger}, {39, 60, 4, kInteger}, {40, 64, 4, kCoded},   {41, 68, 4, kInteger},
};
constexpr Field kReference[] = {
    {70, 12, 4, kCoded},   {71, 16, 4, kCoded},   {72, 20, 8, kText},    {73, 28, 4, kCoded},
    {74, 32, 8, kText},    {75, 40, 24, kHex},    {76, 64, 4, kInteger}, {77, 68, 4, kInteger},
    {78, 72, 4, kInteger}, {79, 76, 4, kInteger}, {80, 80, 4, kInteger}, {81, 84, 4, kInteger},
    {82, 88, 4, kInteger}, {83, 92, 4, kInteger}, {84, 96, 4, kInteger}, {85, 100, 4, kInteger},
    {86, 104, 4, kInteger},
};

constexpr int32_t kReportMasks[] = {0x07000000, 0x00E00000, 0x00000700, 0x00003800, 0x00000080,
                                    0x00000040, 0x08000000, 0x00000001, 0x00000002};
constexpr int32_t kFlagMasks[] = {0x01, 0x02, 0x04, 0x08, 0x10};

// Copies the bytes because a header may start at an address not aligned for an int32_t.
int32_t read32(const unsigned char* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Fills the row's three parameter columns for one field; ZVX_Enumerate gets the value column and
// the local name buffer to write to, and parm_type is then taken from that buffer.
void setValue(zvx_qmmsg_det_data_t& row, int key, const void* value, int length, int kind) {
  char name[kEnumNameSize] = {};
  row.parm_name = key;
  ZVX_Enumerate(row.parm_value, sizeof row.parm_value, value, length, kind, kEnumMessageDetail, key, name);
  FillString(row.parm_type, name, sizeof row.parm_type, sizeof row.parm_type);
}

// The bytes of one record: where it starts and how many of them the message holds.
struct Record {
  const unsigned char* start;
  long available;
  // The end may touch the limit: with 100 available, offset 96 and length 4 fit, length 5 does
  // not.
  bool holds(long offset, long length) const { return offset >= 0 && length >= 0 && offset + length <= available; }
};

class DetailWriter {
 public:
  // Only references are kept, so row and sink must live as long as the writer.
  DetailWriter(zvx_qmmsg_det_data_t& row, const DetailRowSink& emit) : row_(row), emit_(emit) {}

  // One field's row (or rows, for the split fields); false when the record does not hold it.
  bool field(const Record& record, const Field& f) {
    // Tested before holds, which rejects negative offsets.
    if (f.offset == kRowMsgId || f.offset == kRowCorrelId) {
      const char* column = f.offset == kRowMsgId ? row_.msgid : row_.correlid;
      char text[48];
      std::memcpy(text, column, sizeof text);
      setValue(row_, f.key, text, sizeof text, f.kind);
      emit_(row_);
      return true;
    }
    if (!record.holds(f.offset, f.length)) return false;
    const unsigned char* at = record.start + f.offset;
    if (f.length == 4) {
      const int32_t value = read32(at);
      // Keys 1, 40 and 59 are the words made of bits. Zero has no bit to list and falls through to
      // one plain row.
      const DetailMasks* masks = f.key == 1 ? &kReport : f.key == 40 ? &kFlags : f.key == 59 ? &kFields : nullptr;
      if (masks != nullptr && value != 0) {
        MaskedDetailRows(row_, f.key, value, *masks, emit_);
        return true;
      }
    }
    setValue(row_, f.key, at, f.length, f.kind);
    emit_(row_);
    return true;
  }
  // The fields of a record in order, up to the first one it does not hold.
  bool fields(const Record& record, std::span<const Field> list) {
    // False tells the caller the record is incomplete; rows already emitted stay.
    for (const Field& f : list)
      if (!field(record, f)) return false;
    return true;
  }

 private:
  static constexpr DetailMasks kReport = DetailMasks::kReport;
  static constexpr DetailMasks kFlags = DetailMasks::kMessageFlags;
  static constexpr DetailMasks kFields = DetailMasks::kPutMsgRecFields;
  zvx_qmmsg_det_data_t& row_;
  const DetailRowSink& emit_;
};

// The records behind a distribution header: object record r at ObjectRecOffset
// + 96 r, put-message record r after r records of the selected fields' size;
// a record that does not fit in the data ends the rows.
void distributionRecords(DetailWriter& writer, const Record& header) {
  // Relies on the caller having written all of kDistribution first, which proves bytes 32 to 47
  // are present.
  const int32_t fields = read32(header.start + 32);
  const int32_t present = read32(header.start + 36);
  const long objects = read32(header.start + 40);
  const long putRecords = read32(header.start + 44);
  // Flags 0x13 give 24 + 24 + 32 = 80 bytes per record.
  long recordSize = 0;
  for (const RecordField& present : kPutMsgRecord)
    if ((fields & present.flag) != 0) recordSize += present.field.length;
  // The count comes from the message, so each record is checked against the data; a count too
  // large ends at the first record that does not fit.
  for (long r = 0; r < present; ++r) {
    const long objectAt = objects + kObjectRecordLength * r;
    if (!header.holds(objectAt, kObjectRecordLength)) return;
    writer.fields(Record{header.start + objectAt, kObjectRecordLength}, kObjectRecord);
    const long recordAt = putRecords + recordSize * r;
    if (!header.holds(recordAt, recordSize)) return;
    long offset = 0;
    for (const RecordField& present : kPutMsgRecord) {
      if ((fields & present.flag) == 0) continue;
      Field f = present.field;
      f.offset = static_cast<int>(offset);
      writer.field(Record{header.start + recordAt, recordSize}, f);
      offset += f.length;
    }
  }
}

}  // namespace

void MaskedDetailRows(zvx_qmmsg_det_data_t& row, int key, int32_t value, DetailMasks masks,
                      const DetailRowSink& emit) {
  const std::span<const int32_t> list =
      masks == DetailMasks::kReport ? std::span<const int32_t>(kReportMasks) : std::span<const int32_t>(kFlagMasks);
  // A report value of 0x01000800 gives two rows, 0x01000000 from the first mask and 0x00000800
  // from the fourth. Bits outside the listed masks give none.
  for (const int32_t mask : list) {
    if ((value & mask) == 0) continue;
    const int32_t part = value & mask;
    setValue(row, key, &part, 4, kCoded);
    emit(row);
  }
}

void MessageDetailRows(zvx_qmmsg_det_data_t& row, const VXMessage& message, const DetailRowSink& emit) {
  DetailWriter writer(row, emit);
  const VXMD& md = message.GetMessageDescriptor();
  // The descriptor comes from the message object, not from the data, so it is written even when
  // there is no data.
  writer.fields(Record{reinterpret_cast<const unsigned char*>(&md), static_cast<long>(sizeof md)}, kDescriptor);

  // The smaller length bounds every header. Without an address it is 0, so the lambda below
  // refuses them all.
  const long end = message.Address() != nullptr ? std::min(message.DataLength(), message.Size()) : 0;
  auto header = [&](VXMessage::Header which, Record* out) {
    const unsigned char* at = message.HeaderAt(which);
    if (at == nullptr) return false;
    // The record runs to the end of the data: a header at 100 in 500 bytes gets 400.
    const long offset = at - message.Address();
    if (offset < 0 || offset >= end) return false;
    *out = Record{at, end - offset};
    return true;
  };
  Record record{};
  if (header(VXMessage::TransmissionHeader, &record)) writer.fields(record, kTransmission);
  if (header(VXMessage::DeadLetterHeader, &record)) writer.fields(record, kDeadLetter);
  // The records are located by words in the header, so they are tried only when it is whole.
  if (header(VXMessage::DistributionHeader, &record) && writer.fields(record, kDistribution))
    distributionRecords(writer, record);
  if (header(VXMessage::ExtensionHeader, &record)) writer.fields(record, kExtension);
  if (header(VXMessage::ReferenceHeader, &record)) writer.fields(record, kReference);
}

}  // namespace zvx

zvx_qmmsg_det_agent::zvx_qmmsg_det_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_det_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_det_agent::~zvx_qmmsg_det_agent() { TakeSampleDestructor(); }

void zvx_qmmsg_det_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_det_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  keys.read(*this, false);
}

void zvx_qmmsg_det_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_det_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

// Key 1 here, like 40 and 59 in the next two methods, must match the key DetailWriter::field
// splits, because ZVX_Enumerate is given the key along with the value.
void zvx_qmmsg_det_agent::ParseReportOptions(zvx_qmmsg_det_data_t& row, int32_t report) {
  zvx::MaskedDetailRows(row, 1, report, zvx::DetailMasks::kReport, [this](zvx_qmmsg_det_data_t& r) { AddData(&r, 1); });
}

void zvx_qmmsg_det_agent::ParseMessageFlags(zvx_qmmsg_det_data_t& row, int32_t flags) {
  zvx::MaskedDetailRows(row, 40, flags, zvx::DetailMasks::kMessageFlags,
                        [this](zvx_qmmsg_det_data_t& r) { AddData(&r, 1); });
}

void zvx_qmmsg_det_agent::ParsePMRFields(zvx_qmmsg_det_data_t& row, int32_t fields) {
  zvx::MaskedDetailRows(row, 59, fields, zvx::DetailMasks::kPutMsgRecFields,
                        [this](zvx_qmmsg_det_data_t& r) { AddData(&r, 1); });
}

void zvx_qmmsg_det_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_det_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // Refused terms go on to get a status row; without usable keys there is only the log entry.
  if (keys.refused.empty() && !keys.toBytes()) {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(zvx::kMissingKeysMessage, "zvx_qmmsg_det_agent");
    return;
  }
  zvx_qmmsg_det_data_t row;
  std::memset(&row, ' ', sizeof row);
  // Blank bytes would read as 0x20202020 in these integers, so each is reset to 0.
  for (int32_t* field : {&row.parm_name, &row.status, &row.parm_1, &row.parm_2, &row.parm_3, &row.parm_4, &row.parm_5,
                         &row.parm_6, &row.parm_9, &row.parm_18, &row.parm_23, &row.parm_26, &row.parm_27,
                         &row.parm_29, &row.parm_33, &row.parm_34, &row.parm_36, &row.parm_40, &row.parm_44,
                         &row.parm_45, &row.parm_50, &row.parm_55, &row.parm_56, &row.parm_58, &row.parm_59,
                         &row.parm_68, &row.parm_70, &row.parm_71, &row.parm_73})
    *field = 0;
  zvx::FillMessageKeyColumns(row, keys, *originNode);
  if (!keys.refused.empty()) {
    zvx::LogRefusedTerm("zvx_qmmsg_det_agent", keys.refused);
    row.status = zvx::kRefusedTermStatus;
    InsertRow(reinterpret_cast<char*>(&row));
    return;
  }
  char user[zvx::kRequestUserWidth + 1];
  zvx::ZVX_RequestUser(keys.userField, keys.userLength, user);

  zvx::MessageManRequest* request = nullptr;
  const int status = zvx::ZVX_MsgManipulate(&request, zvx::kGetOne, originNode, keys.queueName, keys.msgIdBytes,
                                            keys.correlIdBytes, keys.tagBytes, user, nullptr, nullptr);
  if (status != 0) {
    row.status = status;
    AddData(&row, 1);
  } else if (request != nullptr && !request->Results().isEmpty()) {
    // Only the first result is shown; a successful call without results returns no row.
    zvx::MessageDetailRows(row, *request->Results().first(), [this](zvx_qmmsg_det_data_t& r) { AddData(&r, 1); });
  }
  // Released after the rows, because they are formatted from the message's own bytes.
  zvx::ZVX_FreeData(request);
}
