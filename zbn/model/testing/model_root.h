// The private root of a model test process: AGF_HOST_ROOT points into a new
// temporary directory, whose configuration file (opt/fvxi/lil/zbnpnode.cfg)
// names a private temporary directory for key and lock files. Made on first
// use, before the model caches the configuration path, and removed at exit
// together with every segment whose key file lies in it. A process that is
// killed or aborts never reaches its exit handlers: the next one removes what
// it left, so that its segments do not stay on the host for good.
#pragma once

#include <string>

namespace zbn::testing {

class ModelRoot {
 public:
  static ModelRoot& get();

  const std::string& root() const { return root_; }            // AGF_HOST_ROOT
  const std::string& tempDirectory() const { return temp_; }   // ends in "/"
  const std::string& configurationFile() const { return configuration_; }
  // Rewrites the configuration file: the temporary directory line and more.
  void setConfiguration(const std::string& extraLines) const;
  // Writes a file (creating its directories).
  static void writeFile(const std::string& path, const std::string& text);
  // Removes the segments of the key files in the temporary directory and the key files.
  void removeSegments() const;
  // Removes the roots in the directory (made by ModelRoot, "zbnmodel.*") whose
  // process has ended, with their segments.
  static void removeLeftovers(const std::string& directory);

 private:
  ModelRoot();
  std::string base_;
  std::string root_;
  std::string temp_;
  std::string configuration_;
  int ownerLock_ = -1;  // locked while this process (or a child of it) lives
};

// Runs body in a forked child and returns its exit status (-1 when it did
// not exit normally). The child ends with _exit.
int runInChild(int (*body)(void*), void* data);
template <class F>
int runInChild(F&& body) {
  return runInChild([](void* f) { return (*static_cast<F*>(f))(); }, &body);
}

}  // namespace zbn::testing
