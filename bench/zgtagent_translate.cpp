// The configuration agent's translator, in microseconds per reply: a local
// queue's inquiry reply of 50 attributes read into an attribute set from PCF
// (PCFToCMAttributeSet) and from command-language display text
// (TextToCMAttributeSet), each stated as a ratio to a plain copy of the same
// reply's bytes. And the reading of a PCF reply's lists, whose time grows
// with the reply's size and no faster: a reply of one integer list of
// 100,000 elements stated as a ratio to the same reply of 1,000 (about 100),
// and one of a string list of 50,000 names to 1,000 (about 50; 100,000 names
// would pass the largest reply); each reply is built before the timed loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "vx/vxpcf.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_translate.h"

namespace {

using zgt::CMAttributeSet;
using zgt::CMResourceType;
using zgt::CMVXTranslate;
using zgt::PCFMessage;

struct Attribute {
  int id;
  const char* keyword;
  const char* shown;  // the display text's value
  VXLONG number;      // the PCF value of an integer; -1 for a string
};

// 50 attributes of a local queue, as a display reply shows them.
const Attribute kReply[] = {
    {2016, "QUEUE", "PAYROLL.INPUT.QUEUE", -1}, {20, "TYPE", "QLOCAL", 1},   {134, "ACCTQ", "QMGR", -3},
    {2027, "ALTDATE", "2026-12-14", -1},       {2028, "ALTTIME", "02.30.00", -1}, {2019, "BOQNAME", "PAYROLL.BACKOUT", -1},
    {22, "BOTHRESH", "3", 3},                  {2029, "CLUSTER", " ", -1},     {2030, "CLUSNL", " ", -1},
    {96, "CLWLPRTY", "0", 0},                  {95, "CLWLRANK", "0", 0},       {98, "CLWLUSEQ", "QMGR", -3},
    {61, "DEFBIND", "OPEN", 0},                {6, "DEFPRTY", "0", 0},         {5, "DEFPSIST", "YES", 1},
    {4, "DEFSOPT", "SHARED", 2},               {7, "DEFTYPE", "PREDEFINED", 1}, {34, "DISTL", "NO", 0},
    {9, "GET", "ENABLED", 0},                  {57, "INDXTYPE", "NONE", 0},    {2008, "INITQ", "PAYROLL.INITQ", -1},
    {15, "MAXDEPTH", "5000", 5000},            {13, "MAXMSGL", "4194304", 4194304}, {123, "MONQ", "QMGR", -3},
    {16, "MSGDLVSQ", "PRIORITY", 0},           {78, "NPMCLASS", "NORMAL", 0},  {2012, "PROCESS", "PAYROLL.PROC", -1},
    {10, "PUT", "ENABLED", 0},                 {40, "QDEPTHHI", "80", 80},     {41, "QDEPTHLO", "20", 20},
    {43, "QDPHIEV", "DISABLED", 0},            {44, "QDPLOEV", "DISABLED", 0}, {42, "QDPMAXEV", "ENABLED", 1},
    {46, "QSVCIEV", "NONE", 0},                {54, "QSVCINT", "999999999", 999999999}, {21, "RETINTVL", "999999999", 999999999},
    {45, "SCOPE", "QMGR", 1},                  {128, "STATQ", "QMGR", -3},     {2023, "TRIGDATA", "PAYROLL.DATA", -1},
    {29, "TRIGDPTH", "1", 1},                  {26, "TRIGMPRI", "0", 0},       {28, "TRIGTYPE", "FIRST", 1},
    {12, "USAGE", "NORMAL", 0},                {31, "CMDLEVEL", "900", 900},   {2, "CCSID", "819", 819},
    {3570, "QSGDISP", "QMGR", 1},              {25, "TRIGINT", "999999999", 999999999}, {33, "MAXUMSGS", "10000", 10000},
    {11, "MAXHANDS", "256", 256},              {30, "SYNCPOINT", "1", 1},
};
static_assert(std::size(kReply) == 50);

std::string displayText() {
  std::string text = "AVX4011: Details of the queue:";
  for (const Attribute& a : kReply) text += std::string(" ") + a.keyword + "(" + a.shown + ")";
  return text + " HARDENBO NOTRIGGER SHARE";
}

void buildReply(PCFMessage& m) {
  m.Reset();
  m.SetType(VXCFT_RESPONSE);
  m.SetCommand(VXCMD_INQUIRE_Q);
  for (const Attribute& a : kReply) {
    if (a.number == -1) {
      m.NewParameter(a.id, a.shown);
    } else {
      m.NewParameter(a.id, a.number);
    }
  }
}

void BM_PCFReply(benchmark::State& state) {
  CMVXTranslate translator;
  PCFMessage reply(4096, zgt::kPCFMaximumSize);
  buildReply(reply);
  for (auto _ : state) {
    CMAttributeSet set;
    translator.PCFToCMAttributeSet(CMResourceType(0, 5), set, &reply);
    if (set.entries() != 50) {
      state.SkipWithError("the reply was not read whole");
      break;
    }
  }
}
BENCHMARK(BM_PCFReply)->Unit(benchmark::kMicrosecond);

void BM_TextReply(benchmark::State& state) {
  CMVXTranslate translator;
  const std::string text = displayText();
  for (auto _ : state) {
    CMAttributeSet set;
    if (translator.TextToCMAttributeSet(CMResourceType(0, 5), set, text.c_str()) != 1 || set.entries() != 53) {
      state.SkipWithError("the display text was not read whole");
      break;
    }
  }
}
BENCHMARK(BM_TextReply)->Unit(benchmark::kMicrosecond);

// One reply holding one list of `count` elements: integers (compression
// codes, which read as words) or 8-character names.
void buildListReply(PCFMessage& m, int count, bool strings) {
  m.Reset();
  m.SetType(VXCFT_RESPONSE);
  m.SetCommand(VXCMD_INQUIRE_Q);
  if (strings) {
    const std::string names(static_cast<size_t>(count) * 8, 'N');
    m.NewParameterList(2020, count, 8, reinterpret_cast<const unsigned char*>(names.data()), 0);
  } else {
    std::vector<VXLONG> codes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) codes[static_cast<size_t>(i)] = i % 2 == 0 ? 1 : 2;
    m.NewParameterList(1576, count, codes.data());
  }
}

