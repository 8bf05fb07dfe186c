// vxsput [OPTIONS] QUEUE [QMGR]: puts each line of standard input as one message
// on the queue, or, with -b, a file's bytes as one message, or, with -n, COUNT
// empty messages. The options set the descriptor of every message put:
//   -f FORMAT      Format (8 characters, blank-padded; default "VXSTR   ")
//   -c CCSID       CodedCharSetId          -e ENCODING   Encoding
//   -p PRIORITY    Priority                -P 0|1        Persistence
//   -r REPORT      Report options
//   -i HEX         MsgId (up to 48 hexadecimal digits; equal ids can be made)
//   -k HEX         CorrelId
//   -g HEX         GroupId, with -s SEQUENCE (MsgSeqNumber) and -F FLAGS (MsgFlags:
//                  group and segment flags, kept as given)
//   -d DESTQ[,DESTQMGR[,REASON]]  each message becomes a dead-letter message: a
//                  172-byte dead-letter header naming the destination (default
//                  reason 2053), format "VXDEAD  ", the other descriptor fields in it
//   -b FILE        the file's bytes as one message (for messages with other headers)
//   -x DATE,TIME,APPLNAME  put date (YYYYMMDD), time (HHMMSSTH) and application
//                  name, set with set-all-context
//   -n COUNT       COUNT messages with empty data (deep queues in one run)
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "agf/standard_streams.h"
#include "vx/messages.h"
#include "vx/names.h"
#include "vx/put_stamp.h"
#include "vx/vxc.h"

namespace {

int usage() {
  std::puts(
      "usage: vxsput [-f Format] [-c Ccsid] [-e Encoding] [-p Priority] [-P 0|1] [-r Report]\n"
      "              [-i MsgIdHex] [-k CorrelIdHex] [-g GroupIdHex [-s Sequence] [-F MsgFlags]]\n"
      "              [-d DestQ[,DestQMgr[,Reason]]] [-x Date,Time,ApplName]\n"
      "              [-b File | -n Count] QueueName [QMgrName]\n"
      "  without -b or -n each line of standard input is one message");
  return 36;
}

bool number(const char* text, VXLONG& out) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 0);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<VXLONG>(value);
  return true;
}

// Up to 24 bytes of hexadecimal text, the rest zero.
bool hexBytes(const char* text, VXBYTE (&out)[24]) {
  std::memset(out, 0, sizeof out);
  const size_t length = std::strlen(text);
  if (length == 0 || length % 2 != 0 || length > 48) return false;
  for (size_t i = 0; i < length; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    long byte = std::strtol(pair, &end, 16);
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out[i / 2] = static_cast<VXBYTE>(byte);
  }
  return true;
}

// Splits "a,b,c" into at most count parts.
std::vector<std::string> parts(const std::string& text, size_t count) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() + 1 < count) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) break;
    out.push_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  out.push_back(text.substr(at));
  return out;
}

struct Options {
  VXMD md = VXMD_DEFAULT;
  bool deadLetter = false;
  std::string destQ, destQMgr;
  VXLONG deadLetterReason = VXRC_Q_FULL;
  bool setContext = false;
  std::string file;
  long count = -1;
};

