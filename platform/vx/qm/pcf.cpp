/*
 * Converts between the bytes of a command message and a tree of Parameter values, in either byte
 * order. parse reads the fixed header and then one structure per counted parameter, with a cursor
 * that parseOne moves on; build writes the same tree out again. Reader checks no bounds, so
 * lengths and counts are tested against the bytes left before the data behind them is read. In a
 * structure, offsets 0, 4 and 8 hold type, length and identifier, and lengths are multiples of 4.
 */
#include "vx/qm/pcf.h"

#include <cstring>
#include <initializer_list>

namespace vx::pcf {
namespace {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0.
size_t padded(size_t n) { return (n + 3) / 4 * 4; }

// Reads numbers at any offset, aligned or not, thanks to memcpy. Bytes are swapped for big-endian
// data alone, which takes the host to be little-endian. The data is not owned and has to outlive
// the reader.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length, bool bigEndian) : data_(data), length_(length), big_(bigEndian) {}
  size_t size() const { return length_; }
  VXLONG int32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, data_ + at, 4);
    return static_cast<VXLONG>(big_ ? __builtin_bswap32(v) : v);
  }
  int64_t int64(size_t at) const {
    uint64_t v;
    std::memcpy(&v, data_ + at, 8);
    return static_cast<int64_t>(big_ ? __builtin_bswap64(v) : v);
  }
  std::string text(size_t at, size_t n) const { return std::string(reinterpret_cast<const char*>(data_ + at), n); }

 private:
  const uint8_t* data_;
  size_t length_;
  bool big_;
};

class Writer {
 public:
  explicit Writer(bool bigEndian) : big_(bigEndian) {}
  void int32(VXLONG v) {
    uint32_t u = static_cast<uint32_t>(v);
    if (big_) u = __builtin_bswap32(u);
    append(&u, 4);
  }
  void int64(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    if (big_) u = __builtin_bswap64(u);
    append(&u, 8);
  }
  void text(const std::string& s, size_t length, char fill) {
    size_t n = std::min(s.size(), length);
    append(s.data(), n);
    out.insert(out.end(), length - n, static_cast<uint8_t>(fill));
  }
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  std::vector<uint8_t> out;

 private:
  bool big_;
};

// Reads one structure at `at` (inside [at, end)); a group takes its members too.
// Returns 0 or the reason.
VXLONG parseOne(const Reader& r, size_t& at, size_t end, size_t depth, Parameter& p) {
  if (end - at < 8) return VXRCCF_STRUCTURE_LENGTH_ERROR;
  p.type = r.int32(at);
  VXLONG strucLength = r.int32(at + 4);
  // The test for less than 8 comes before the cast, which would turn a negative length into a huge
  // one.
  if (strucLength < 8 || strucLength % 4 != 0 || static_cast<size_t>(strucLength) > end - at)
    return VXRCCF_STRUCTURE_LENGTH_ERROR;
  const size_t len = static_cast<size_t>(strucLength);
  auto need = [&](size_t fixed) { return len >= fixed; };
  switch (p.type) {
    case VXCFT_INTEGER:
      if (len != 16) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      p.value = r.int32(at + 12);
      break;
    case VXCFT_STRING: {
      if (!need(20)) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      p.ccsid = r.int32(at + 12);
      VXLONG n = r.int32(at + 16);
      // What lies between the text and the end of the structure is padding: with a length of 28, n
      // of 5 leaves 3 bytes to skip, while n of 9 is refused because 8 fit.
      if (n < 0 || static_cast<size_t>(n) > len - 20) return VXRCCF_STRING_LENGTH_ERROR;
      p.text = r.text(at + 20, static_cast<size_t>(n));
      break;
    }
    case VXCFT_BYTE_STRING: {
      if (!need(16)) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      VXLONG n = r.int32(at + 12);
      if (n < 0 || static_cast<size_t>(n) > len - 16) return VXRCCF_STRING_LENGTH_ERROR;
      p.text = r.text(at + 16, static_cast<size_t>(n));
      break;
    }
    case VXCFT_INTEGER_LIST: {
      if (!need(16)) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      VXLONG count = r.int32(at + 12);
      // The room is divided rather than the count multiplied, so nothing can overflow: a length of
      // 24 allows 2 values.
      if (count < 0 || static_cast<size_t>(count) > (len - 16) / 4) return VXRCCF_LIST_COUNT_ERROR;
      for (VXLONG i = 0; i < count; ++i) p.values.push_back(r.int32(at + 16 + 4 * static_cast<size_t>(i)));
      break;
    }
    case VXCFT_STRING_LIST: {
      if (!need(24)) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      p.ccsid = r.int32(at + 12);
      VXLONG count = r.int32(at + 16), n = r.int32(at + 20);
      if (count < 0 || n < 0) return VXRCCF_LIST_COUNT_ERROR;
      // 64-bit product: a count and a length that overflow 32 bits together are refused.
      if (static_cast<uint64_t>(count) * static_cast<uint64_t>(n) > len - 24) return VXRCCF_LIST_COUNT_ERROR;
      // With empty strings the product is 0 whatever the count, so the count is held to the
      // structure's length; otherwise 24 bytes could ask for two billion entries.
      if (n == 0 && count > static_cast<VXLONG>(len)) return VXRCCF_LIST_COUNT_ERROR;
      for (VXLONG i = 0; i < count; ++i)
        p.texts.push_back(r.text(at + 24 + static_cast<size_t>(i) * static_cast<size_t>(n), static_cast<size_t>(n)));
      break;
    }
    case VXCFT_INTEGER64:
      if (len != 24) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      // The word at offset 12 is skipped; buildOne writes it as 0.
      p.value64 = r.int64(at + 16);
      break;
    case VXCFT_INTEGER64_LIST: {
      if (!need(16)) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      p.id = r.int32(at + 8);
      VXLONG count = r.int32(at + 12);
      if (count < 0 || static_cast<size_t>(count) > (len - 16) / 8) return VXRCCF_LIST_COUNT_ERROR;
      for (VXLONG i = 0; i < count; ++i) p.values64.push_back(r.int64(at + 16 + 8 * static_cast<size_t>(i)));
      break;
    }
    case VXCFT_GROUP: {
      if (len != 16) return VXRCCF_STRUCTURE_LENGTH_ERROR;
      // Bounds the recursion, since each nested group adds a call. Top-level structures are at
      // depth 0.
      if (depth >= kMaxDepth) return VXRCCF_STRUCTURE_TYPE_ERROR;
      p.id = r.int32(at + 8);
      VXLONG count = r.int32(at + 12);
      // Every member takes at least 8 bytes: a larger count cannot be honest.
      if (count < 0 || static_cast<size_t>(count) > (end - at - 16) / 8) return VXRCCF_CFH_PARM_COUNT_ERROR;
      // Members follow the group's own 16 bytes and are not part of its length, so at steps past
      // those bytes and each member then moves it further. The return below skips the common step
      // by len, which would go too far.
      at += 16;
      for (VXLONG i = 0; i < count; ++i) {
        Parameter member;
        if (VXLONG rc = parseOne(r, at, end, depth + 1, member)) return rc;
        p.members.push_back(std::move(member));
      }
      return 0;
    }
    default:
      return VXRCCF_STRUCTURE_TYPE_ERROR;
  }
  at += len;
  return 0;
}

