// A publication whose body holds N array elements (N = 1,000 and 10,000):
//   - BM_PublicationWalk: ZBN_XML_ReplyMessage builds the trees, then the
//     collectors' walk asks for the array's length and, for each index from
//     0, its element handle and one number of it;
//   - BM_BareSaxParse: the same bytes through the SAX2 reader with a handler
//     that does nothing (the baseline).
// The ratio at both sizes shows whether tree building and the positional walk
// stay near linear: each index is found from the element found before.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "ratio_reporter.h"
#include "vx/vxc.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"

namespace {

using namespace zbn;

std::string littleEndian(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string body(int64_t elements) {
  std::string text = "<Statistics>";
  for (int64_t i = 0; i < elements; ++i)
    text += "<Node name='node" + std::to_string(i) + "' count='" + std::to_string(i * 7) + "' type='Compute'/>";
  return text + "</Statistics>";
}

std::string publication(int64_t elements) {
  std::string folder = "<psc><Command>Publish</Command><Topic>stats</Topic></psc>";
  std::string area = littleEndian(static_cast<uint32_t>(folder.size())) + folder;
  return "RFH " + littleEndian(2) + littleEndian(static_cast<uint32_t>(36 + area.size())) + littleEndian(546) +
         littleEndian(1208) + "VXSTR   " + littleEndian(0) + littleEndian(1208) + area + body(elements);
}

template <int64_t N>
void BM_PublicationWalk(benchmark::State& state) {
  ZBN_XML_ReplyMessage::initXMLParser();
  std::string bytes = publication(N);
  ZBN_VX_Message message;
  message.setFormat(VXFMT_RF_HEADER_2);
  message.setEncoding(546);
  message.write(bytes.size(), bytes.data());
  message.setDataOffset(0);
  for (auto _ : state) {
    ZBN_XML_ReplyMessage reply(&message, XMLPublication);
    uint64_t sum = 0;
    int length = reply.getArrayLength(nullptr, "Node");
    for (int i = 0; i < length; ++i) {
      CZBXNode* element = nullptr;
      reply.getArrayHandle(nullptr, "Node", i, &element);
      sum += reply.getArrayIntField("@count", &element);
    }
    benchmark::DoNotOptimize(sum);
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}
BENCHMARK_TEMPLATE(BM_PublicationWalk, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PublicationWalk, 10000)->Unit(benchmark::kMillisecond);

template <int64_t N>
void BM_BareSaxParse(benchmark::State& state) {
  zbxInitialize();
  std::string bytes = body(N);
  for (auto _ : state) {
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    xercesc::DefaultHandler handler;
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "prodInfo", false);
    reader->parse(source);
  }
  zbxTerminate();
}
BENCHMARK_TEMPLATE(BM_BareSaxParse, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BareSaxParse, 10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_PublicationWalk<1000>", "BM_BareSaxParse<1000>"},
                               {"BM_PublicationWalk<10000>", "BM_BareSaxParse<10000>"}});
}