// The message's data: a dead-letter header in front when asked.
std::vector<char> messageData(const Options& o, VXMD& md, const char* data, size_t length) {
  std::vector<char> out;
  out.reserve((o.deadLetter ? sizeof(VXDLH) : 0) + length);
  if (o.deadLetter) {
    VXDLH dlh{};
    std::memcpy(dlh.StrucId, "DLH ", 4);
    dlh.Version = 1;
    dlh.Reason = o.deadLetterReason;
    vx::setField(dlh.DestQName, o.destQ);
    vx::setField(dlh.DestQMgrName, o.destQMgr);
    dlh.Encoding = md.Encoding;
    dlh.CodedCharSetId = md.CodedCharSetId;
    std::memcpy(dlh.Format, md.Format, sizeof dlh.Format);
    dlh.PutApplType = VXAT_UNIX;
    vx::setField(dlh.PutApplName, "vxsput");
    if (o.setContext) {
      std::memcpy(dlh.PutDate, md.PutDate, 8);
      std::memcpy(dlh.PutTime, md.PutTime, 8);
    } else {
      vx::stampPutDateTime(dlh.PutDate, dlh.PutTime);
    }
    const char* p = reinterpret_cast<const char*>(&dlh);
    out.assign(p, p + sizeof dlh);
    std::memcpy(md.Format, VXFMT_DEAD_LETTER_HEADER, 8);
    md.Encoding = VXENC_NATIVE;
  }
  out.insert(out.end(), data, data + length);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  Options o;
  std::memcpy(o.md.Format, VXFMT_STRING, 8);
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; at += 2) {
    const std::string flag = argv[at];
    if (flag.size() != 2 || at + 1 >= argc) return usage();
    const char* value = argv[at + 1];
    VXLONG n = 0;
    bool ok = true;
    switch (flag[1]) {
      case 'f': vx::setField(o.md.Format, value); ok = std::strlen(value) <= 8; break;
      case 'c': ok = number(value, o.md.CodedCharSetId); break;
      case 'e': ok = number(value, o.md.Encoding); break;
      case 'p': ok = number(value, o.md.Priority); break;
      case 'P': ok = number(value, o.md.Persistence) && (o.md.Persistence == 0 || o.md.Persistence == 1); break;
      case 'r': ok = number(value, o.md.Report); break;
      case 'i': ok = hexBytes(value, o.md.MsgId); break;
      case 'k': ok = hexBytes(value, o.md.CorrelId); break;
      case 'g': ok = hexBytes(value, o.md.GroupId); o.md.Version = VXMD_VERSION_2; break;
      case 's': ok = number(value, o.md.MsgSeqNumber); o.md.Version = VXMD_VERSION_2; break;
      case 'F': ok = number(value, o.md.MsgFlags); o.md.Version = VXMD_VERSION_2; break;
      case 'd': {
        std::vector<std::string> p = parts(value, 3);
        o.deadLetter = true;
        o.destQ = p[0];
        if (p.size() > 1) o.destQMgr = p[1];
        if (p.size() > 2) ok = number(p[2].c_str(), o.deadLetterReason);
        ok = ok && !o.destQ.empty() && o.destQ.size() <= 48 && o.destQMgr.size() <= 48;
        break;
      }
      case 'x': {
        std::vector<std::string> p = parts(value, 3);
        ok = p.size() == 3 && p[0].size() <= 8 && p[1].size() <= 8 && p[2].size() <= 28;
        if (ok) {
          vx::setField(o.md.PutDate, p[0]);
          vx::setField(o.md.PutTime, p[1]);
          vx::setField(o.md.PutApplName, p[2]);
          o.md.PutApplType = VXAT_UNIX;
          o.setContext = true;
        }
        break;
      }
      case 'b': o.file = value; break;
      case 'n': ok = number(value, n) && n >= 0; o.count = n; break;
      default: ok = false;
    }
    if (!ok) return usage();
  }
  if (argc - at < 1 || argc - at > 2 || (!o.file.empty() && o.count >= 0)) return usage();
  const char* queueName = argv[at];
  std::vector<char> fileData;
  if (!o.file.empty()) {
    std::ifstream in(o.file, std::ios::binary);
    if (!in) {
      std::printf("vxsput: cannot read %s\n", o.file.c_str());
      return 1;
    }
    fileData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::puts(vx::msg::text(vx::msg::kSampleStart, {"vxsput"}).c_str());
  char qmgr[48];
  vx::setField(qmgr, argc - at == 2 ? argv[at + 1] : "");
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(qmgr, &hconn, &cc, &rc);
  if (cc == VXCC_FAILED) {
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXCONN", std::to_string(rc)}).c_str());
    return static_cast<int>(rc);
  }
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queueName);
  VXHOBJ hobj = 0;
  const VXLONG openOptions = VXOO_OUTPUT | VXOO_FAIL_IF_QUIESCING | (o.setContext ? VXOO_SET_ALL_CONTEXT : 0);
  VXOPEN(hconn, &od, openOptions, &hobj, &cc, &rc);
  if (cc == VXCC_FAILED) {
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXOPEN", std::to_string(rc)}).c_str());
    VXDISC(&hconn, &cc, &rc);
    return 1;
  }
  std::puts(vx::msg::text(vx::msg::kSampleTarget, {queueName}).c_str());
  auto put = [&](const char* data, size_t length) {
    VXMD md = o.md;
    std::vector<char> body = messageData(o, md, data, length);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_FAIL_IF_QUIESCING | (o.setContext ? VXPMO_SET_ALL_CONTEXT : 0);
    VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(body.size()), body.data(), &cc, &rc);
    if (cc == VXCC_OK) return true;
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXPUT", std::to_string(rc)}).c_str());
    return false;
  };
  int status = 0;
  if (!o.file.empty()) {
    status = put(fileData.data(), fileData.size()) ? 0 : 1;
  } else if (o.count >= 0) {
    for (long i = 0; i < o.count && status == 0; ++i) status = put("", 0) ? 0 : 1;
  } else {
    std::string line;
    while (status == 0 && std::getline(std::cin, line)) status = put(line.data(), line.size()) ? 0 : 1;
  }
  VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
  VXDISC(&hconn, &cc, &rc);
  std::puts(vx::msg::text(vx::msg::kSampleEnd, {"vxsput"}).c_str());
  return status;
}
