// The monitoring configuration and the globals of the collection engine, as far
// as the runtime reads them. The configuration parser fills them.
#pragma once

#include <cstdint>
#include <vector>

namespace zvx {

class VXInterface;

// One SET MANAGER entry.
class AGFCISetManager {
 public:
  // 0 when built, 1 after REMOTE(YES), 0 again after REMOTE(NO).
  int32_t Remote = 0;
};

// The parsed monitoring configuration.
class AGFBaseContainer {
 public:
  AGFBaseContainer() = default;
  ~AGFBaseContainer();
  AGFBaseContainer(const AGFBaseContainer&) = delete;
  AGFBaseContainer& operator=(const AGFBaseContainer&) = delete;

  // The SET MANAGER entries in command-file order (owned); entry 0 describes
  // the monitored queue manager.
  std::vector<AGFCISetManager*> SetManagers;
  // The SET AGENT name; empty until SET AGENT NAME(...) sets it.
  char AgentName[33] = {};
  // PERFORM STARTMON SVRCONN: 1 unless the command file says SVRCONN(NO).
  int32_t SvrConn = 1;
};

// Created by main before the command file is read; never freed.
extern AGFBaseContainer* pAGFBaseContainer;
// The connection of the monitored queue manager, set by the collection thread.
extern VXInterface* pMainInterface;

// Whether the first SET MANAGER entry is marked REMOTE.
bool FirstManagerIsRemote();

}  // namespace zvx
