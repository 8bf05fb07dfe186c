/*
 * Fills traces with numbered entries, captures what they print to the trace log and reads the
 * numbers back, so retention, order and thread filtering are checked on the printed text alone.
 * Each check opens its capture after filling the trace and just before printing. Entries are
 * created with new and handed to the trace, which owns them from then on.
 */
#include "zgt/framework/component_trace.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"

namespace zgt {
namespace {

// The number goes out as the type text, so an entry line holds " entry 7 Thread" and
// printedEntries can find it.
class NumberedEntry : public CMComponentTraceEntry {
 public:
  explicit NumberedEntry(int number) : number_(number) {}
  RWCString getTraceEntryType() const override { return RWCString(("entry " + std::to_string(number_)).c_str()); }

 private:
  int number_;
};

class TitledTrace : public CMComponentTrace {
 public:
  using CMComponentTrace::CMComponentTrace;
  RWCString getTraceTitle() const override { return RWCString("Test trace"); }
};

// The numbers of the entry lines in the captured trace, in order.
std::vector<int> printedEntries(const agf::TraceCapture& trace) {
  std::vector<int> numbers;
  for (const auto& record : trace.records()) {
    // The marker is 7 characters long, so at + 7 is the first digit, and stoi stops at the blank
    // behind the number. Records without the marker, such as the title, add nothing.
    size_t at = record.text.find(" entry ");
    if (at != std::string::npos) numbers.push_back(std::stoi(record.text.substr(at + 7)));
  }
  return numbers;
}

TEST(CMComponentTrace, KeepsTheNewestEntriesOldestFirst) {
  struct Case {
    int maximum;
    int inserted;
    int firstKept;
  };
  // With maximum 50, inserting 51 drops entry 1 and leaves 2 to 51. A firstKept of 0 means that
  // nothing is kept.
  const Case cases[] = {{50, 51, 2}, {50, 3, 1}, {0, 4, 0}, {1, 2, 2}};
  for (const Case& c : cases) {
    TitledTrace trace(c.maximum);
    for (int i = 1; i <= c.inserted; ++i) trace.insert(new NumberedEntry(i));
    agf::TraceCapture capture;
    trace.print();
    std::vector<int> expected;
    // Without this guard the row with maximum 0 would expect 0 to 4 instead of an empty list.
    if (c.firstKept > 0) {
      for (int i = c.firstKept; i <= c.inserted; ++i) expected.push_back(i);
    }
    EXPECT_EQ(printedEntries(capture), expected) << "maximum " << c.maximum << " inserted " << c.inserted;
    EXPECT_TRUE(capture.contains("Test trace")) << "maximum " << c.maximum;
  }
}

TEST(CMComponentTrace, EntryLineAndArgumentDumps) {
  TitledTrace trace(5);
  auto* entry = new NumberedEntry(7);
  // The zero in the middle shows that the length bounds the value, not a terminator: the dump must
  // read 61 00 62.
  const char bytes[] = {'a', '\0', 'b'};
  entry->newArgument("three bytes", bytes, 3);
  entry->newArgument("empty", "", 0);
  CMComponentTraceEntry copy(*entry);
  EXPECT_EQ(std::string(copy.getTimeString().data()), entry->getTimeString().data());
  trace.insert(entry);
  agf::TraceCapture capture;
  trace.print();
  char thread[32];
  std::snprintf(thread, sizeof thread, "%lx", static_cast<unsigned long>(pthread_self()));
  // The entry may still be read after insert because the trace, with room for 5, keeps it alive.
  std::string line = std::string(entry->getTimeString().data()) + " entry 7 Thread " + thread;
  EXPECT_TRUE(capture.contains(line)) << capture.text();
  EXPECT_TRUE(capture.contains("three bytes   @")) << capture.text();
  EXPECT_TRUE(capture.contains("(3)")) << capture.text();
  EXPECT_TRUE(capture.contains("610062")) << capture.text();
  EXPECT_TRUE(capture.contains("empty   @")) << capture.text();
  // A base entry has an empty type: two blanks before "Thread".
  CMComponentTraceEntry plain;
  agf::TraceCapture plainCapture;
  plain.print();
  EXPECT_TRUE(plainCapture.contains("  Thread ")) << plainCapture.text();
}

TEST(CMComponentTrace, PrintForThreadShowsOnlyThatThreadsEntries) {
  TitledTrace trace(10);
  trace.insert(new NumberedEntry(1));
  // The entry is both built and inserted on the second thread. The join before the next insert
  // fixes the order at 1, 2, 3.
  std::thread other([&] { trace.insert(new NumberedEntry(2)); });
  other.join();
  trace.insert(new NumberedEntry(3));
  unsigned long self = pthread_self();
  agf::TraceCapture capture;
  trace.printForThread(&self);
  EXPECT_EQ(printedEntries(capture), (std::vector<int>{1, 3}));
  char header[64];
  std::snprintf(header, sizeof header, "Test trace for thread id %lx ", self);
  EXPECT_TRUE(capture.contains(header)) << capture.text();
  unsigned long nobody = 0;
  agf::TraceCapture none;
  trace.printForThread(&nobody);
  EXPECT_TRUE(printedEntries(none).empty());
}

}  // namespace
}  // namespace zgt
