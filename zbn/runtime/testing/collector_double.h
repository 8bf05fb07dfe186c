// A broker collector for the table-collector tests: its name and node type,
// and nothing that runs. A test derives from it and adds the data calls the
// collector under test makes.
#pragma once

#include <string>
#include <utility>

#include "zbn/runtime/periodic_collector.h"

namespace zbn::testing {

class CollectorDouble : public ZBN_Collector {
 public:
  explicit CollectorDouble(std::string name, const char* nodeType = "ZBNB")
      : ZBN_Collector(60, 1), name_(std::move(name)), nodeType_(nodeType) {}

  char* getNodeType() override { return nodeType_.data(); }
  char* getCollectorName() override { return name_.data(); }
  char* getCollectorNameNative() override { return name_.data(); }
  int getCollectorStatus() override { return 0; }
  void takeAction(QnagfAutomationCapsule*, int, char*) override {}
  int initCollector() override { return 0; }
  int runCycle() override { return 0; }
  int cleanupCollector() override { return 0; }

 protected:
  std::string name_;

 private:
  std::string nodeType_;
};

}  // namespace zbn::testing
