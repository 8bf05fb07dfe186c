/*
 * Turns SAX2 events into a tree of CZBXNode, with names, values and texts transcoded to UTF-8.
 * startElement hangs a node below the current one and opens a text for it, characters adds to the
 * innermost text, and endElement stores that text and steps back to the parent. The handler owns
 * the tree until removeRoot hands it over.
 */
#include "zbn/xml/zbnxhdlr.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

namespace zbn {

namespace {

bool isWhitespace(XMLCh c) { return c == 0x20 || c == 0x09 || c == 0x0D || c == 0x0A; }

const XMLByte kNoBytes[1] = {0};
const XMLCh kEmptyId[] = {0};

}  // namespace

// fgTransService is null until the XML library is initialised, so a handler can be made only after
// that.
CZBXXMLHandler::CZBXXMLHandler() {
  xercesc::XMLTransService::Codes result;
  transcoder_ = xercesc::XMLPlatformUtils::fgTransService->makeNewTranscoderFor(xercesc::XMLRecognizer::UTF_8,
                                                                                 result, 1024);
}

// Deletes the tree of a parse that ended early; after removeRoot the root is null and nothing is
// freed twice.
CZBXXMLHandler::~CZBXXMLHandler() {
  delete root_;
  delete transcoder_;
}

void CZBXXMLHandler::startElement(const XMLCh*, const XMLCh*, const XMLCh* qname,
                                  const xercesc::Attributes& attributes) {
  auto* node = new CZBXNode;
  if (root_ == nullptr) {
    root_ = node;
  } else {
    current_->addChild(node);
  }
  current_ = node;
  openTexts_.emplace_back();
  node->getTagName().set(transcoder_, qname);
  CZBXString name;
  CZBXString value;
  for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
    name.set(transcoder_, attributes.getQName(i));
    value.set(transcoder_, attributes.getValue(i));
    node->addAttribute(name, value);
  }
}

void CZBXXMLHandler::characters(const XMLCh* chars, const XMLSize_t length) {
  if (current_ == nullptr) return;
  XMLSize_t begin = 0;
  XMLSize_t end = length;
  while (begin < end && isWhitespace(chars[begin])) ++begin;
  while (end > begin && isWhitespace(chars[end - 1])) --end;
  // A chunk of nothing but whitespace, such as the indentation between elements, adds no text.
  if (begin == end) return;
  CZBXString chunk;
  chunk.set(transcoder_, chars + begin, end - begin);
  openTexts_.back().append(chunk.c_str(), chunk.length());
}

void CZBXXMLHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  if (current_ == nullptr) return;
  CZBXNode* ended = current_;
  current_ = ended->getParent();
  const std::string& text = openTexts_.back();
  ended->getText().set(text.data(), static_cast<unsigned>(text.size()));
  // The parent takes the finished text at this point, which keeps document order:
  // <a>x<b>y</b>z</a> gives a the text xyz.
  if (openTexts_.size() > 1) openTexts_[openTexts_.size() - 2] += text;
  openTexts_.pop_back();
}

void CZBXXMLHandler::error(const xercesc::SAXParseException& exception) { throw exception; }

// A null systemId is replaced by an empty one. The final false leaves the buffer with its owner,
// as kNoBytes is static and must not be freed.
xercesc::InputSource* CZBXXMLHandler::resolveEntity(const XMLCh*, const XMLCh* systemId) {
  return new xercesc::MemBufInputSource(kNoBytes, 0, systemId != nullptr ? systemId : kEmptyId, false);
}

CZBXNode* CZBXXMLHandler::removeRoot() {
  CZBXNode* root = root_;
  root_ = nullptr;
  current_ = nullptr;
  return root;
}

}  // namespace zbn
