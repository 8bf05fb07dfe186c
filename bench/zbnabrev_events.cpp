// A publication of ten Status topics with a body naming one started flow:
//   - BM_BrokerEventRows: the parse, then every topic through
//     ZBN_Broker_Events::createBrokerEvent (kind table, column function, row
//     columns, the push to the framework's table, the retention ring and two
//     listeners);
//   - BM_BareParse: the same parse and the walk over the topics' texts (the
//     baseline).
// The ratio shows what turning topics into rows costs on top of reading them.
#include <benchmark/benchmark.h>

#include <string>

#include "ratio_reporter.h"
#include "vx/vxc.h"
#include "zbn/broker/broker_events.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/xml_reply.h"

namespace {

using namespace zbn;

// Sets both the topics written by publication() and, through the parsed array length, the
// createBrokerEvent calls of one iteration.
constexpr int kTopics = 10;

// The braces build the string from a list of four chars, so zero bytes are kept and the length is
// four whatever the value: 273 (0x111) gives 00 00 01 11.
std::string bigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string publication() {
  std::string folder = "<psc><Command>Publish</Command>";
  for (int i = 0; i < kTopics; ++i) folder += "<Topic>$SYS/Broker/B/Status/ExecutionGroup/G" + std::to_string(i) + "</Topic>";
  folder += "</psc>";
  // The folder is preceded by its own length in bytes, which does not count the four length bytes.
  const std::string area = bigEndian(static_cast<uint32_t>(folder.size())) + folder;
  const std::string body =
      "<Broker uuid=\"b\" label=\"B\"><ExecutionGroup uuid=\"e\" label=\"G\"><Start><MessageFlow uuid=\"f\" "
      "label=\"F\"/></Start></ExecutionGroup></Broker>";
  // The fixed part is 36 bytes: the eight-byte format name and seven four-byte fields, the leading
  // "RFH " included. The length field adds the folder area to that, so it points at the first byte
  // of the body; a field added here must change the 36 as well.
  return "RFH " + bigEndian(2) + bigEndian(static_cast<uint32_t>(36 + area.size())) + bigEndian(273) +
         bigEndian(1208) + "VXSTR   " + bigEndian(0) + bigEndian(1208) + area + body;
}

void prepare(ZBN_VX_Message& message) {
  const std::string bytes = publication();
  message.setFormat(VXFMT_RF_HEADER_2);
  message.setEncoding(273);
  message.write(bytes.size(), bytes.data());
  // Sets the offset back to the first byte after the write, so that each parse starts at the
  // header.
  message.setDataOffset(0);
}

class CountingListener : public ZBN_Broker_EventsListener {
 public:
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage*, ZBN_VX_Message*, int) override {
    // Sums the rows' event codes rather than the calls, so the listener really reads the row it is
    // handed.
    count += row->brev_evnt;
  }
  long count = 0;
};

void BM_BrokerEventRows(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  ZBN_VX_Message message;
  prepare(message);
  // The same name as in the topics' "$SYS/Broker/B/" and the body's label.
  char name[] = "B";
  ZBN_Qmgr_Dispatcher dispatcher("QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE");
  ZBN_Broker_Collector collector(name, name, 1, &dispatcher, 15, 60, 10, 10);
  ZBN_Broker_Events events(&collector);
  CountingListener first, second;
  events.addEventsListener(&first);
  events.addEventsListener(&second);
  for (auto _ : state) {
    // Parsed anew in each iteration, so the parse is timed here as in the baseline, and the
    // document is gone before termXMLParser runs.
    ZBN_XML_ReplyMessage parsed(&message, XMLPublication);
    const int topics = parsed.getPublishArrayLength("Topic");
    for (int i = 0; i < topics; ++i) {
      CZBXNode* entry = nullptr;
      parsed.getPublishArrayHandle("Topic", i, &entry);
      events.createBrokerEvent(parsed.getPublishField("", &entry), &parsed, &message, 0);
    }
  }
  benchmark::DoNotOptimize(first.count + second.count);
  // The listeners are declared after events and so destroyed before it; removing them keeps it
  // from holding pointers to dead objects.
  events.removeEventsListener(&first);
  events.removeEventsListener(&second);
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK(BM_BrokerEventRows)->Unit(benchmark::kMicrosecond);

void BM_BareParse(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  ZBN_VX_Message message;
  prepare(message);
  for (auto _ : state) {
    ZBN_XML_ReplyMessage parsed(&message, XMLPublication);
    size_t length = 0;
    const int topics = parsed.getPublishArrayLength("Topic");
    for (int i = 0; i < topics; ++i) {
      CZBXNode* entry = nullptr;
      parsed.getPublishArrayHandle("Topic", i, &entry);
      const char* topic = parsed.getPublishField("", &entry);
      // A topic without text adds nothing; taking the length of a null pointer would be undefined.
      length += topic != nullptr ? std::char_traits<char>::length(topic) : 0;
    }
    benchmark::DoNotOptimize(length);
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

}  // namespace

// The measured benchmark comes first and its baseline second, each by its registered name, so
// renaming a function means changing it here too.
int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_BrokerEventRows", "BM_BareParse"}});
}
