// The ten on-demand display commands: each builds one PCF inquiry for the
// command server and names itself as a script command for the completion
// trace; submission, replies and deadline are DemandCommand's. A name held by
// pointer is the caller's and must stay valid until Execute has returned.
#pragma once

#include <cstdint>

#include "zvx/requests/demand_request.h"

namespace zvx {

class DisplayChannelDemandCmd : public DemandCommand {
 public:
  // type is written to the trace only.
  DisplayChannelDemandCmd(char* channelName, int type, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  int32_t type_;
  char* channelName_;
};

class DisplayClusqmgrDemandCmd : public DemandCommand {
 public:
  DisplayClusqmgrDemandCmd(char* channelName, int type, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  int32_t type_;
  char* channelName_;
};

class DisplayChStatusCommand : public DemandCommand {
 public:
  DisplayChStatusCommand(char* channelName, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  char* channelName_;
};

class DisplayNamelistDemandCmd : public DemandCommand {
 public:
  DisplayNamelistDemandCmd(char* namelistName, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  char* namelistName_;
};

class DisplayQStatusCommand : public DemandCommand {
 public:
  // statusType 1: queue status; any other value: handle status.
  DisplayQStatusCommand(char* queueName, int statusType, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  int32_t statusType_;
  char* queueName_;
};

class DisplayQueueDemandCmd : public DemandCommand {
 public:
  // type is written to the trace only.
  DisplayQueueDemandCmd(char* queueName, int type, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  int32_t type_;
  char* queueName_;
};

class DisplayConnAppCommand : public DemandCommand {
 public:
  // kind 1: every connection; 2: the handles of the connection whose id is
  // given as 48 hexadecimal characters; 3: the handles of every connection.
  DisplayConnAppCommand(const void* connectionId, int kind, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

  // The 24 bytes of the kept id: two characters per byte.
  void convertConnectionID(unsigned char* out) const;

 private:
  int32_t kind_;
  char connectionId_[49];
};

class DisplayCurrentQMStatusCommand : public DemandCommand {
 public:
  explicit DisplayCurrentQMStatusCommand(int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;
};

class DisplayLSStatusCommand : public DemandCommand {
 public:
  DisplayLSStatusCommand(const char* listenerName, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  char listenerName_[49];
};

class DisplayListenerCommand : public DemandCommand {
 public:
  DisplayListenerCommand(const char* listenerName, int timeout);
  PCFMessage* PCFCommand() const override;
  char* GetCommandDescription() const override;

 private:
  char listenerName_[49];
};

// 0 to 15 for a hexadecimal digit of either case; 0 for any other character.
unsigned char FromHex(char c);
// The byte of two hexadecimal characters, high half first.
unsigned char ConvertFromHex(char high, char low);

}  // namespace zvx
