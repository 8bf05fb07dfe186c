// Costs of the configuration agent's runtime against the plain forms they
// wrap, printed as ratios after the usual table:
//   - an uncontended CMLock get/release pair (exclusive, on a thread that has
//     its thread object) against std::shared_mutex lock/unlock;
//   - new/delete of a small CMMemoryManager object (heap trace off) against
//     plain operator new/delete of the same size;
//   - entering and leaving a protected region (nested in an outer one, so the
//     thread's object exists) against a plain call.
#include <benchmark/benchmark.h>

#include <shared_mutex>
#include <string>
#include <vector>

#include "zgt/framework/environment.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/protected_region.h"
#include "ratio_reporter.h"

namespace {

using namespace zgt;

struct Small : CMMemoryManager {
  char bytes[24];
};
struct PlainSmall {
  virtual ~PlainSmall() = default;
  char bytes[24];
};

CMConfigEnvironment& environment() {
  static CMConfigEnvironment* one = new CMConfigEnvironment;
  return *one;
}

void BM_CMLockGetRelease(benchmark::State& state) {
  environment();
  CMLock lock("bench");
  CMProtectedRegion("ZGTBENCH", "BM_CMLockGetRelease", CMRegionAbsorbing, [&] {
    for (auto _ : state) {
      lock.get(LockExclusive, LockWait);
      lock.release(LockExclusive);
    }
  });
}
BENCHMARK(BM_CMLockGetRelease);

void BM_SharedMutexLockUnlock(benchmark::State& state) {
  std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_SharedMutexLockUnlock);

void BM_CMMemoryManagerNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    Small* object = new Small;
    benchmark::DoNotOptimize(object);
    delete object;
  }
}
BENCHMARK(BM_CMMemoryManagerNewDelete);

void BM_PlainNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    PlainSmall* object = new PlainSmall;
    benchmark::DoNotOptimize(object);
    delete object;
  }
}
BENCHMARK(BM_PlainNewDelete);

__attribute__((noinline)) void work(int& counter) { benchmark::DoNotOptimize(++counter); }

void BM_ProtectedRegion(benchmark::State& state) {
  environment();
  int counter = 0;
  // Inside an outer region, so the thread's object already exists: the cost
  // of the protocol itself (push, frame, pop).
  CMProtectedRegion("ZGTBENCH", "BM_ProtectedRegion", CMRegionAbsorbing, [&] {
    for (auto _ : state) CMProtectedRegion("ZGTBENCH", "BM_ProtectedRegion", CMRegionAbsorbing, [&] { work(counter); });
  });
}
BENCHMARK(BM_ProtectedRegion);

void BM_PlainCall(benchmark::State& state) {
  int counter = 0;
  for (auto _ : state) work(counter);
}
BENCHMARK(BM_PlainCall);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_CMLockGetRelease", "BM_SharedMutexLockUnlock"},
    {"BM_CMMemoryManagerNewDelete", "BM_PlainNewDelete"},
    {"BM_ProtectedRegion", "BM_PlainCall"},
  });
}
