/*
 * Builds PCF replies and the messages that carry them, and sets the process-wide log, process
 * listing and error state for a test. A test calls NewReply, appends parameters, then passes the
 * reply to Received, which takes its bytes and length as they are at that moment.
 */
#include "zvx/model/testing/model_test_support.h"

#include <cstring>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/system_facts.h"

namespace zvx::testing {

std::unique_ptr<PCFMessage> NewReply(const ReplyHeader& header) {
  auto reply = std::make_unique<PCFMessage>(1024, kPCFSizeLimit);
  auto* cfh = reinterpret_cast<VXCFH*>(reply->Address());
  cfh->Type = 2;
  cfh->Command = static_cast<VXLONG>(header.command);
  cfh->MsgSeqNumber = header.sequence;
  cfh->Control = header.last;
  cfh->CompCode = header.compCode;
  cfh->Reason = header.reason;
  return reply;
}

std::unique_ptr<VXMessage> Received(const PCFMessage& reply, const unsigned char* correlId, const char* format) {
  auto message = std::make_unique<VXMessage>(reply.Address(), reply.DataLength());
  message->SetCorrelId(correlId);
  // The length is fixed at 8, so a shorter format must come blank-padded, as the default does.
  message->SetFormat(format, 8);
  return message;
}

std::string Padded(const std::string& text, size_t width) {
  std::string padded = text;
  // resize also cuts: with width 4, "QM" gains two blanks and "QUEUE" becomes "QUEU".
  padded.resize(width, ' ');
  return padded;
}

namespace {
int NoQueueManagerRunning(std::string& listing) {
  listing.clear();
  return 0;
}
}  // namespace

ModelTestEnvironment::ModelTestEnvironment() {
  // An existing log is kept, so successive environments share one.
  if (Logger == nullptr) Logger = new Log;
  SetProcessListingSource(&NoQueueManagerRunning);
  while (!MAGFExceptionHandler::Get()->IsOK()) MAGFExceptionHandler::Get()->Remove();
}

ModelTestEnvironment::~ModelTestEnvironment() {
  while (!MAGFExceptionHandler::Get()->IsOK()) MAGFExceptionHandler::Get()->Remove();
}

}  // namespace zvx::testing
