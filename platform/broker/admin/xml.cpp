/*
 * Turns XML text into a tree of XmlElement values and builds XML text from calls. parseXml()
 * checks the size and hands the text to a Reader, which moves one cursor forward and calls itself
 * for child elements; the first failure is kept in failed_ and ends the reading. The lookups of
 * XmlElement are linear searches in the finished tree. XmlWriter appends to one string and keeps a
 * stack of open names, leaving a start tag unfinished until a later call shows how it must end.
 */
#include "broker/admin/xml.h"

#include <cstdint>

namespace broker::admin {
namespace {

// Bytes from 0x80 up are accepted without decoding, so UTF-8 names pass. The cast is needed where
// char is signed: 0xC3 would be negative there and fail the comparison.
bool isNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Expects a code point of at most 0x10FFFF, which chars() ensures, so four bytes are enough. For
// example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Each step runs only while failed_ is empty. The byte in the message is where the cursor
  // stopped, which can be past the start of the fault: a wrong end tag is reported after its name.
  std::optional<XmlElement> document(std::string* error) {
    skipMisc();
    if (failed_.empty() && !at("<")) fail("no root element");
    XmlElement root;
    if (failed_.empty()) element(root, 1);
    if (failed_.empty()) skipMisc();
    if (failed_.empty() && pos_ < s_.size()) fail("text after the root element");
    if (!failed_.empty()) {
      if (error != nullptr) *error = failed_ + " at byte " + std::to_string(pos_);
      return std::nullopt;
    }
    return root;
  }

 private:
  // At the end of the text substr() gives an empty view and the answer is false. The cursor must
  // not go beyond the end, where substr() would throw.
  bool at(std::string_view what) const { return s_.substr(pos_, what.size()) == what; }
  // Keeps the first reason, the one closest to the cause.
  void fail(const std::string& why) {
    if (failed_.empty()) failed_ = why;
  }

  // Blanks, comments and processing instructions (the declaration among them).
  void skipMisc() {
    for (;;) {
      while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
      if (at("<?")) {
        size_t end = s_.find("?>", pos_ + 2);
        if (end == std::string_view::npos) return fail("unterminated processing instruction");
        pos_ = end + 2;
      } else if (at("<!--")) {
        if (!comment()) return;
      } else if (at("<!")) {
        // Tested after the comment, which begins with the same two characters.
        return fail("document type declarations are not accepted");
      } else {
        return;
      }
    }
  }

  bool comment() {
    // Starts behind the opening, so that its own dashes cannot close the comment: "<!-->" is still
    // unterminated.
    size_t end = s_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) {
      fail("unterminated comment");
      return false;
    }
    pos_ = end + 3;
    return true;
  }

