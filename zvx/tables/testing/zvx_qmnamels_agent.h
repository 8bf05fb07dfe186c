// A stand-in collector for QMNAMELS, for the binding's own tests: it samples
// nothing and lets a test script the framework's InsertRow and filter.
#pragma once

#include <functional>

#include "zvx_qmnamels.h"

class zvx_qmnamels_agent : public zvx_qmnamels_base {
 public:
  zvx_qmnamels_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : zvx_qmnamels_base(detail, context, manager) {}

  void TakeSample() override {}

  int InsertRow(char* row) override {
    ++insertCalls;
    return insertHook ? insertHook(row) : zvx_qmnamels_base::InsertRow(row);
  }

  int CheckForException(char* row) override {
    ++filterCalls;
    return filterHook ? filterHook(this, row) : zvx_qmnamels_base::CheckForException(row);
  }

  std::function<int(char*)> insertHook;
  std::function<int(zvx_qmnamels_agent*, char*)> filterHook;
  int insertCalls = 0;
  int filterCalls = 0;
};
