// A request on a registered table opened the way the framework opens one for
// a requester (filter terms checked and converted by column type), with its
// dispatched rows counted. The framework offers agents no call that opens a
// request, so this is the one test file that uses its internals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "agf/qnagf.h"

struct FilterTermText {
  const char* column;  // filter name
  _IntfOper compare;
  const char* value;  // as a requester writes it
};

class OpenedRequest {
 public:
  // dispatchAnswer: what every delivery of rows to the requester returns.
  OpenedRequest(const char* table, int dispatchAnswer, const std::vector<FilterTermText>& terms = {});
  ~OpenedRequest();
  OpenedRequest(const OpenedRequest&) = delete;
  OpenedRequest& operator=(const OpenedRequest&) = delete;

  qnagf* request() const { return request_; }  // null when it could not be opened
  const std::string& error() const { return error_; }
  int delivered() const;  // rows delivered to the requester so far

 private:
  class Requester;
  std::shared_ptr<Requester> requester_;
  qnagf* request_ = nullptr;
  std::string error_;
};
