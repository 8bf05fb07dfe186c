// Request objects of the generated bindings made without the framework, so
// that tests can read what each binding describes (row size, allocation
// default, columns).
#pragma once

#include <memory>
#include <span>

#include "agf/qnagf.h"

// A request object of any table: the generated base with an empty sample.
template <class Base>
class TableProbe : public Base {
 public:
  TableProbe() : Base(nullptr, nullptr, nullptr) {}
  void TakeSample() override {}
};

struct TableProbeMaker {
  const char* table;
  std::unique_ptr<qnagf> (*make)();
};

// One maker per table, in registration order.
std::span<const TableProbeMaker> zvxTableProbes();
// The probe of the named table; null when no binding has that name.
std::unique_ptr<qnagf> makeZvxTableProbe(const char* table);
