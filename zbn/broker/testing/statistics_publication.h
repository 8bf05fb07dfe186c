// Test support for the accounting and publish/subscribe statistics
// sub-collectors: a publication body parsed as the broker agent parses it,
// the broker event row that hands it over, and a broker collector whose
// clock the test sets.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn_zbntbrev_data.h"

namespace zbn::testing {

// One XML body, parsed; the parser is set up for the object's life.
class ParsedPublication {
 public:
  explicit ParsedPublication(const std::string& body) {
    ZBN_XML_ReplyMessage::initXMLParser();
    message_.clearMessage();
    if (!body.empty()) message_.write(body.size(), body.data());
    message_.setDataOffset(0);
    document_ = std::make_unique<ZBN_XML_ReplyMessage>(&message_, XMLWholeBuffer);
  }
  ~ParsedPublication() {
    document_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }
  ZBN_XML_ReplyMessage* document() { return document_.get(); }
  ZBN_VX_Message* message() { return &message_; }

 private:
  ZBN_VX_Message message_;
  std::unique_ptr<ZBN_XML_ReplyMessage> document_;
};

// A broker event row of the given type (blank-padded to its 20 characters).
inline zbn_zbntbrev_data_t eventOfType(const std::string& type) {
  zbn_zbntbrev_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.brev_type, type.data(), type.size() < sizeof row.brev_type ? type.size() : sizeof row.brev_type);
  return row;
}

// A collector of broker "BRK1" that starts no thread and no dispatcher.
class IdleBrokerCollector : public ZBN_Broker_Collector {
 public:
  IdleBrokerCollector() : ZBN_Broker_Collector(name_, name_, 1, nullptr, 15, 60, 10, 10) {}

 private:
  static inline char name_[] = "BRK1";
};

}  // namespace zbn::testing