void readListReply(benchmark::State& state, bool strings) {
  const int count = static_cast<int>(state.range(0));
  CMVXTranslate translator;
  // Made at the largest size at once: a list that passes half of it would
  // not fit the codec's doubled growth.
  PCFMessage reply(static_cast<int32_t>(zgt::kPCFMaximumSize), zgt::kPCFMaximumSize);
  buildListReply(reply, count, strings);
  for (auto _ : state) {
    CMAttributeSet set;
    translator.PCFToCMAttributeSet(CMResourceType(0, 5), set, &reply);
    if (set.entries() != 1) {
      state.SkipWithError("the list was not read");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IntegerListReply(benchmark::State& state) { readListReply(state, false); }
BENCHMARK(BM_IntegerListReply)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_StringListReply(benchmark::State& state) { readListReply(state, true); }
BENCHMARK(BM_StringListReply)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Baselines: copying the same reply's bytes.
void BM_CopyPCFReply(benchmark::State& state) {
  PCFMessage reply(4096, zgt::kPCFMaximumSize);
  buildReply(reply);
  std::vector<unsigned char> target(static_cast<size_t>(reply.DataLength()));
  for (auto _ : state) {
    std::memcpy(target.data(), reply.Address(), target.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyPCFReply)->Unit(benchmark::kMicrosecond);

void BM_CopyTextReply(benchmark::State& state) {
  const std::string text = displayText();
  std::vector<char> target(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(target.data(), text.c_str(), target.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTextReply)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_PCFReply", "BM_CopyPCFReply"},
                               {"BM_TextReply", "BM_CopyTextReply"},
                               {"BM_IntegerListReply/100000", "BM_IntegerListReply/1000"},
                               {"BM_StringListReply/50000", "BM_StringListReply/1000"}});
}
