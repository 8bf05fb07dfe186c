/*
 * Builds filter requests from a test's predicates and puts a test's functions in place of the
 * framework's calls. runLoop and countShutdown carry no object, so the loop and the shutdown count
 * are globals of this file, and the latest ScriptedApplication constructed sets them for all.
 */
#include "zgt/framework/testing/filter_request.h"

#include <atomic>
#include <cstring>

#include "agf/framework_internal.h"

namespace zgt::testing {

namespace {

RequestDetail detailOf(const std::vector<Predicate>& predicates) {
  RequestDetail detail;
  detail.table = "ZTSFILTER";
  for (const Predicate& predicate : predicates) {
    agf::FilterTerm term;
    term.column = predicate.column;
    term.value = predicate.value;
    term.info.compare = predicate.compare;
    term.info.function = predicate.function;
    term.info.logical = predicate.logical;
    term.info.valueType = predicate.valueType;
    term.info.valueLength = predicate.valueLength;
    detail.terms.push_back(term);
  }
  return detail;
}

std::function<int()> currentLoop;
std::atomic<int> shutdowns{0};

int runLoop(int, char**) { return currentLoop(); }
void countShutdown(int) { ++shutdowns; }

}  // namespace

FilterRequest::FilterRequest(const std::vector<Predicate>& predicates)
    : qnagf([&] {
        // Static, so the address handed to the base outlives the lambda; the next FilterRequest on
        // the same thread overwrites the detail.
        static thread_local RequestDetail detail;
        detail = detailOf(predicates);
        return &detail;
      }(),
            nullptr, nullptr) {}

Predicate TextPredicate(const std::string& column, const std::string& value) {
  return {column, FLT1_VALUE_TEXT, static_cast<uint16_t>(value.size()), value};
}

Predicate IntegerPredicate(const std::string& column, int32_t value) {
  // The value travels as its four raw bytes in host order, zeros included.
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return {column, FLT1_VALUE_INTEGER, 4, bytes};
}

Predicate EndingGroup(Predicate predicate) {
  predicate.logical = FLT1_LOGICAL_END_GROUP;
  return predicate;
}

ScriptedApplication::ScriptedApplication(std::function<int()> mainLoop) : saved_(frameworkCalls) {
  currentLoop = std::move(mainLoop);
  shutdowns = 0;
  frameworkCalls = {runLoop, countShutdown};
}

// Only the calls are put back: the count stays readable until the next ScriptedApplication zeroes
// it.
ScriptedApplication::~ScriptedApplication() { frameworkCalls = saved_; }

int ScriptedApplication::shutdownRequests() { return shutdowns.load(); }

}  // namespace zgt::testing