  // An empty result means failure; callers look at failed_ before they use the name.
  std::string name() {
    size_t start = pos_;
    if (pos_ >= s_.size() || !isNameStart(s_[pos_])) {
      fail("name expected");
      return {};
    }
    while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // Decodes character data up to one of the stop characters.
  bool chars(std::string& out, char stop1, char stop2) {
    // Stops in front of the stop character or at the end of the text and returns true for both, so
    // the caller must check which it was. Attribute values also stop at '<', which makes a raw one
    // an error.
    while (pos_ < s_.size() && s_[pos_] != stop1 && s_[pos_] != stop2) {
      char c = s_[pos_];
      if (c == '&') {
        size_t semi = s_.find(';', pos_);
        // In &#x10FFFF; the semicolon is 9 bytes after the ampersand; 12 leaves room for a few
        // leading zeros and keeps a stray & from pairing with a distant semicolon.
        if (semi == std::string_view::npos || semi - pos_ > 12) {
          fail("bad reference");
          return false;
        }
        std::string_view ref = s_.substr(pos_ + 1, semi - pos_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
          uint32_t cp = 0;
          // Only a small x marks hexadecimal: &#x41; gives 4 * 16 + 1 = 65, the letter A, while
          // &#X41; fails at the X.
          bool hex = ref[1] == 'x';
          std::string_view digits = ref.substr(hex ? 2 : 1);
          if (digits.empty()) {
            fail("bad character reference");
            return false;
          }
          for (char d : digits) {
            int v = d >= '0' && d <= '9' ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                   : -1;
            if (v < 0) {
              fail("bad character reference");
              return false;
            }
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            // Checked after each digit, so cp is small enough before the next multiplication that
            // 32 bits cannot overflow.
            if (cp > 0x10FFFF) {
              fail("bad character reference");
              return false;
            }
          }
          if (cp == 0) {
            fail("bad character reference");
            return false;
          }
          appendUtf8(out, cp);
        } else {
          fail("unknown entity");
          return false;
        }
        pos_ = semi + 1;
      } else {
        out += c;
        ++pos_;
      }
    }
    return true;
  }

  // Expects the cursor on '<' and leaves it behind the element's end. The depth limit bounds the
  // recursion and so the stack; elements_ counts over the whole document.
  void element(XmlElement& e, int depth) {
    if (depth > kMaxXmlDepth) return fail("elements nested too deeply");
    if (++elements_ > kMaxXmlElements) return fail("too many elements");
    ++pos_;  // '<'
    e.name = name();
    if (!failed_.empty()) return;
    for (;;) {
      while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
      if (pos_ >= s_.size()) return fail("unterminated start tag");
      if (at("/>")) {
        pos_ += 2;
        return;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string attribute = name();
      if (!failed_.empty()) return;
      while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
      if (!at("=")) return fail("'=' expected");
      ++pos_;
      while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return fail("quoted value expected");
      char quote = s_[pos_++];
      std::string value;
      if (!chars(value, quote, '<')) return;
      if (pos_ >= s_.size() || s_[pos_] != quote) return fail("unterminated attribute value");
      ++pos_;
      for (const auto& [n, v] : e.attributes)
        if (n == attribute) return fail("attribute " + attribute + " twice");
      e.attributes.emplace_back(std::move(attribute), std::move(value));
    }
    // Content.
    for (;;) {
      // Appends, so text around children is joined: <a>x<b/>y</a> gives "xy" for a.
      if (!chars(e.text, '<', '<')) return;
      if (pos_ >= s_.size()) return fail("element " + e.name + " not closed");
      if (at("</")) {
        pos_ += 2;
        std::string end = name();
        if (!failed_.empty()) return;
        if (end != e.name) return fail("end tag " + end + " does not match " + e.name);
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
        if (!at(">")) return fail("'>' expected");
        ++pos_;
        return;
      }
      if (at("<!--")) {
        if (!comment()) return;
      } else if (at("<![CDATA[")) {
        size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return fail("unterminated CDATA section");
        // Copied as it stands: references inside a CDATA section are not decoded.
        e.text.append(s_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (at("<?")) {
        size_t end = s_.find("?>", pos_ + 2);
        if (end == std::string_view::npos) return fail("unterminated processing instruction");
        pos_ = end + 2;
      } else if (at("<!")) {
        return fail("declarations are not accepted inside an element");
      } else {
        // The child is filled in place. The reference stays valid because the recursion adds only
        // to the child's own children, not to this vector.
        e.children.emplace_back();
        element(e.children.back(), depth + 1);
        if (!failed_.empty()) return;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t elements_ = 0;
  std::string failed_;
};

}  // namespace

std::optional<std::string> XmlElement::attribute(std::string_view n) const {
  for (const auto& [k, v] : attributes)
    if (k == n) return v;
  return std::nullopt;
}

// The pointer leads into this element's vector and is valid only while the tree lives and is not
// changed.
const XmlElement* XmlElement::child(std::string_view n) const {
  for (const XmlElement& c : children)
    if (c.name == n) return &c;
  return nullptr;
}

// An empty path gives the element itself. Each step takes the first child of that name without
// going back: for "A.B", a second A is not tried when the first has no B.
const XmlElement* XmlElement::find(std::string_view path) const {
  const XmlElement* e = this;
  while (e != nullptr && !path.empty()) {
    size_t dot = path.find('.');
    e = e->child(path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return e;
}

std::optional<XmlElement> parseXml(std::string_view text, std::string* error) {
  if (text.size() > kMaxXmlBytes) {
    if (error != nullptr) *error = "document longer than 1 MiB";
    return std::nullopt;
  }
  return Reader(text).document(error);
}

// Works character by character on the input, so an ampersand it writes is not escaped again: "<&"
// becomes "&lt;&amp;".
std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void XmlWriter::endStartTag() {
  if (inStartTag_) out_ += '>';
  inStartTag_ = false;
}

XmlWriter& XmlWriter::open(std::string_view name) {
  endStartTag();
  out_ += '<';
  out_ += name;
  open_.emplace_back(name);
  inStartTag_ = true;
  return *this;
}

// Valid only directly after open() or another attr(), while the start tag is still unfinished; the
// name is written unescaped.
XmlWriter& XmlWriter::attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += xmlEscape(value);
  out_ += '"';
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view value) {
  endStartTag();
  out_ += xmlEscape(value);
  return *this;
}

// With nothing open the call does nothing. An element that got neither text nor children ends as
// "/>".
XmlWriter& XmlWriter::close() {
  if (open_.empty()) return *this;
  if (inStartTag_) {
    out_ += "/>";
    inStartTag_ = false;
  } else {
    out_ += "</" + open_.back() + ">";
  }
  open_.pop_back();
  return *this;
}

// Nothing is escaped or checked, so the caller must pass well-formed XML.
XmlWriter& XmlWriter::raw(std::string_view xml) {
  endStartTag();
  out_ += xml;
  return *this;
}

// Closes what is still open, innermost first, then moves the text out, so the writer is not meant
// for further use.
std::string XmlWriter::finish() {
  while (!open_.empty()) close();
  return std::move(out_);
}

}  // namespace broker::admin
