// A stand-in collector for the test table TESTNL, for the binding's own tests: it samples
// nothing and lets a test script the framework's InsertRow and filter.
#pragma once

#include <functional>

#include "zvxtest_testnl.h"

class zvxtest_testnl_agent : public zvxtest_testnl_base {
 public:
  zvxtest_testnl_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : zvxtest_testnl_base(detail, context, manager) {}

  void TakeSample() override {}

  int InsertRow(char* row) override {
    ++insertCalls;
    return insertHook ? insertHook(row) : zvxtest_testnl_base::InsertRow(row);
  }

  int CheckForException(char* row) override {
    ++filterCalls;
    return filterHook ? filterHook(this, row) : zvxtest_testnl_base::CheckForException(row);
  }

  std::function<int(char*)> insertHook;
  std::function<int(zvxtest_testnl_agent*, char*)> filterHook;
  int insertCalls = 0;
  int filterCalls = 0;
};
