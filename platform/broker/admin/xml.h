// A small XML reader and writer for the broker's administration face. The reader
// takes one document of elements, attributes and text; it refuses document type
// declarations (so no entity is ever loaded), knows only the five predefined
// entities and character references, and bounds size, depth and element count.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace broker::admin {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  std::string text;  // the character data directly inside, concatenated

  // The attribute's value, or nullopt.
  std::optional<std::string> attribute(std::string_view name) const;
  // The first child of that name, or null.
  const XmlElement* child(std::string_view name) const;
  // The first element along a dot-separated path of child names, or null.
  const XmlElement* find(std::string_view path) const;
};

inline constexpr size_t kMaxXmlBytes = 1 << 20;
inline constexpr int kMaxXmlDepth = 64;
inline constexpr size_t kMaxXmlElements = 100000;

// The root element of a document; nullopt with *error when the text is refused.
std::optional<XmlElement> parseXml(std::string_view text, std::string* error);

// Text with &, <, >, " and ' escaped, for attribute values and character data.
std::string xmlEscape(std::string_view text);

// Builds XML text: open("A").attr("x", "1").open("B").close().close() gives
// <A x="1"><B/></A>.
class XmlWriter {
 public:
  XmlWriter& open(std::string_view name);
  XmlWriter& attr(std::string_view name, std::string_view value);
  XmlWriter& text(std::string_view value);
  XmlWriter& close();
  // Appends an element written elsewhere.
  XmlWriter& raw(std::string_view xml);
  std::string finish();

 private:
  void endStartTag();
  std::string out_;
  std::vector<std::string> open_;
  bool inStartTag_ = false;
};

}  // namespace broker::admin
