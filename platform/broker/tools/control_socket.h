// The listening side of a broker's control socket (control.h), "ipc/control.sock"
// in its owner-only folder of the work directory. The socket's file removed
// (the folder with it, say) would leave the broker running with no way to reach
// it: the broker looks once a clock second (keep, from its lock's watch), and
// when the path no longer leads to the socket it listens on, it makes the folder
// and the socket again and listens on the new one under the same descriptor, so
// that the server that accepts on it goes on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "broker/paths.h"

namespace broker::tools {

class ControlSocket {
 public:
  using Log = std::function<void(int32_t type, const std::string& text)>;

  ControlSocket(const BrokerFiles& f, Log log) : ipcDir_(f.ipcDir), path_(f.socket), log_(std::move(log)) {}
  // Closes it, as close does.
  ~ControlSocket() { close(); }
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // Makes the folder and listens on the socket; false when it cannot.
  bool open();
  // The listening descriptor, -1 before open.
  int fd() const { return fd_; }
  // One look: makes the socket again when its path no longer leads to it. Logged
  // once each time it is made again, and once for each cause that keeps it from
  // being made, however often it is tried.
  void keep();
  // Stops listening and removes the socket's file; keep does nothing after it.
  void close();

 private:
  // A new listening socket at the path, its file's identity noted; -1 with *why.
  int listen(std::string* why);

  std::string ipcDir_;
  std::string path_;
  Log log_;
  std::mutex mutex_;
  int fd_ = -1;
  bool closed_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string failure_;  // the last cause logged, until it is mended
};

}  // namespace broker::tools
