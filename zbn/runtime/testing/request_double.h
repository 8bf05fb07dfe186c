// A framework request for the table-collector tests: its situation and
// interval, its subnode list (empty: every subnode), and the filter terms it
// hands out one by one. A test derives from it and adds the AddData of the
// rows it looks at.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agf/qnagf.h"

namespace zbn::testing {

class RequestDouble {
 public:
  explicit RequestDouble(const char* situation = "", long interval = 0) : situation_(situation), interval_(interval) {}
  char* SituationName() { return situation_.data(); }
  long Interval() { return interval_; }
  int OnSubnodeList(char* node) { return subnodes.empty() || subnodes.count(node) != 0 ? 1 : 0; }
  int GetFilterInfo(FLT1_FILTERINFO** term) {
    if (next_ >= terms.size()) return 1;
    *term = &terms[next_++];
    return 0;
  }
  void ResetFilterInfo() { next_ = 0; }

  // A text term; the request keeps the value.
  void addTerm(const char* column, const std::string& value, int16_t compare = INTF_EQ, int32_t function = 0) {
    values_.push_back(std::make_unique<std::string>(value));
    add(column, values_.back()->c_str(), FLT1_VALUE_TEXT, static_cast<uint16_t>(value.size()), compare, function);
  }
  // An integer term; length may misstate the value's size.
  void addIntegerTerm(const char* column, int32_t value, int16_t compare = INTF_EQ, int32_t function = 0,
                      uint16_t length = 4) {
    integers_.push_back(std::make_unique<int32_t>(value));
    add(column, reinterpret_cast<const char*>(integers_.back().get()), FLT1_VALUE_INTEGER, length, compare,
        function);
  }

  std::set<std::string> subnodes;
  std::vector<FLT1_FILTERINFO> terms;
  std::vector<std::string> rows;

 private:
  void add(const char* column, const char* value, int32_t type, uint16_t length, int16_t compare, int32_t function) {
    FLT1_FILTERINFO term{};
    term.compare = compare;
    term.function = function;
    term.column = column;
    term.valueType = type;
    term.valueLength = length;
    term.value = value;
    terms.push_back(term);
  }

  std::string situation_;
  long interval_;
  size_t next_ = 0;
  std::vector<std::unique_ptr<std::string>> values_;
  std::vector<std::unique_ptr<int32_t>> integers_;
};

}  // namespace zbn::testing
