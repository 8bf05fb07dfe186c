/*
 * Fetches one message through ZVX_MsgManipulate and dumps its data as rows of offset, hexadecimal
 * and text. The constructor reads the keys; TakeSample checks them, gets the message and wraps the
 * stored copy and, if present, the converted copy as DumpedData for MessageDataRows. That function
 * cuts the stored bytes into chunks at character boundaries, and ConvertedSide follows it by the
 * same number of characters, since the two copies can differ in byte length. Both views point into
 * the request's messages, so the request is released only after the last row.
 */
#include "zvx_qmmsg_data_agent.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "agf/qnagf.h"
#include "zvx/access/free_data.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/request_user.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/utf8_conversion.h"
#include "zvx/runtime/vx_message.h"

namespace zvx {

namespace {

constexpr int kGetContents = 4;
constexpr int kMissingKeysMessage = 61;
constexpr long kChunkBytes = 16;
constexpr long kBytesWithoutConverter = 4;
constexpr int kUtf8Limit = 61;   // the stored copy's text per row
constexpr int kTextWidth = 62;   // between the asterisks of a UTF-8 column
constexpr int kUtf8Buffer = 127;
constexpr char kCharFrame[] = "*                *  ";

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Returns an empty pointer when ICU cannot open the character set; the stored side then falls back
// to rows of fixed size and the converted side writes no text.
Converter openConverter(int32_t ccsid) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_openCCSID(ccsid, UCNV_IBM, &error);
  if (U_FAILURE(error)) {
    ucnv_close(converter);
    return nullptr;
  }
  return Converter(converter);
}

// Ends of the characters of data, read one after another; *failed when a read
// failed (the data after the last end could not be read as a character).
std::vector<long> characterEnds(UConverter* converter, const unsigned char* data, long length, bool* failed) {
  // Ends are offsets from the start of data: the UTF-8 bytes 41 C3 A9 give 1 and 3.
  std::vector<long> ends;
  const char* start = reinterpret_cast<const char*>(data);
  const char* source = start;
  const char* limit = start + length;
  *failed = false;
  while (source < limit) {
    UErrorCode error = U_ZERO_ERROR;
    const char* before = source;
    ucnv_getNextUChar(converter, &source, limit, &error);
    // A read that does not advance counts as failed too, otherwise the loop would not end.
    if (U_FAILURE(error) || source <= before) {
      *failed = true;
      break;
    }
    ends.push_back(source - start);
  }
  return ends;
}

// A UTF-8 column: an asterisk, the text cut at a character boundary to 62
// bytes and padded with blanks, an asterisk.
void frameText(char* column, const char* text, int length) {
  // Backing up happens only when the text was cut: if a 64-byte text has a three-byte character at
  // bytes 61 to 63, n goes from 62 to 61 and that character is left out.
  int n = std::min(length, kTextWidth);
  while (n > 0 && n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  column[0] = '*';
  std::memset(column + 1, ' ', kTextWidth);
  std::memcpy(column + 1, text, static_cast<size_t>(n));
  column[kTextWidth + 1] = '*';
}

int toUtf8(char* buffer, const unsigned char* bytes, long length, int32_t ccsid) {
  if (length <= 0) {
    std::memset(buffer, 0, kUtf8Buffer);
    return 0;
  }
  const int n = ConvertStringToUTF8(0, buffer, kUtf8Buffer, reinterpret_cast<const char*>(bytes),
                                    static_cast<int>(length), ccsid);
  // The length stops at the first null byte in the buffer, so text behind a converted null is not
  // shown.
  return static_cast<int>(strnlen(buffer, static_cast<size_t>(std::min(n, kUtf8Buffer))));
}

// Steps the converted copy by a number of characters and shows them.
class ConvertedSide {
 public:
  // Keeps a reference to data, which must outlive this object. A missing copy leaves converter_
  // empty, which turns show into a no-op.
  explicit ConvertedSide(const DumpedData& data) : data_(data) {
    if (data.bytes != nullptr && data.length >= 0) converter_ = openConverter(data.ccsid);
  }
  void show(zvx_qmmsg_data_data_t& row, long characters) {
    // Without a converter the column keeps what the caller put in it; TakeSample has filled it
    // with blanks.
    if (converter_ == nullptr) return;
    const char* start = reinterpret_cast<const char*>(data_.bytes);
    const char* source = start + position_;
    const char* limit = start + data_.length;
    for (long i = 0; i < characters && source < limit; ++i) {
      UErrorCode error = U_ZERO_ERROR;
      const char* before = source;
      ucnv_getNextUChar(converter_.get(), &source, limit, &error);
      if (U_FAILURE(error) || source <= before) {
        // The position goes back before the unreadable character, so later calls start at the same
        // bytes again instead of skipping them.
        source = before;
        break;
      }
    }
    const long from = position_;
    position_ = source - start;
    char text[kUtf8Buffer + 1] = {};
    const int length = toUtf8(text, data_.bytes + from, position_ - from, data_.ccsid);
    frameText(row.ucnvr_data, text, length);
  }

 private:
  const DumpedData& data_;
  Converter converter_;
  long position_ = 0;
};

void emitChunk(zvx_qmmsg_data_data_t& row, const DumpedData& stored, long offset, long length,
               const DataRowSink& emit) {
  char disp[8];
  // The callers keep offset below 0x10000, so four digits are enough: offset 26 becomes 001A.
  std::snprintf(disp, sizeof disp, "%04lX", offset);
  std::memcpy(row.disp, disp, sizeof row.disp);
  std::memcpy(row.char_data, kCharFrame, sizeof row.char_data);
  ZVX_HexToChars(row.hex_data, stored.bytes + offset, sizeof row.hex_data, static_cast<int>(length), 0);
  emit(row);
}

// Characters read beyond the shown bytes: enough for the chunk that begins
// just before the bound, and never the whole of a long message.
constexpr long kReadBeyondShown = 4 * kChunkBytes;

}  // namespace

bool MessageDataRows(zvx_qmmsg_data_data_t& row, const DumpedData& stored, const DumpedData& converted,
                     const DataRowSink& emit) {
  // Nothing to dump is not a cut: no rows are emitted and the caller adds no closing row.
  if (stored.bytes == nullptr || stored.length <= 0) return false;
  Converter storedConverter = openConverter(stored.ccsid);
  ConvertedSide convertedSide(converted);
  // Only a chunk that begins at an offset disp can show is dumped.
  long offset = 0;
  auto shown = [&] { return offset < kShownDataBytes; };
  if (storedConverter == nullptr) {
    // A 10-byte message gives rows at 0, 4 and 8, the last holding 2 bytes; offset ends at 12,
    // past the length, so the result is false.
    for (; offset < stored.length && shown(); offset += kBytesWithoutConverter) {
      std::memset(row.uchar_data, ' ', sizeof row.uchar_data);
      // Asking for zero characters frames an empty text, if there is a converted copy, and leaves
      // its position unchanged.
      convertedSide.show(row, 0);
      emitChunk(row, stored, offset, std::min(kBytesWithoutConverter, stored.length - offset), emit);
    }
    return offset < stored.length;
  }
  bool failed = false;
  // At most 65536 + 64 = 65600 bytes are decoded, however long the message is; the return value
  // still compares against the full length.
  const long read = std::min(stored.length, kShownDataBytes + kReadBeyondShown);
  const std::vector<long> ends = characterEnds(storedConverter.get(), stored.bytes, read, &failed);
  size_t next = 0;  // the first character not yet dumped
  while (next < ends.size() && shown()) {
    // The longest run of whole characters within 16 bytes.
    size_t last = next;
    while (last + 1 < ends.size() && ends[last + 1] - offset <= kChunkBytes) ++last;
    if (ends[last] - offset > kChunkBytes) {
      // One character longer than a row: its bytes, 16 a row, the character counted in its last row.
      while (ends[next] - offset > kChunkBytes && shown()) {
        std::memset(row.uchar_data, ' ', sizeof row.uchar_data);
        convertedSide.show(row, 0);
        emitChunk(row, stored, offset, kChunkBytes, emit);
        offset += kChunkBytes;
      }
      // The bound was reached inside the long character; its remaining bytes are not dumped and
      // the result reports the cut.
      if (!shown()) break;
      last = next;
    }
    // The stored copy's text held to 61 bytes, dropping characters from the end (at least one stays).
    char text[kUtf8Buffer + 1] = {};
    int length = toUtf8(text, stored.bytes + offset, ends[last] - offset, stored.ccsid);
    // Dropped characters are not lost: if 64 bytes of text shrink to 60 without the last
    // character, this row ends before it and the next row starts with it.
    while (length > kUtf8Limit && last > next) {
      --last;
      length = toUtf8(text, stored.bytes + offset, ends[last] - offset, stored.ccsid);
    }
    frameText(row.uchar_data, text, length);
    // Both sides move by characters: next 16 and last 31 step the converted copy by 16 characters,
    // whatever their size in bytes.
    convertedSide.show(row, static_cast<long>(last - next + 1));
    emitChunk(row, stored, offset, ends[last] - offset, emit);
    // offset and next must move together, since the next run is measured as ends minus offset.
    // Twenty one-byte characters give a row of 16 bytes, then one of 4, with offset ending at 20.
    offset = ends[last];
    next = last + 1;
  }
  // What no character read could take: its own bytes, 16 a row; the dump ends with them.
  // (A read cut at the bound fails only past the shown bytes.)
  if (failed) {
    while (offset < stored.length && shown()) {
      std::memset(row.uchar_data, ' ', sizeof row.uchar_data);
      // The whole column is blanked, without asterisks, because no character count is known by
      // which the converted copy could follow.
      std::memset(row.ucnvr_data, ' ', sizeof row.ucnvr_data);
      const long length = std::min(kChunkBytes, stored.length - offset);
      emitChunk(row, stored, offset, length, emit);
      offset += length;
    }
  }
  return offset < stored.length;
}

}  // namespace zvx

