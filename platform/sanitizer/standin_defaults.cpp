// Linked into every stand-in program of a sanitized build. The test suite runs
// these programs (the framework's client, the queue manager and its control
// programs, the broker) many thousands of times; the leak check at each exit
// would cost more than the rest of their run, so they skip it. Their code is
// still checked for leaks by its own tests, in process, and the agents and the
// test programs keep the check. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
