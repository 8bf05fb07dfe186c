// A stand-in collector for QMANAGER, for the binding's own tests: it samples
// nothing and lets a test script the framework's InsertRow and filter.
#pragma once

#include <functional>

#include "zvx_qmanager.h"

class zvx_qmanager_agent : public zvx_qmanager_base {
 public:
  zvx_qmanager_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : zvx_qmanager_base(detail, context, manager) {}

  void TakeSample() override {}

  int InsertRow(char* row) override {
    ++insertCalls;
    return insertHook ? insertHook(row) : zvx_qmanager_base::InsertRow(row);
  }

  int CheckForException(char* row) override {
    ++filterCalls;
    return filterHook ? filterHook(this, row) : zvx_qmanager_base::CheckForException(row);
  }

  std::function<int(char*)> insertHook;
  std::function<int(zvx_qmanager_agent*, char*)> filterHook;
  int insertCalls = 0;
  int filterCalls = 0;
};
