#include "zbn/model/testing/model_root.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zbn::testing {

namespace fs = std::filesystem;

ModelRoot& ModelRoot::get() {
  static ModelRoot* instance = [] {
    auto* made = new ModelRoot;
    std::atexit([] {
      ModelRoot& self = ModelRoot::get();
      self.removeSegments();
      std::error_code ignored;
      fs::remove_all(self.base_, ignored);
    });
    return made;
  }();
  return *instance;
}

ModelRoot::ModelRoot() {
  std::string pattern = (fs::temp_directory_path() / "zbnmodel.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  base_ = pattern;
  root_ = base_ + "/root";
  temp_ = base_ + "/keys/";
  fs::create_directories(root_);
  fs::create_directories(temp_);
  configuration_ = root_ + "/opt/fvxi/lil/zbnpnode.cfg";
  setenv("AGF_HOST_ROOT", root_.c_str(), 1);
  setConfiguration("");
}

void ModelRoot::writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

void ModelRoot::setConfiguration(const std::string& extraLines) const {
  writeFile(configuration_, "ZBNTempDirectory " + temp_ + "\n" + extraLines);
}

void ModelRoot::removeSegments() const {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temp_, error)) {
    if (entry.path().extension() != ".zbncshme") continue;
    key_t key = ftok(entry.path().c_str(), 1);
    int id = key == -1 ? -1 : shmget(key, 0, 0);
    if (id != -1) shmctl(id, IPC_RMID, nullptr);
    fs::remove(entry.path(), error);
  }
}

int runInChild(int (*body)(void*), void* data) {
  pid_t child = fork();
  if (child == 0) _exit(body(data));
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zbn::testing
