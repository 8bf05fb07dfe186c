// Test support: the update audit file of every application a test program
// makes goes to a private directory ("ZGT_VX_LOG_NAME"), removed when the
// program ends, never to the working directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace zgt::testing_support {

class PrivateAuditFile : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/zgtaudit.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    path_ = directory_ + "/RZGTVXLG";
    setenv("ZGT_VX_LOG_NAME", path_.c_str(), 1);
  }
  void TearDown() override {
    if (directory_.empty()) return;
    unsetenv("ZGT_VX_LOG_NAME");
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }

 private:
  std::string directory_, path_;
};

inline ::testing::Environment* const kPrivateAuditFile =
    ::testing::AddGlobalTestEnvironment(new PrivateAuditFile);

}  // namespace zgt::testing_support
