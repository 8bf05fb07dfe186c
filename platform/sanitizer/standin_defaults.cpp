// Linked into the stand-in programs that a sanitized build keeps sanitized
// (the execution group, which loads the agents' sanitized plug-in nodes; the
// other stand-ins are built without the sanitizers). The test suite starts
// them many times; the leak check at each exit would cost more than the rest
// of their run, so they skip it. Their code is still checked for leaks by its
// own tests, in process, and the agents and the test programs keep the check.
// ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
