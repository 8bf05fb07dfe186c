/*
 * Plays the agent for tests, feeding parameters through the real XML parser and recording what the
 * code under test reports. The queue-manager flag is guarded by the agent lock, while recorded
 * events have a mutex of their own. Each parameter document replaces the parameter object, so
 * pointers from an earlier getParms call no longer hold.
 */
#include "zbn/runtime/testing/agent_double.h"

#include <cstring>
#include <string>

#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn::testing {

void AgentDouble::setCap(int cap) {
  setParmsDocument("<parameters maximumAgentCollectionThreads=\"" + std::to_string(cap) + "\"/>");
}

void AgentDouble::setParmsDocument(const std::string& document) {
  parms_ = std::make_unique<ZBN_Parms>();
  ZBN_VX_Message buffer;
  buffer.write(document.size(), document.data());
  ZBN_XML_ReplyMessage::initXMLParser();
  {
    // The inner scope destroys the parsed reply before termXMLParser shuts the parser down.
    ZBN_XML_ReplyMessage parsed(&buffer, XMLWholeBuffer);
    parms_->setAllParms(&parsed);
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}

void AgentDouble::shutdownAgent() {
  shutdownRequests.fetch_add(1);
  shutdown.store(1);
}

int AgentDouble::agentQMProcessAvailable() {
  std::lock_guard<std::mutex> guard(agentLock_);
  // Reading and clearing under one lock lets a single caller get 1; later callers get 0 until
  // resetQMProcessAvailable.
  int available = qmProcessAvailable;
  qmProcessAvailable = 0;
  return available;
}

void AgentDouble::resetQMProcessAvailable() {
  std::lock_guard<std::mutex> guard(agentLock_);
  qmProcessAvailable = 1;
}

void AgentDouble::addProductEvent(int number, char* types, va_list inserts) {
  ProductEvent event{number, types != nullptr ? types : "", {}};
  // Reads only what at most 10 letters describe, as the agent does.
  if (event.types.size() <= 10) {
    // Walking a copy leaves the caller's list unmoved; a letter other than s, i, b or f consumes
    // no argument.
    va_list walk;
    va_copy(walk, inserts);
    for (char letter : event.types) {
      if (letter == 's') {
        const char* s = va_arg(walk, const char*);
        event.inserts.push_back(s != nullptr ? s : "(null)");
      } else if (letter == 'i' || letter == 'b') {
        event.inserts.push_back(std::to_string(va_arg(walk, int)));
      } else if (letter == 'f') {
        event.inserts.push_back(std::to_string(va_arg(walk, double)));
      }
    }
    va_end(walk);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  events_.push_back(std::move(event));
}

std::vector<AgentDouble::ProductEvent> AgentDouble::productEvents() {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

}  // namespace zbn::testing