zvx_qmmsg_data_agent::zvx_qmmsg_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_data_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_data_agent::~zvx_qmmsg_data_agent() { TakeSampleDestructor(); }

void zvx_qmmsg_data_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_data_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  keys.read(*this, true);
}

void zvx_qmmsg_data_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_data_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmmsg_data_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_data_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  if (trace.on(RAS1_FLOW)) {
    const char* blank = static_cast<const char*>(std::memchr(originNode->originnode, ' ', sizeof originNode->originnode));
    const int width = blank != nullptr ? static_cast<int>(blank - originNode->originnode)
                                       : static_cast<int>(sizeof originNode->originnode);
    RAS1_Printf(&trace.point(), __LINE__,
                "Message Contents (QMMSG_DATA) request for %.*s\n  QName(%s)\n  MsgID(%s)\n  Correlid(%s)\n  VXMD CRC(%s)",
                width, originNode->originnode, keys.queueName, keys.msgId, keys.correlId, keys.tag);
  }
  // Refused terms skip the key check here, because they are answered below with a status row;
  // unusable keys give only a log entry and no row.
  if (keys.refused.empty() && !keys.toBytes()) {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(zvx::kMissingKeysMessage, "zvx_qmmsg_data_agent");
    return;
  }
  zvx_qmmsg_data_data_t row;
  // Blanks suit the text columns only, so the numeric columns must be set after this.
  std::memset(&row, ' ', sizeof row);
  row.status = 0;
  row.cnvrt_stat = -1;
  row.char_ccsid = 0;
  row.cnvr_ccsid = 0;
  zvx::FillMessageKeyColumns(row, keys, *originNode);
  if (!keys.refused.empty()) {
    zvx::LogRefusedTerm("zvx_qmmsg_data_agent", keys.refused);
    row.status = zvx::kRefusedTermStatus;
    InsertRow(reinterpret_cast<char*>(&row));
    return;
  }
  char user[zvx::kRequestUserWidth + 1];
  zvx::ZVX_RequestUser(keys.userField, keys.userLength, user);

  zvx::MessageManRequest* request = nullptr;
  const int status = zvx::ZVX_MsgManipulate(&request, zvx::kGetContents, originNode, keys.queueName,
                                            keys.msgIdBytes, keys.correlIdBytes, keys.tagBytes, user, nullptr,
                                            nullptr);
  // Read before status is looked at, so a failed get that left a request also reports its
  // conversion status.
  if (request != nullptr) row.cnvrt_stat = request->getConvertStatus();
  if (trace.detail())
    RAS1_Printf(&trace.point(), __LINE__, "ZVX_MsgManipulate() returns:%d, msgData.cnvrt_stat=%d", status,
                row.cnvrt_stat);
  if (status != 0) {
    row.status = status;
    AddData(&row, 1);
  } else if (request != nullptr && !request->Results().isEmpty()) {
    auto copyOf = [](const zvx::VXMessage* message) {
      zvx::DumpedData data;
      // The defaults stand for a missing copy: no bytes, length -1, ccsid 0.
      if (message == nullptr) return data;
      data.bytes = message->UserData();
      data.length = data.bytes != nullptr ? message->UserDataLength() : 0;
      data.ccsid = static_cast<int32_t>(message->UserDataCCSID());
      return data;
    };
    auto& results = request->Results();
    const zvx::DumpedData stored = copyOf(results.first());
    const zvx::DumpedData converted = copyOf(results.entries() > 1 ? results.at(1) : nullptr);
    row.char_ccsid = stored.ccsid;
    row.cnvr_ccsid = converted.ccsid;
    if (trace.detail())
      RAS1_Printf(&trace.point(), __LINE__, "The original or converted msg won't be traced any more.\n");
    if (zvx::MessageDataRows(row, stored, converted, [this](zvx_qmmsg_data_data_t& r) { AddData(&r, 1); })) {
      // The closing status row of a dump that stops before the data's end.
      std::memset(row.disp, ' ', sizeof row.disp);
      std::memset(row.char_data, ' ', sizeof row.char_data);
      std::memset(row.hex_data, ' ', sizeof row.hex_data);
      std::memset(row.uchar_data, ' ', sizeof row.uchar_data);
      std::memset(row.ucnvr_data, ' ', sizeof row.ucnvr_data);
      row.status = zvx::kDataCutStatus;
      AddData(&row, 1);
    }
  }
  zvx::ZVX_FreeData(request);
}
