// Mutated documents and paths, fixed seed, bounded: parsing and every
// lookup must end without a fault or a leak under the sanitizers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zbn/xml/zbnxprsr.h"

namespace zbn {
namespace {

// Makes one to four edits at random places: overwrite a byte, erase up to three, insert one, or
// repeat up to seven from the same spot. The loop stops when the text becomes empty, because
// random() % text.size() would then divide by zero. The sizes minus 1 keep the terminator of
// pieces out of the choice.
std::string mutate(std::string text, std::mt19937& random) {
  const char pieces[] = "<>/='\"[]@.*& \n\\ab";
  int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = pieces[random() % (sizeof pieces - 1)]; break;
      case 1: text.erase(at, 1 + random() % 3); break;
      case 2: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
      default: text.insert(at, text.substr(at, random() % 8)); break;
    }
  }
  return text;
}

TEST(ZbxFuzz, MutatedDocumentsAndPaths) {
  ASSERT_EQ(zbxInitialize(), 0u);
  const std::vector<std::string> documents = {
      "<r uuid='u'><a><b x='1'>t</b><b x='2'>u</b></a><a/><c>12</c></r>",
      "<Broker><ExecutionGroup name='g'><MessageFlow BrokerUUID='x'><Nodes><NodeStatistics n='1'/>"
      "</Nodes></MessageFlow></ExecutionGroup></Broker>",
      "<psc><Command>RegSub</Command><Topic>a/b</Topic></psc>",
      "<!DOCTYPE r [<!ENTITY e 'v'>]><r a='&e;'>&e;<x/></r>",
  };
  const std::vector<std::string> paths = {
      "",          "a.b",          "a.b.@x",        "a[1]",   "a.b[@x=2]", "*.@x", "*.b.@x", "c",
      "@uuid",     "'a'.'b'[0]",   "a[@k=\\]]",      "x.y.z",  "*.Nodes.NodeStatistics",
  };
  // The standard fixes the sequence of mt19937 for a given seed, so a failing round comes back on
  // the next run.
  std::mt19937 random(38);
  for (int round = 0; round < 3000; ++round) {
    std::string doc = mutate(documents[random() % documents.size()], random);
    CZBXNode* root = nullptr;
    uint32_t code = zbxParseMessage(doc.data(), static_cast<unsigned>(doc.size()), root);
    // A failed parse must give code 4 and a null root, so there is nothing to look up or close.
    if (code != 0) {
      EXPECT_EQ(code, 4u) << doc;
      EXPECT_EQ(root, nullptr);
      continue;
    }
    for (int lookup = 0; lookup < 6; ++lookup) {
      std::string path = random() % 2 ? paths[random() % paths.size()] : mutate(paths[random() % paths.size()], random);
      const char* text = nullptr;
      zbxGetString(root, path.c_str(), &text);
      uint32_t number = 0;
      zbxGetULong(root, path.c_str(), &number);
      double real = 0;
      zbxGetDouble(root, path.c_str(), &real);
      uint32_t length = 0;
      zbxGetArrayLength(root, path.c_str(), &length);
      CZBXNode* field = nullptr;
      // The index runs from -3 to 1, so negative ones are tried as well. The results of the
      // lookups above are ignored; only their ending without a fault counts.
      if (zbxGetField(root, path.c_str(), static_cast<int>(random() % 5) - 3, &field) == 0) {
        ASSERT_NE(field, nullptr);
        ZBXFIELDINFO info{};
        // Starts below zero and goes on to 3, to pass both ends of a field's entries.
        for (long i = -1; i < 4; ++i) zbxGetFieldInfo(field, i, info);
      }
    }
    // Closing comes last, because field and text may point into the tree.
    EXPECT_EQ(zbxCloseHandle(root), 0u);
  }
  zbxTerminate();
}

}  // namespace
}  // namespace zbn
