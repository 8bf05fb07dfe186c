// Fuzzing harness of the installation's own files as the control programs and
// the queue manager read them: the initialisation file "vxs.ini" (its stanzas
// read, each queue manager looked up and its files named, the file written again
// and read back), or an object's authority records (read, the authorities of a
// principal and of its groups taken from them, written again and read back).
// Input: a choice byte (bit 0: authority records), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "agf/host_path.h"
#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"
#include "vx/authority.h"
#include "vx/files.h"
#include "vx/installation.h"

namespace {

// A principal that exists on every system, with groups of its own.
constexpr const char* kPrincipal = "nobody";

constexpr char kHarness[] = "vxinstallation";

void readIni(const std::vector<uint8_t>& file) {
  // A file that cannot be written (a full disk) makes no input: it is skipped.
  const std::string path = AGF_HostPath(vx::kIniFile);
  if (!fuzz::WriteFile(path, file.data(), file.size())) return;
  const vx::Installation installation = vx::readInstallation();
  for (const vx::QMgrStanza& stanza : installation.qmgrs) {
    if (!vx::lookupQMgr(stanza.name)) fuzz::Broken(kHarness, "a queue manager of the file is not found: " + stanza.name);
    (void)vx::filesFor(stanza);
  }
  (void)vx::lookupQMgr("");
  if (vx::writeInstallation(installation)) (void)vx::readInstallation();
}

void readAuthorities(const std::vector<uint8_t>& file) {
  const std::string dir = fuzz::PrivateRoot() + "/var/vxm/qmgrs/QMF";
  const std::string path = vx::auth::recordPath(dir, vx::auth::ObjectType::Queue, "FUZZ.Q");
  if (!fuzz::WriteFile(path, file.data(), file.size())) return;
  std::vector<vx::auth::Holder> holders;
  if (!vx::auth::readRecords(path, holders)) return;
  (void)vx::auth::heldBy(dir, vx::auth::ObjectType::Queue, "FUZZ.Q", kPrincipal);
  (void)vx::auth::holds(dir, "owner", vx::auth::ObjectType::Queue, "FUZZ.Q", kPrincipal, 0x8);
  std::vector<vx::auth::Holder> again;
  if (vx::auth::writeRecords(path, holders) && !vx::auth::readRecords(path, again))
    fuzz::Broken(kHarness, "the records written do not read");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::PrivateRoot();
  if (!vx::makeDirectories(root + "/var/vxm/qmgrs/QMF/auth/queues", 0700)) fuzz::Broken(kHarness, "cannot make the installation");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.byte();
  const std::vector<uint8_t> file = input.rest();
  if (choice & 1) readAuthorities(file);
  else readIni(file);
  return 0;
}