// Mirrors parseOne field by field, so a layout change belongs in both.
void buildOne(Writer& w, const Parameter& p) {
  switch (p.type) {
    case VXCFT_INTEGER:
      w.int32(VXCFT_INTEGER), w.int32(16), w.int32(p.id), w.int32(p.value);
      break;
    case VXCFT_STRING: {
      // The padded length is sent as the string's own: "ABCDE" goes out as 8 characters, three of
      // them blanks, which trimmed takes off again.
      size_t n = padded(p.text.size());
      w.int32(VXCFT_STRING), w.int32(static_cast<VXLONG>(20 + n)), w.int32(p.id), w.int32(p.ccsid);
      w.int32(static_cast<VXLONG>(n));
      w.text(p.text, n, ' ');
      break;
    }
    case VXCFT_BYTE_STRING: {
      size_t n = padded(p.text.size());
      w.int32(VXCFT_BYTE_STRING), w.int32(static_cast<VXLONG>(16 + n)), w.int32(p.id);
      // Unlike for text, the true size is sent, since padding zeros could not be told from data: 5
      // bytes give a structure length of 24 and a size of 5.
      w.int32(static_cast<VXLONG>(p.text.size()));
      w.text(p.text, n, '\0');
      break;
    }
    case VXCFT_INTEGER_LIST:
      w.int32(VXCFT_INTEGER_LIST), w.int32(static_cast<VXLONG>(16 + 4 * p.values.size())), w.int32(p.id);
      w.int32(static_cast<VXLONG>(p.values.size()));
      for (VXLONG v : p.values) w.int32(v);
      break;
    case VXCFT_STRING_LIST: {
      // List entries share one length, the longest rounded up: "AB" and "ABCDE" take 8 bytes each,
      // and the structure 24 + 16 = 40.
      size_t n = 0;
      for (const std::string& s : p.texts) n = std::max(n, s.size());
      n = padded(n);
      w.int32(VXCFT_STRING_LIST), w.int32(static_cast<VXLONG>(24 + n * p.texts.size())), w.int32(p.id);
      w.int32(p.ccsid), w.int32(static_cast<VXLONG>(p.texts.size())), w.int32(static_cast<VXLONG>(n));
      for (const std::string& s : p.texts) w.text(s, n, ' ');
      break;
    }
    case VXCFT_INTEGER64:
      w.int32(VXCFT_INTEGER64), w.int32(24), w.int32(p.id), w.int32(0), w.int64(p.value64);
      break;
    case VXCFT_INTEGER64_LIST:
      w.int32(VXCFT_INTEGER64_LIST), w.int32(static_cast<VXLONG>(16 + 8 * p.values64.size())), w.int32(p.id);
      w.int32(static_cast<VXLONG>(p.values64.size()));
      for (int64_t v : p.values64) w.int64(v);
      break;
    case VXCFT_GROUP:
      w.int32(VXCFT_GROUP), w.int32(16), w.int32(p.id), w.int32(static_cast<VXLONG>(p.members.size()));
      for (const Parameter& m : p.members) buildOne(w, m);
      break;
    default:
      break;
  }
}

}  // namespace

