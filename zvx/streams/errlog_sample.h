// One message block of the queue manager's error log, laid out byte for byte like
// a QMERRLOG row (zvx_qmerrlog_data_t) so that rows are built from it field by field.
#pragma once

#include <cstddef>

namespace zvx {

class ErrorLogSample {
 public:
  ErrorLogSample();  // every byte zero

  // Each copies min(strlen(text), field width) bytes to the start of the field, no terminator.
  void setLogDateTime(const char* text);
  void setMsgId(const char* text);
  void setMsgText(const char* text);
  void setuMsgText(const char* text);
  void setExplan(const char* text);
  void setuExplan(const char* text);
  void setUserAction(const char* text);
  void setuUserAction(const char* text);
  void setInvolvedObj(const char* text);

  // Each copies min(length, field width) bytes of the field as stored, no terminator;
  // the length is taken as unsigned, so a negative one copies the whole field.
  void copyLogDateTime(char* out, int length) const;
  void copyMsgId(char* out, int length) const;
  void copyMsgText(char* out, int length) const;
  void copyuMsgText(char* out, int length) const;
  void copyExplan(char* out, int length) const;
  void copyuExplan(char* out, int length) const;
  void copyUserAction(char* out, int length) const;
  void copyuUserAction(char* out, int length) const;
  void copyInvolvedObj(char* out, int length) const;

  // Field widths, as the QMERRLOG columns.
  static constexpr size_t kOriginNode = 128, kQMgrName = 48, kHostName = 48, kLogDateTime = 16, kMsgId = 12,
                          kMsgText = 128, kExplan = 512, kUserAction = 512, kInvolvedObj = 64, kuMsgText = 256,
                          kuExplan = 1024, kuUserAction = 1024;

  // Public so that the layout can be checked against the row record.
  char originNode[kOriginNode];
  char qmgrName[kQMgrName];
  char hostName[kHostName];
  char logDateTime[kLogDateTime];
  char msgId[kMsgId];
  char msgText[kMsgText];
  char explan[kExplan];
  char userAction[kUserAction];
  char involvedObj[kInvolvedObj];
  char uMsgText[kuMsgText];
  char uExplan[kuExplan];
  char uUserAction[kuUserAction];
};

}  // namespace zvx
