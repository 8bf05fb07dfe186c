// Compiled into each fuzzing harness of the stand-in: in these programs a sync
// does nothing. The harnesses need no durability, and a sync of a journal or a
// replaced file costs milliseconds on a disk, more than the rest of an input.
extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
