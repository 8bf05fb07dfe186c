#include "zvx/streams/history_readers.h"

#include <cstring>
#include <string>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx {
namespace {

constexpr size_t kOriginNodeWidth = 128;
constexpr size_t kTimeWidth = 16;
constexpr size_t kEventIdWidth = 8;

// A given value as the bytes of a blank-padded column of that width: at most
// width characters of the text, never read past its terminator.
std::string padded(const char* text, size_t width) {
  std::string bytes(width, ' ');
  if (text != nullptr) std::memcpy(bytes.data(), text, strnlen(text, width));
  return bytes;
}

bool equals(const char* column, const std::string& value) {
  return std::memcmp(column, value.data(), value.size()) == 0;
}

// The column begins with the text; an empty text matches, one longer than the
// column never does.
template <size_t Width>
bool beginsWith(const char (&column)[Width], const char* text) {
  const size_t length = text == nullptr ? 0 : std::strlen(text);
  return length == 0 || (length <= Width && std::memcmp(column, text, length) == 0);
}

// A 16-character time within [from, to], both included; no upper bound without a to-time.
struct Span {
  Span(const char* fromTime, const char* toTime)
      : from(padded(fromTime, kTimeWidth)), to(padded(toTime, kTimeWidth)), bounded(toTime != nullptr) {}
  bool holds(const char* time) const {
    return std::memcmp(from.data(), time, kTimeWidth) <= 0 && (!bounded || std::memcmp(time, to.data(), kTimeWidth) <= 0);
  }
  std::string from, to;
  bool bounded;
};

// Reads every row of the file and keeps a copy of each that matches; stops
// with message 3 when a copy cannot be allocated.
template <class Row, class Data, class Matches>
void keepMatchingRows(HistoryFiles& file, HistoryRowList<Row>& rows, const char* rowClass, Matches matches) {
  Data data{};
  // A stopping agent ends the read between two rows.
  while (!MAGFExceptionHandler::Get()->IsShutdown() && file.GetNextRow(&data) == 0) {
    if (!matches(data)) continue;
    Row* copy = new Row;
    if (copy == nullptr) {
      if (Logger != nullptr) Logger->LogMessage(3, rowClass);
      return;
    }
    static_cast<Data&>(*copy) = data;
    rows.append(copy);
  }
}

}  // namespace

EventHistoryFiles::EventHistoryFiles(const char* originNode, const char* eventId, const char* fromTime,
                                     const char* toTime)
    : file_("QMEVENTH", HistoryReading{sizeof(zvx_qmeventh_data_t)}) {
  const std::string origin = padded(originNode, kOriginNodeWidth);
  const bool byId = eventId != nullptr && *eventId != '\0';
  const std::string id = padded(eventId, kEventIdWidth);
  const std::string time = padded(fromTime, kTimeWidth);
  const Span span(fromTime, toTime);
  keepMatchingRows<EVHRow, zvx_qmeventh_data_t>(file_, rows_, "EVHRow", [&](const zvx_qmeventh_data_t& row) {
    if (!equals(row.originnode, origin)) return false;
    if (byId) return equals(row.event_id, id) && equals(row.evdat_time, time);
    return span.holds(row.evdat_time);
  });
}

ChannelHistoryFiles::ChannelHistoryFiles(const char* originNode, const char* channelName,
                                         const char* connectionName, const char* mcaJobName, const char* fromTime,
                                         const char* toTime)
    : file_("QMCH_LH", HistoryReading{sizeof(zvx_qmch_lh_data_t)}) {
  const std::string origin = padded(originNode, kOriginNodeWidth);
  const Span span(fromTime, toTime);
  keepMatchingRows<CLHRow, zvx_qmch_lh_data_t>(file_, rows_, "CLHRow", [&](const zvx_qmch_lh_data_t& row) {
    return equals(row.originnode, origin) && beginsWith(row.chname, channelName) &&
           beginsWith(row.mcajobnm, mcaJobName) && span.holds(row.sdate_time) &&
           beginsWith(row.chconnam, connectionName);
  });
}

QueueHistoryFiles::QueueHistoryFiles(const char* originNode, const char* queueName, const char* fromTime,
                                     const char* toTime)
    : file_("QMQ_LH", HistoryReading{sizeof(zvx_qmq_lh_data_t)}) {
  const std::string origin = padded(originNode, kOriginNodeWidth);
  const Span span(fromTime, toTime);
  keepMatchingRows<QLHRow, zvx_qmq_lh_data_t>(file_, rows_, "QLHRow", [&](const zvx_qmq_lh_data_t& row) {
    return equals(row.originnode, origin) && beginsWith(row.qname, queueName) && span.holds(row.sdate_time);
  });
}

}  // namespace zvx
