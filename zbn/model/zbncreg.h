// The configuration file zbnpnode.cfg shared by the plug-in node, the broker
// agent and the dump tool, and the broker product's registry directories.
#pragma once

#include <cstdint>

#include "zbn/model/zbncstr.h"

namespace zbn {

// The configuration file's path. The first call in the process fixes it: the
// given path, else the first of the fixed places that opens (Part order:
// /opt/fvxi, /opt/vxsi, the install directory of "=6.0" then "=6.1"). Later
// calls return the cached path whatever they pass.
char* ZBN_Environment_Registry(char* path);
// The same search without the cache (what the first call does).
ZBN_String ZBN_SearchConfigurationFile();
// The install directory named by the first line of an install-properties
// file that holds the pattern: from its first "/" to the "=" after it.
ZBN_String ZBN_InstallDirectory(const char* propertiesPath, const char* pattern);

// The value of key in the file, or in the registry directory, at path: the
// first word after the key on its first line (of the value's file, the first
// word of its first line with one); what follows that word is not read.
ZBN_String ZBN_GetRegistryValue(const char* path, const char* key);
// ZBN_GetRegistryValue for callers; the second text is not used. With the
// report flag set, an empty value is reported as a failed "fopen".
ZBN_String ZBN_FindRegistryValue(const char* path, const char* unused, const char* key, int report = 0);

// Area size: ZBNMemorySize with its default (32768) and clamps (4096 ..
// 2147483647), read from the configuration file at every call.
inline constexpr uint32_t kDefaultAreaSize = 32768;
uint32_t ZBN_AreaSize();
// The clamps applied to a value as read: "" gives the default; otherwise the
// text is read as a base-10 number (no number gives 0), up to 4096 becomes
// 4096 and above 2147483647 (every negative number) 2147483647.
uint32_t ZBN_AreaSizeOf(ZBN_String value);

// The temporary directory of key and lock files: ZBNTempDirectory with "/"
// appended, "/tmp/" without. Computed once per process by the first call.
ZBN_String ZBN_TempDirectory();
// The same computation from a given configuration file, without the cache.
ZBN_String ZBN_TempDirectoryFrom(const char* configurationPath);

}  // namespace zbn
