// CZBXXMLHandler: builds the element tree from the reader's SAX2 events. An
// element's text is its own trimmed character chunks followed by the whole
// texts of its children, in document order, without separators; attribute
// values are kept as the reader reports them.
#pragma once

#include <string>
#include <vector>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "zbn/xml/zbnxnode.h"

namespace zbn {

class CZBXXMLHandler : public xercesc::DefaultHandler {
 public:
  CZBXXMLHandler();
  ~CZBXXMLHandler() override;

  void characters(const XMLCh* chars, const XMLSize_t length) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  // A recoverable error ends the parse at once: such a document fails
  // anyway (the reader counts the error), and going on would keep expanding
  // entities past the reader's limit.
  void error(const xercesc::SAXParseException& exception) override;
  // Every external entity or DTD resolves to no text: nothing is read from
  // outside the document.
  xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;

  // Hands the root over; the handler forgets root and current node.
  CZBXNode* removeRoot();

 private:
  CZBXNode* root_ = nullptr;
  CZBXNode* current_ = nullptr;
  // The texts of the open elements, innermost last; each is given to its
  // node when the element ends, so that a text of many chunks is built in
  // linear time.
  std::vector<std::string> openTexts_;
  xercesc::XMLTranscoder* transcoder_ = nullptr;
};

}  // namespace zbn