Parameter Parameter::integer(VXLONG id, VXLONG value) {
  Parameter p;
  p.type = VXCFT_INTEGER, p.id = id, p.value = value;
  return p;
}

// length is a minimum: shorter text is filled with blanks, longer text is kept whole.
Parameter Parameter::string(VXLONG id, std::string text, size_t length) {
  Parameter p;
  p.type = VXCFT_STRING, p.id = id, p.text = std::move(text);
  if (p.text.size() < length) p.text.resize(length, ' ');
  return p;
}

Parameter Parameter::bytes(VXLONG id, std::string data) {
  Parameter p;
  p.type = VXCFT_BYTE_STRING, p.id = id, p.text = std::move(data);
  return p;
}

Parameter Parameter::integerList(VXLONG id, std::vector<VXLONG> values) {
  Parameter p;
  p.type = VXCFT_INTEGER_LIST, p.id = id, p.values = std::move(values);
  return p;
}

Parameter Parameter::stringList(VXLONG id, std::vector<std::string> texts, size_t length) {
  Parameter p;
  p.type = VXCFT_STRING_LIST, p.id = id, p.texts = std::move(texts);
  for (std::string& s : p.texts)
    if (s.size() < length) s.resize(length, ' ');
  return p;
}

Parameter Parameter::integer64(VXLONG id, int64_t value) {
  Parameter p;
  p.type = VXCFT_INTEGER64, p.id = id, p.value64 = value;
  return p;
}

Parameter Parameter::group(VXLONG id, std::vector<Parameter> members) {
  Parameter p;
  p.type = VXCFT_GROUP, p.id = id, p.members = std::move(members);
  return p;
}

std::string Parameter::trimmed() const {
  // The length 2 is given because the NUL would otherwise end the literal and leave just the blank
  // in the set.
  size_t end = text.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Returns the first match at the top level, without looking into groups. The pointer goes stale
// when parameters is changed.
const Parameter* Message::find(VXLONG id) const {
  for (const Parameter& p : parameters)
    if (p.id == id) return &p;
  return nullptr;
}

// ParameterCount stays 0 here; build fills it in.
VXCFH header(VXLONG type, VXLONG command) {
  VXCFH h{};
  h.Type = type;
  h.StrucLength = VXCFH_STRUC_LENGTH;
  h.Version = VXCFH_VERSION_1;
  h.Command = command;
  h.MsgSeqNumber = 1;
  h.Control = VXCFC_LAST;
  return h;
}

// Returns 0 or a reason code. On failure out keeps what was read up to then, so the header may be
// filled in already.
VXLONG parse(const uint8_t* data, size_t length, bool bigEndian, Message& out) {
  out = Message{};
  if (length < sizeof(VXCFH)) return VXRCCF_CFH_LENGTH_ERROR;
  Reader r(data, length, bigEndian);
  // The header's nine fields in their order, each converted from the message's byte order.
  out.header = VXCFH{r.int32(0),  r.int32(4),  r.int32(8),  r.int32(12), r.int32(16),
                     r.int32(20), r.int32(24), r.int32(28), r.int32(32)};
  if (out.header.StrucLength != VXCFH_STRUC_LENGTH) return VXRCCF_CFH_LENGTH_ERROR;
  if (out.header.Version < 1 || out.header.Version > 3) return VXRCCF_CFH_VERSION_ERROR;
  VXLONG count = out.header.ParameterCount;
  // A structure takes at least 8 bytes, so a count that cannot fit is refused before the loop. A
  // group counts as one here, without its members.
  if (count < 0 || static_cast<size_t>(count) > (length - 36) / 8) return VXRCCF_CFH_PARM_COUNT_ERROR;
  size_t at = 36;
  for (VXLONG i = 0; i < count; ++i) {
    Parameter p;
    if (VXLONG rc = parseOne(r, at, length, 0, p)) return rc;
    out.parameters.push_back(std::move(p));
  }
  if (at != length) return VXRCCF_CFH_PARM_COUNT_ERROR;  // bytes that no counted structure covers
  return 0;
}

std::vector<uint8_t> build(const Message& message, bool bigEndian) {
  Writer w(bigEndian);
  VXCFH h = message.header;
  // Length and count are worked out afresh, so the caller's values for them do not matter.
  h.StrucLength = VXCFH_STRUC_LENGTH;
  h.ParameterCount = static_cast<VXLONG>(message.parameters.size());
  for (VXLONG f : {h.Type, h.StrucLength, h.Version, h.Command, h.MsgSeqNumber, h.Control, h.CompCode, h.Reason,
                   h.ParameterCount})
    w.int32(f);
  for (const Parameter& p : message.parameters) buildOne(w, p);
  return std::move(w.out);
}

}  // namespace vx::pcf
