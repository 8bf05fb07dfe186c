// Authority information sources: lines of text that name principals and groups with
// their authorities, merged into an authorization attribute. The file variant reads one
// authority file (name lines "grp:" each followed by an indented "Authority=0x........"
// line); the captured-output variant walks lines a program printed (avxoamd -s: one
// "setvxaut ... -g|-p NAME +auth +auth " line per holder). Records of one holder add up.
#pragma once

#include <cstdio>

#include "rw/cstring.h"
#include "rw/slistcol.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/framework/collectable.h"

namespace zgt {

inline constexpr RWClassID CMAgentAuthInfoSourceID = 0x8FFA;

struct AuthorizationMapEntry {
  const char* keyword;
  uint32_t authority;
};
inline constexpr int kAuthorizationMapEntries = 18;
extern const AuthorizationMapEntry AuthorizationMap[kAuthorizationMapEntries];

inline constexpr int NumResourceTypes = 10;
extern const char* const pResourceTypeTable[NumResourceTypes];

class CMAgentAuthInfoSource : public CMCollectable {
 public:
  enum : int { Ok = 0, NoFile = 735, NoMoreLines = 736, BadAuthorityValue = 737 };

  CMAgentAuthInfoSource() = default;
  ~CMAgentAuthInfoSource() override = default;
  CMAgentAuthInfoSource(const CMAgentAuthInfoSource&) = delete;
  CMAgentAuthInfoSource& operator=(const CMAgentAuthInfoSource&) = delete;

  RWClassID isA() const override { return CMAgentAuthInfoSourceID; }

  // Record pairs (a name line, then an "Authority=" line); 0, 735, 737, or 1 for a bare source.
  virtual int getAuthAttribute(CMVXAuthorizationAttribute& attribute, const CMResourceType& type);
  // "-s" lines; 0 or 735, or 1 for a bare source.
  virtual int getAuthAttributeNew(CMVXAuthorizationAttribute& attribute, const CMResourceType& type);
  virtual void reset() {}
  // 0 with the next line, 736 when there is none (the file variant also 735).
  virtual int getNextMessage(RWCString& line);
  // The principal or group a line introduces, or an empty text.
  virtual RWCString getUserOrGroupName(const RWCString& line);

 protected:
  RWCString currentObjectType_;
  RWCString currentObjectName_;
};

class CMAgentAuthInfoSourceFile : public CMAgentAuthInfoSource {
 public:
  explicit CMAgentAuthInfoSourceFile(const char* path) : path_(path) {}
  ~CMAgentAuthInfoSourceFile() override { reset(); }

  void reset() override;
  int getNextMessage(RWCString& line) override;
  RWCString getUserOrGroupName(const RWCString& line) override;

 private:
  RWCString path_;
  FILE* file_ = nullptr;
};

class CMAgentAuthInfoSourceMessages : public CMAgentAuthInfoSource {
 public:
  // The list stays the caller's and must outlive the source.
  explicit CMAgentAuthInfoSourceMessages(RWSlistCollectables& lines) : next_(lines) {}
  ~CMAgentAuthInfoSourceMessages() override = default;

  void reset() override;
  int getNextMessage(RWCString& line) override;
  RWCString getUserOrGroupName(const RWCString& line) override;

 private:
  RWSlistCollectablesIterator next_;
  bool objectNameExpected_ = false;
  bool objectNameSeen_ = false;
};

}  // namespace zgt
