// Mutated publications and parameter files, fixed seed, bounded: the header
// scan, the getters and the parameter reader must end without a fault, an
// overrun or a leak under the sanitizers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "agf/ras1.h"
#include "vx/vxc.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

// Applies one to six edits to its own copy, so the caller's seed stays intact: a byte overwritten,
// one to four erased, a markup character inserted, or up to 15 bytes doubled. An empty text ends
// the loop, since the remainder by its size would divide by zero.
std::string mutate(std::string bytes, std::mt19937& random) {
  int edits = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      case 1: bytes.erase(at, 1 + random() % 4); break;
      case 2: bytes.insert(at, 1, "<>/='\"\n @,"[random() % 10]); break;
      default: bytes.insert(at, bytes.substr(at, random() % 16)); break;
    }
  }
  return bytes;
}

// The braces build a string of exactly four bytes, zeros included: 36 becomes 00 00 00 24.
std::string bigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The getter results are ignored on purpose: a round passes when nothing faults. Rounds with no
// folder, or only an mcd one, reach the path without a usable folder.
TEST(ZbnXmlFuzz, PublicationHeaders) {
  ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
  const std::string folders[] = {"<psc><Command>RegSub</Command></psc>",
                                 "<pscr><Completion>ok</Completion><Response><Reason>0</Reason></Response></pscr>",
                                 "<mcd><Msd>xml</Msd></mcd>"};
  std::mt19937 random(3813);
  for (int round = 0; round < 3000; ++round) {
    std::string area;
    for (int f = static_cast<int>(random() % 4); f > 0; --f) {
      const std::string& folder = folders[random() % 3];
      area += bigEndian(static_cast<uint32_t>(folder.size())) + folder;
    }
    // The fixed part is 36 bytes: 4 for the tag, 16 for four integers, 8 for the name and 8 for
    // two more integers. The structure length is therefore right until mutate changes something.
    std::string bytes = "RFH " + bigEndian(2) + bigEndian(static_cast<uint32_t>(36 + area.size())) + bigEndian(273) +
                        bigEndian(1208) + "VXSTR   " + bigEndian(0) + bigEndian(1208) + area + "<b a='1'>t</b>";
    bytes = mutate(bytes, random);
    ZBN_VX_Message message;
    message.setFormat(VXFMT_RF_HEADER_2);
    message.setEncoding(random() % 2 ? 273 : 546);
    if (!bytes.empty()) message.write(bytes.size(), bytes.data());
    message.setDataOffset(0);
    ZBN_XML_ReplyMessage reply(&message, XMLPublication);
    reply.getOverallCompletionResult();
    reply.getOverallCompletionReason();
    reply.getPublishField("Command", nullptr);
    reply.getXMLField("@a");
    CZBXNode* handle = nullptr;
    reply.getArrayHandle(nullptr, "b", 0, &handle);
    char name[8];
    // The index runs from -1 to 1, and the 8-byte buffer makes longer names take the cutting path.
    reply.getInfoFieldName(nullptr, static_cast<int>(random() % 3) - 1, name, sizeof name);
  }
  ZBN_XML_ReplyMessage::termXMLParser();
}

// The lookups run whether the parse returned 0 or 1, so a reader left half filled is exercised as
// well.
TEST(ZbnXmlFuzz, ParameterFiles) {
  std::ifstream in(std::string(ZBN_PARMS_DIR) + "/full.xml");
  std::stringstream seed;
  seed << in.rdbuf();
  // This must be a writable array, because mkdtemp puts the real name in place of the X
  // characters.
  char pattern[] = "/tmp/zbnaparmfuzz.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/parms.xml";
  agf::TraceCapture trace;  // the dump of every parse
  std::mt19937 random(3814);
  for (int round = 0; round < 400; ++round) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before parse opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << mutate(seed.str(), random);
    ZBN_Parms parms;
    char program[] = "zbnagent";
    char* argv[] = {program, path.data(), nullptr};
    int result = parms.parse(2, argv);
    EXPECT_TRUE(result == 0 || result == 1);
    char broker[] = "BRK1";
    delete parms.determineBrokerParms(broker);
    char qmgr[] = "QM1";
    delete parms.determineQmgrParms(qmgr);
    parms.isAuthorized("root", broker);
    trace.clear();
  }
  // The file goes first, as rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace zbn
