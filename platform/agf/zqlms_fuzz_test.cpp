// Random changes to a valid catalogue: the reader gives a status and never
// reads out of bounds (run under the sanitizers); formatting what it accepted
// stays within the inserts given.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "agf/zqlms.h"

namespace {

TEST(CatalogueFuzz, RandomChangesGiveAStatus) {
  const std::string base =
      "# catalogue\n@catalogue 1\nZBNA000I {1} Registered as {2}.\nZBNA001E {1} {2} of {3} for {4} {{x}\n"
      "ZBNA002E {1} key {2} has {3} letters, at most {16}.\n";
  const char alphabet[] = "{}0123456789 \n\r#@ZBNAIEcatloguex\0\xff";
  std::mt19937 random(20261213);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = base;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      const size_t at = bytes.empty() ? 0 : random() % bytes.size();
      const char ch = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0: if (!bytes.empty()) bytes[at] = ch; break;
        case 1: bytes.insert(at, 1, ch); break;
        default: if (!bytes.empty()) bytes.erase(at, 1 + random() % 8); break;
      }
    }
    agf::CatalogueTexts texts;
    const int status = agf::parseCatalogue(bytes, &texts);
    ASSERT_TRUE(status == ZQLMS_SUCCESS || status == ZQLMS_PROTOCOL_ERROR || status == ZQLMS_SHORTAGE)
        << status;
    if (status != ZQLMS_SUCCESS) continue;
    ++accepted;
    const char* inserts[2] = {"(k)", nullptr};
    for (const auto& [id, text] : texts) {
      const std::string formatted = agf::formatCatalogueMessage(id, text, 2, inserts);
      ASSERT_EQ(formatted.compare(0, id.size(), id), 0);
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
