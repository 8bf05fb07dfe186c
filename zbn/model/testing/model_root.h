// The private root of a model test process: AGF_HOST_ROOT points into a new
// temporary directory, whose configuration file (opt/fvxi/lil/zbnpnode.cfg)
// names a private temporary directory for key and lock files. Made on first
// use, before the model caches the configuration path, and removed at exit
// together with every segment whose key file lies in it.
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

 private:
  ModelRoot();
  std::string base_;
  std::string root_;
  std::string temp_;
  std::string configuration_;
};

// Runs body in a forked child and returns its exit status (-1 when it did
// not exit normally). The child ends with _exit.
int runInChild(int (*body)(void*), void* data);
template <class F>
int runInChild(F&& body) {
  return runInChild([](void* f) { return (*static_cast<F*>(f))(); }, &body);
}

}  // namespace zbn::testing
