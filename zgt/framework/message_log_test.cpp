/*
 * Checks the lines CM_Log writes by capturing the trace log, and the code names by calling the
 * static lookups directly. The line tests go through logged(), which runs one write against a new
 * CM_Log. The leading time differs from run to run, so it is matched by pattern or cut off before
 * texts are compared.
 */
#include "zgt/framework/message_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "agf/ras1.h"

namespace zgt {
namespace {

// Any count of records other than one comes back as a text such as "(0 lines)", so silence can be
// compared like a line and a surplus line fails the test.
std::string logged(const std::function<void(const CM_Log&)>& write) {
  CM_Log log;
  agf::TraceCapture trace;
  write(log);
  auto records = trace.records();
  return records.size() == 1 ? records[0].text : "(" + std::to_string(records.size()) + " lines)";
}

TEST(CM_Log, LineIsStampTwoBlanksTextBlankAndCarriageReturn) {
  std::string line = logged([](const CM_Log& log) { log.LogMessage(1); });
  // The trace service ends the record with its own line feed.
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d  ZDWCM001I Pellam Configuration Manager startup complete \r)")))
      << line;
}

TEST(CM_Log, MessagesFromTheirSlots) {
  struct Case { int number; std::function<void(const CM_Log&)> write; const char* text; } cases[] = {
      {100, [](const CM_Log& l) { l.LogMessage(100, "V1", "V2"); }, "ZDWCM100W Migrating database from V1 version to V2 started"},
      {99, [](const CM_Log& l) { l.LogMessage(99); }, "ZDWCM099E XB5 Environment Error; Unable to open Database, Terminating"},
      {101, [](const CM_Log& l) { l.LogMessage(101); },
       "ZDWCM101W Undetermined description -- this description format is valid both in UTF8 format and EBCDIC format"},
      {102, [](const CM_Log& l) { l.LogError(102, "A", "B", 7, 5); },
       "ZDWCM102W Migrate from A version to B version complete, total record number is 7, 5 records processed"},
      {37, [](const CM_Log& l) { l.LogError(37, "Program exception caught", "U", "F"); },
       "ZDWCM037E Program exception caught Exception caught in Unit U  Function F"},
      {4, [](const CM_Log& l) { l.LogError(4, 15, CM_Log::getEnvErrorText(15), "CMThread::start", 11); },
       "ZDWCM004E Internal Error 15:(BAD_THREAD_CREATE)- Function CMThread::start - RC 11"},
  };
  for (const Case& c : cases) {
    std::string line = logged(c.write);
    // Stops before substr(19), which would throw on a text shorter than 19 characters, such as the
    // nine of "(0 lines)".
    ASSERT_GE(line.size(), 20u) << c.number;
    EXPECT_EQ(line.substr(19), std::string(c.text) + " \r") << c.number;
  }
}

TEST(CM_Log, ErrorAndMessageWriteTheSameLine) {
  std::string a = logged([](const CM_Log& l) { l.LogMessage(20, "QM1"); });
  std::string b = logged([](const CM_Log& l) { l.LogError(20, "QM1"); });
  // Only the 17 characters of the time are dropped, as the two writes may fall in different
  // seconds.
  EXPECT_EQ(a.substr(17), b.substr(17));
}

TEST(CM_Log, NumbersOutsideCatalogueWriteNothingAndLongTextIsCut) {
  EXPECT_EQ(logged([](const CM_Log& l) { l.LogMessage(0); }), "(0 lines)");
  EXPECT_EQ(logged([](const CM_Log& l) { l.LogMessage(103); }), "(0 lines)");
  std::string longName(400, 'x');
  std::string line = logged([&](const CM_Log& l) { l.LogMessage(3, longName.c_str()); });
  // Time and two blanks, the 255 characters that fit, then a blank and the carriage return: 276.
  // Of the 400 x, 222 remain after the 33 characters of fixed text.
  EXPECT_EQ(line.size(), 19u + 255u + 2u);
  EXPECT_EQ(line.substr(19, 34), "ZDWCM003E Unable to load DLL for x");
}

TEST(CM_Log, CodeNames) {
  // The rows include the last valid code of each table and the one after it, where the fallback
  // must appear.
  struct Case { const char* (*name)(int); int code; const char* text; } cases[] = {
      {CM_Log::getEnvErrorText, -1, "UNKNOWN"},   {CM_Log::getEnvErrorText, 35, "UNKNOWN"},
      {CM_Log::getEnvErrorText, 16, "BAD_EVENT_CREATE"}, {CM_Log::getEnvErrorText, 34, "PARENTS_CHILDREN_MISSING"},
      {CM_Log::getSTC1Text, 0, "Success"},        {CM_Log::getSTC1Text, 11, "Authority"},
      {CM_Log::getSTC1Text, 12, "UNKNOWN"},       {CM_Log::getRSN1Text, 0, "NoError"},
      {CM_Log::getRSN1Text, 64, "User"},          {CM_Log::getRSN1Text, 65, "UNKNOWN"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace zgt
