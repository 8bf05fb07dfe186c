// Test support of the event tests: event messages built with the PCF
// builders, situation requests on QMEVENTP opened through the framework, and
// a receiver of pushed QMEVENTP rows.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx_qmeventp_data.h"

namespace zvx::testing {

struct EventHeader {
  int32_t reason = 2053;
  int32_t sequence = 1;
  int32_t type = 7;
  int32_t command = 44;
  const char* putDate = "20261213";
  const char* putTime = "10203040";
};

// An event message without parameters: header Type, MsgSeqNumber, Reason.
std::unique_ptr<PCFMessage> NewEvent(const EventHeader& header);
// Appends a string parameter blank padded to width (0: as it is).
void AddString(PCFMessage& event, long id, const std::string& text, size_t width = 0, long ccsid = 0);
// The field as a string.
inline std::string Field(const char* field, size_t width) { return std::string(field, width); }
// One to four random edits of an event message's bytes: a byte, an edge value
// in a 32-bit field, a cut end, a swapped field or appended bytes.
void MutateEvent(std::vector<unsigned char>& bytes, std::mt19937& random);

// The rows pushed through the dispatcher's push, in order; answer is what a push returns.
class PushedRows {
 public:
  explicit PushedRows(int answer = 0);
  ~PushedRows();
  std::vector<zvx_qmeventp_data_t> rows();
  std::vector<std::string> ids();

 private:
  static int receive(zvx_qmeventp_data_t* rows, int count);
  static PushedRows* current_;
  std::mutex mutex_;
  std::vector<zvx_qmeventp_data_t> rows_;
  int answer_;
};

// A request on QMEVENTP opened the way the framework opens one for a
// situation (an empty name: a plain request), with its delivered rows counted.
class SituationRequest {
 public:
  explicit SituationRequest(const std::string& situation, int dispatchAnswer = 0);
  ~SituationRequest();
  SituationRequest(const SituationRequest&) = delete;
  SituationRequest& operator=(const SituationRequest&) = delete;

  qnagf* request() const { return request_; }
  const std::string& error() const { return error_; }
  int delivered() const;

 private:
  class Requester;
  std::shared_ptr<Requester> requester_;
  qnagf* request_ = nullptr;
  std::string error_;
};

// Registers QMEVENTP (once per process) with the test collector; true when registered.
bool RegisterEventTable();

}  // namespace zvx::testing
