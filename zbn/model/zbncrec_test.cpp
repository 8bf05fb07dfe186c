/*
 * Checks the records against byte images worked out by hand, and their locks, sets and printed
 * lines against expected texts. Most layout tests follow one path: build a record, put() it into a
 * byte vector, compare single offsets, then get() it into a fresh object and compare the fields.
 * The expected sizes rest on one rule for strings in an area: a 4-byte length in characters, two
 * bytes for each character, and two more bytes at the end. Trace output is examined through
 * agf::TraceCapture, which has to exist before the print() it is to catch.
 */
#include "zbn/model/zbncrec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncevnt.h"
#include "zbn/model/zbncreir.h"
#include "zbn/model/zbncstir.h"
#include "vx/vxc.h"

namespace zbn {
namespace {

// The 40 header bytes of a record on this machine.
std::vector<unsigned char> headerBytes(int32_t deleted, ZBN_Record_ID id, ZBN_Record_ID parent) {
  // Places each field at its own offset without using ZBN_RecordHeader, so that a moved field in
  // the struct shows as a difference: deleted at 4, the record id at 8, the parent id at 24.
  std::vector<unsigned char> bytes(40);
  std::memcpy(bytes.data(), "RCRD", 4);
  putI32(bytes.data() + 4, deleted);
  putI32(bytes.data() + 8, id.type);
  putU32(bytes.data() + 12, id.seconds);
  putU32(bytes.data() + 16, id.milliseconds);
  putU32(bytes.data() + 20, id.discriminator);
  putI32(bytes.data() + 24, parent.type);
  putU32(bytes.data() + 28, parent.seconds);
  putU32(bytes.data() + 32, parent.milliseconds);
  putU32(bytes.data() + 36, parent.discriminator);
  return bytes;
}

TEST(Record, HeaderBytes) {
  ZBN_Record parent(ZBN_RT_MESSAGE_FLOW, 1);
  ZBN_Record record(ZBN_RT_NODE, 1);
  record.setParent(parent.getRecordId());
  record.markDeleted();
  // The filler is not zero, so a header byte that put() leaves out does not pass for a written
  // zero.
  std::vector<unsigned char> area(64, 0xEE);
  EXPECT_EQ(record.put(area.data()), area.data() + 40);
  EXPECT_EQ(record.getAddress(), area.data());
  EXPECT_EQ(std::vector<unsigned char>(area.begin(), area.begin() + 40),
            headerBytes(1, *record.getRecordId(), *parent.getRecordId()));
  EXPECT_EQ(record.getRecordId()->discriminator, 0u) << "the agent profile writes 0";
  ZBN_Record back;
  EXPECT_EQ(back.get(area.data()), area.data() + 40);
  EXPECT_EQ(std::memcmp(back.getRecordId(), record.getRecordId(), 16), 0);
  EXPECT_TRUE(back.isDeleted());
  EXPECT_TRUE(back.isChildOf(&parent));
  // The header needs 40 bytes and the end leaves 39.
  EXPECT_EQ(back.get(area.data(), area.data() + 39), nullptr) << "a header past the end is not read";
}

TEST(Record, RecordIdText) {
  ZBN_Record record(ZBN_RT_NODE, 0);
  // A node record made at 2009-01-09 00:00:00.250 UTC with discriminator 0,
  // as the bytes of this machine give it.
  std::vector<unsigned char> header = headerBytes(0, {5, 1231459200u, 250u, 0}, {0, 0, 0, 0});
  record.get(header.data());
  // Goes through memory as the record does, so the expected text follows the machine's byte order:
  // 250 is FA000000 on a little-endian machine and 000000FA on a big-endian one.
  auto hex = [](uint32_t v) {
    char text[9];
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
    return std::string(text);
  };
  std::string expected = hex(5) + hex(1231459200u) + hex(250) + hex(0);
  ZBN_String text = record.getStringRecordId();
  EXPECT_EQ(std::string(text.getcValue()), expected);
  // Bytes from 0x80 up show whether the id is read as unsigned: a signed 0x80 would be widened to
  // FFFFFF80 and cut to "FF". The first three words have four equal bytes each, so their text can
  // be spelled out for either byte order; the last needs hex().
  std::vector<unsigned char> high = headerBytes(0, {-1, 0xFFFFFFFFu, 0x80808080u, 0xFEu}, {0, 0, 0, 0});
  record.get(high.data());
  ZBN_String highText = record.getStringRecordId();
  EXPECT_EQ(highText.size(), 32u);
  EXPECT_EQ(std::string(highText.getcValue()), "FFFFFFFFFFFFFFFF80808080" + hex(0xFE));
}

TEST(Record, IsNewerAndIsChildOf) {
  ZBN_Record record(ZBN_RT_STATISTICS, 0);
  std::vector<unsigned char> header = headerBytes(0, {6, 1000, 500, 0}, {0, 0, 0, 0});
  record.get(header.data());
  struct Case {
    _TimeStamp stamp;
    int expected;
  };
  // Around the record's own 1000.500: an equal stamp is not older, one millisecond less is, and
  // the seconds decide before the milliseconds, as 999.999 shows.
  const Case cases[] = {{{1000, 500}, 0}, {{1000, 499}, 1}, {{1001, 0}, 0}, {{999, 999}, 1}, {{0, 0}, 1}};
  for (const Case& c : cases) EXPECT_EQ(record.isNewer(c.stamp), c.expected) << c.stamp.seconds << "." << c.stamp.milliseconds;
  ZBN_Record unstamped(ZBN_RT_NODE, 0);
  EXPECT_EQ(unstamped.isNewer({0, 0}), 0);
  EXPECT_EQ(record.isChildOf(nullptr), 0);
  // The unstamped record still has type 5 in its id, so the ids differ in their first word.
  EXPECT_EQ(record.isChildOf(&unstamped), 0) << "an all-zero parent id names no stored record";
  // Offset 4 is the first byte of the deleted flag; setting it makes the flag non-zero in either
  // byte order.
  header[4] = 7;
  record.get(header.data());
  EXPECT_TRUE(record.isDeleted()) << "any non-zero value";
}

TEST(Record, LockIsRebuiltForANewId) {
  testing::ModelRoot::get();
  ZBN_Record record(ZBN_RT_STATISTICS, 1);
  // A new record is stale from the start, so the first lock() builds the lock.
  EXPECT_EQ(record.isMutexStale(), 1);
  record.lock();
  record.unlock();
  EXPECT_EQ(record.isMutexStale(), 0);
  ZBN_Record other(ZBN_RT_NODE, 1);
  std::vector<unsigned char> place(40);
  other.put(place.data());
  // The two types differ, so the ids differ even if both records were made in the same
  // millisecond.
  record.get(place.data());
  EXPECT_EQ(record.isMutexStale(), 1) << "another id was read";
  record.lock();
  record.unlock();
  ZBN_String name = other.getStringRecordId();
  // The file is named after the id that was read in, which shows that the second lock() built a
  // new lock instead of keeping the first.
  std::string lockFile = ZBN_LockFileName(name.getcValue()).getcValue();
  EXPECT_EQ(access(lockFile.c_str(), F_OK), 0) << lockFile;
  ZBN_Record target(ZBN_RT_NODE, 0);
  target = other;
  EXPECT_EQ(target.getAddress(), place.data()) << "the assignment carries the place";
  EXPECT_EQ(target.isMutexStale(), 1);
}

TEST(Record, FactoryAndSets) {
  // The number is the class id given to RWDEFINE_COLLECTABLE for ZBN_Record. The object made
  // belongs to the caller, who deletes it below.
  RWCollectable* made = getRWFactory()->create(32753);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), 32753);
  EXPECT_EQ(static_cast<ZBN_Record*>(made)->type(), 0);
  delete made;
  agf::TraceCapture trace;
  ZBN_Ordered_Record_Set empty;
  empty.print();
  EXPECT_TRUE(trace.records().empty());
  ZBN_Ordered_Record_Set ordered;
  ZBN_Record a(ZBN_RT_NODE, 1), b(ZBN_RT_NODE, 1), c(ZBN_RT_NODE, 1);
  // The sets do not own their records, so objects on the stack can be inserted, and into more than
  // one set.
  ordered.insert(&a);
  ordered.insert(&b);
  ordered.insert(&c);
  ordered.print();
  std::vector<std::string> lines;
  for (const auto& record : trace.records()) {
    // Each record also prints a title and a memory dump; the prefix keeps only the position lines.
    // The title starts with blanks and so does not match.
    if (record.text.rfind("Record ", 0) == 0) lines.push_back(record.text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Record 1 of 3", "Record 2 of 3", "Record 3 of 3"}));
  ZBN_Record_Set set;
  set.insert(&a);
  set.insert(&b);
  ZBN_Record_Set_Iterator next(set);
  int count = 0;
  while (next.getNext() != nullptr) ++count;
  // Only the count is checked, because a hash table promises no order. Both records are found even
  // if their ids are equal, since the table goes by identity.
  EXPECT_EQ(count, 2);
}

TEST(InformationRecords, SizesAndBytes) {
  struct Case {
    const char* name;
    ZBN_Record* record;
    int size;
  };
  // An empty string takes 4 + 2 = 6 bytes, so REIR is 40 + 6 + 6 = 52, and NOIR adds 4 for the
  // node type and 6 for the sub-flow name to give 62. With 36 and 7 characters the strings take 78
  // and 20 bytes: 40 + 78 + 20 = 138, then 148 for NOIR and 142 for BRIR with its 4-byte field.
  ZBN_REIR reir;
  ZBN_NOIR noir;
  ZBN_BRIR brir;
  ZBN_MFIR mfir;
  ZBN_EGIR egir;
  std::string uuid36 = "0123456789abcdef0123456789abcdef0123";
  ZBN_String uuid(uuid36.c_str()), label("Label_7");
  ZBN_Resource_ID id(&uuid, &label);
  ZBN_NOIR node(&id);
  ZBN_BRIR broker(&id);
  const Case cases[] = {{"REIR", &reir, 52}, {"NOIR empty", &noir, 62},   {"BRIR empty", &brir, 56},
                        {"MFIR", &mfir, 52}, {"EGIR", &egir, 56},         {"NOIR 36/7", &node, 148},
                        {"BRIR 36/7", &broker, 142}};
  for (const Case& c : cases) EXPECT_EQ(c.record->size(), c.size) << c.name;
  EXPECT_EQ(reir.type(), 1);
  EXPECT_EQ(reir.timeStamp().seconds, 0u);
  std::vector<unsigned char> place(64, 0xEE);
  EXPECT_EQ(noir.put(place.data()), place.data() + 62);
  // Empty uuid: the label's length lies at 46, the node type at 52.
  EXPECT_EQ(getU32(place.data() + 40), 0u);
  EXPECT_EQ(getU32(place.data() + 46), 0u);
  EXPECT_EQ(getI32(place.data() + 52), 3);
  EXPECT_EQ(getU32(place.data() + 56), 0u);
}

TEST(InformationRecords, RoundTripFieldByField) {
  ZBN_String uuid("U-1"), label("node A"), sub("SF");
  ZBN_Resource_ID id(&uuid, &label);
  ZBN_NOIR node(&id);
  node.setNodeType(ZBN_NT_INPUT);
  node.setSubFlowName(&sub);
  ZBN_MFIR flow(&id);
  node.setParent(flow.getRecordId());
  node.markDeleted();
  // The extra byte lets the record start one byte into the vector, so that its fields are read and
  // written at odd distances from the vector's start.
  std::vector<unsigned char> place(node.size() + 1);
  ASSERT_EQ(node.put(place.data() + 1), place.data() + 1 + node.size()) << "unaligned";
  ZBN_NOIR back;
  // The end lies exactly behind the record, the tightest bound that must still be accepted; the
  // last line of this test moves it one byte closer.
  EXPECT_EQ(back.get(place.data() + 1, place.data() + place.size()), place.data() + place.size());
  EXPECT_TRUE(back.alike(&id));
  EXPECT_EQ(back.getNodeType(), ZBN_NT_INPUT);
  EXPECT_TRUE(back.getSubFlowName() == "SF");
  EXPECT_TRUE(back.isDeleted());
  EXPECT_TRUE(back.isChildOf(&flow));
  EXPECT_EQ(std::memcmp(back.getRecordId(), node.getRecordId(), 16), 0);
  ZBN_NOIR copy;
  copy = back;
  EXPECT_EQ(copy.getAddress(), place.data() + 1);
  EXPECT_TRUE(copy.getSubFlowName() == "SF");
  ZBN_BRIR broker(&id);
  broker.setResetTime(12345);
  ZBN_EGIR group(&id);
  group.setProcessId(4711);
  std::vector<unsigned char> two(broker.size() + group.size());
  // The inner put() runs first and its result is where the next record starts, so the broker lies
  // before the group. The reads below are nested in the same order.
  void* end = group.put(broker.put(two.data()));
  EXPECT_EQ(end, two.data() + two.size());
  ZBN_BRIR brokerBack;
  ZBN_EGIR groupBack;
  groupBack.get(brokerBack.get(two.data()));
  EXPECT_EQ(brokerBack.getResetTime(), 12345u);
  EXPECT_EQ(groupBack.getProcessId(), 4711);
  EXPECT_EQ(back.get(place.data() + 1, place.data() + place.size() - 1), nullptr) << "one byte short";
}

// Both parts must agree, each in its own position: one equal part is not enough, and the same two
// strings in exchanged places do not match.
TEST(InformationRecords, ResourceIdentity) {
  ZBN_String u("U"), l("L"), other("X");
  ZBN_Resource_ID id(&u, &l);
  ZBN_Resource_ID sameUuid(&u, &other);
  ZBN_Resource_ID sameLabel(&other, &l);
  ZBN_Resource_ID swapped(&l, &u);
  ZBN_Resource_ID same(&u, &l);
  EXPECT_TRUE(id.alike(&same));
  EXPECT_FALSE(id.alike(&sameUuid));
  EXPECT_FALSE(id.alike(&sameLabel));
  EXPECT_FALSE(id.alike(&swapped)) << "the uuid comes first";
  EXPECT_FALSE(id.alike(nullptr));
  ZBN_REIR record(ZBN_RT_RESOURCE, &id);
  EXPECT_FALSE(record.alike(&swapped));
  EXPECT_TRUE(record.alike(&same));
}

// Captures only what this print() writes and keeps the "name : value" lines in their order. Lines
// that start with '|' are left out even when they contain " : ".
std::vector<std::string> printed(ZBN_Record& record) {
  agf::TraceCapture trace;
  record.print();
  std::vector<std::string> lines;
  for (const auto& r : trace.records()) {
    if (r.text.find(" : ") != std::string::npos && r.text[0] != '|') lines.push_back(r.text);
  }
  return lines;
}

TEST(InformationRecords, PrintLines) {
  ZBN_BRIR broker;
  ZBN_EGIR group;
  ZBN_NOIR node;
  EXPECT_EQ(printed(broker).front(), "Reset Time          : n/a");
  // A process id that was not set prints as n/a; the same object prints the number once it is set.
  EXPECT_EQ(printed(group).front(), "Process ID          : n/a");
  group.setProcessId(42);
  EXPECT_EQ(printed(group).front(), "Process ID          : 42");
  auto lines = printed(node);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "UUID                : ");
  EXPECT_EQ(lines[2], "Node type           : 3");
  EXPECT_EQ(lines[3], "Sub-flow name       : ");
}

TEST(EventRecords, TemplateBytesAndEquality) {
  ZBN_String eg("EG1"), mf("F1"), nd("N"), msg("");
  ZBN_EVTR evtr(&eg, &mf, &nd, ZBN_NT_INPUT, &msg);
  // The strings of 3, 2, 1 and 0 characters take 12, 10, 8 and 6 bytes. Starting at 40, their
  // lengths therefore lie at 40, 52, 62 and, behind the 4-byte node type at 70, at 74; the record
  // ends at 80.
  EXPECT_EQ(evtr.size(), 80);
  std::vector<unsigned char> place(80);
  EXPECT_EQ(evtr.put(place.data()), place.data() + 80);
  EXPECT_EQ(getU32(place.data() + 40), 3u);
  EXPECT_EQ(getU32(place.data() + 52), 2u);
  EXPECT_EQ(getU32(place.data() + 62), 1u);
  EXPECT_EQ(getI32(place.data() + 70), 1);
  EXPECT_EQ(getU32(place.data() + 74), 0u);
  ZBN_EVTR back;
  back.get(place.data());
  EXPECT_TRUE(back == evtr);
  ZBN_EVTR later(&eg, &mf, &nd, ZBN_NT_INPUT, &msg);
  EXPECT_TRUE(later == evtr) << "ids are not compared";
  ZBN_EVTR otherType(&eg, &mf, &nd, ZBN_NT_OUTPUT, &msg);
  EXPECT_FALSE(otherType == evtr);
  // A missing execution group name leaves the record id without a time.
  ZBN_EVTR noGroup(nullptr, &mf, &nd, ZBN_NT_INPUT, &msg);
  EXPECT_EQ(noGroup.timeStamp().seconds, 0u);
}

TEST(EventRecords, DataFromADescriptor) {
  tagVXMD md{};
  auto* raw = reinterpret_cast<unsigned char*>(&md);
  // The values repeat only after 256 bytes, as 7 is odd, so a field copied from a slightly wrong
  // offset differs from the expected bytes.
  for (int i = 0; i < 364; ++i) raw[i] = static_cast<unsigned char>(i * 7 + 1);
  ZBN_EVDR evdr(&md, 99);
  EXPECT_EQ(evdr.size(), 144);
  std::vector<unsigned char> place(144);
  evdr.put(place.data());
  // The first two fields have the same offsets in the record as in the descriptor. The later ones
  // come from offset 272 on and are packed from 96 without gaps: 96 + 4 + 28 + 8 + 8 = 144, the
  // record's size.
  EXPECT_EQ(std::memcmp(place.data() + 48, raw + 48, 24), 0);
  EXPECT_EQ(std::memcmp(place.data() + 72, raw + 72, 24), 0);
  EXPECT_EQ(std::memcmp(place.data() + 96, raw + 272, 4), 0);
  EXPECT_EQ(std::memcmp(place.data() + 100, raw + 276, 28), 0);
  EXPECT_EQ(std::memcmp(place.data() + 128, raw + 304, 8), 0);
  EXPECT_EQ(std::memcmp(place.data() + 136, raw + 312, 8), 0);
  EXPECT_EQ(getI32(place.data() + 44), 99);
  // Without a descriptor the id gets no time, yet the event time and the thread id are still set.
  ZBN_EVDR none(nullptr, 5);
  EXPECT_EQ(none.timeStamp().seconds, 0u);
  EXPECT_GT(none.getEventTime(), 0u);
  EXPECT_EQ(none.getThreadID(), 5);
  EXPECT_EQ(none.getPutApplType(), 0);
  // An event joins a template and a data record.
  ZBN_EVIR event(nullptr, &evdr);
  EXPECT_EQ(event.timeStamp().seconds, 0u);
  EXPECT_EQ(event.getNodeType(), ZBN_NT_OTHER);
  EXPECT_EQ(std::memcmp(event.dataPart().getRecordId(), evdr.getRecordId(), 16), 0);
  // The event's own 40-byte header is followed by both parts complete with their headers; the 144
  // bytes of the data part already include one.
  EXPECT_EQ(event.size(), 40 + event.templatePart().size() + 144);
  std::vector<unsigned char> joined(event.size());
  EXPECT_EQ(event.put(joined.data()), joined.data() + joined.size());
  ZBN_EVIR back;
  EXPECT_EQ(back.get(joined.data(), joined.data() + joined.size()), joined.data() + joined.size());
  EXPECT_EQ(std::memcmp(back.getMsgID(), raw + 48, 24), 0);
  ZBN_EVDR unset;
  // An event time of zero, read from a zeroed area, is shown as n/a.
  std::vector<unsigned char> blank(144, 0);
  unset.get(blank.data());
  EXPECT_EQ(printed(unset).front(), "Event Time          : n/a");
}

}  // namespace
}  // namespace zbn
