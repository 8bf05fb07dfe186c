// Fuzzing harness of what the agent reads from the middleware's programs and
// files on its host: a control program's output cut into lines, the known
// messages looked for in them, the version lines of vxver, the file listing of
// dspvxfls (the authority file found for the object, its path rewritten and
// its security files named), the holders and authorities of avxoamd -s, an
// authority file, and the queue managers of the installation file vxs.ini.
// The listing may name any path: the authority file read is always the
// harness's own, under its private root.
// Input: a byte for the resource type, a byte of flags (bit 0: the object is
// the queue manager), then the bytes, read as each of the outputs.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/testing/private_root.h"
#include "rw/slistcol.h"
#include "zgt/agent/auth_info_source.h"
#include "zgt/agent/authority_files.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_tasks.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {

using namespace zgt;

constexpr _CMPlatformType kPlatform = 8;
std::string authorityFile;
std::string installationFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = zgt::testing::FuzzSetUp();
  authorityFile = root + "/authority";
  for (const char* folder : {"/var", "/var/vxm"}) mkdir((root + folder).c_str(), 0700);
  installationFile = root + "/var/vxm/vxs.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const CMResourceType type(1, static_cast<short>(data[0] % 25));
  const int queueManager = data[1] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  RWSlistCollectables lines;
  CMVXTasks::collectLines(bytes, 0, &lines);
  for (size_t i = 0; i < lines.entries(); ++i)
    (void)CMVXTasks::interpretVXSeriesMessage(*static_cast<CMCollectableString*>(lines.at(i)));

  char version[16];
  RWCString versionText, level, build;
  (void)CMDirectConnectedQmgr::readVersionLines(lines, version, sizeof version, versionText, level, build);

  RWCString fileName;
  if (findAuthFileInListing(lines, "APP.QUEUE", queueManager, fileName) == 0 && insertAuthQualifier(fileName) == 0) {
    RWSlistCollectables files;
    (void)appendSecurityFiles(fileName, queueManager, files);
    files.clearAndDestroy();
  }

  CMVXAuthorizationAttribute fromLines(type, kPlatform);
  CMAgentAuthInfoSourceMessages messages(lines);
  (void)messages.getAuthAttributeNew(fromLines, type);
  RWCString text;
  fromLines.asString(text);
  lines.clearAndDestroy();

  if (!fuzz::WriteFile(authorityFile, bytes.data(), bytes.size())) std::abort();
  CMVXAuthorizationAttribute fromFile(type, kPlatform);
  CMAgentAuthInfoSourceFile file(authorityFile.c_str());
  (void)file.getAuthAttribute(fromFile, type);
  fromFile.asString(text);

  if (!fuzz::WriteFile(installationFile, bytes.data(), bytes.size())) std::abort();
  CMVXTasks tasks;
  (void)tasks.getQmgrNames();
  zgt::testing::FuzzInputDone();
  return 0;
}
