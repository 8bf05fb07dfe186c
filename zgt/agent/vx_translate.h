// CMVXTranslate: converts queue-manager object definitions between attribute
// sets, command-language text and PCF messages, over the shared keyword and
// enumeration tables (vx_tokens.h), which the first translator builds.
//
// Texts returned by an operation belong to the translator and stay valid
// until the next call that rewrites the same work string. One translator
// serves one thread at a time.
#pragma once

#include "rw/cstring.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_tokens.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/tokenizer.h"

namespace zgt {

class CMVXTranslate : public CMMemoryManager {
 public:
  CMVXTranslate();
  ~CMVXTranslate() override;
  CMVXTranslate(const CMVXTranslate&) = delete;
  CMVXTranslate& operator=(const CMVXTranslate&) = delete;

  // Attribute set to command text.
  const char* CMAttributeSetToText(CMResourceType type, const char* name, long updateType,
                                   const CMAttributeSet& set);
  // One attribute as text (bws 0: command form, else display form), or, with
  // a PCF message, as parameters of that message (the text is then empty).
  const char* CMAttributeToTextPCF(const CMAttribute& attr, int bws, PCFMessage* pcf);
  int CMAttributeToText(const CMAttribute& attr, const char*& keyword, const char*& value);

  // Command text to attribute set: 1 when read to the end, 0 when a value
  // failed or the text gave one attribute a second time (what was read
  // before stays in the set).
  int TextToCMAttributeSet(CMResourceType resourceType, CMAttributeSet& set, const char* text);

  // PCF.
  int CMAttributeSetToPCF(CMResourceType resourceType, const char* name, long updateType, const CMAttributeSet& set,
                          PCFMessage* pcf);
  int PCFToCMAttributeSet(CMResourceType resourceType, CMAttributeSet& set, PCFMessage* pcf);
  long getAttributeForName(const char* name, int* type, int objectType);
  CMAttribute translateImportedAttribute(const CMAttribute& attribute, const CMObjectType& objectType,
                                         CMResourceType resourceType, RWCString* keywordOut);
  const char* CMQmgrSetToText(const char* name, const CMAttributeSet& set);

  // Writers of one attribute, text or PCF mode.
  void getAttrnone(RWCString* text, const CMAttribute& attr, int bws, PCFMessage* pcf);
  void getAttrspecial(RWCString* text, const CMAttribute& attr, PCFMessage* pcf);
  void getAttrint(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf);
  void getAttrstring(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf, int addQ,
                     int multi);
  void getAttrenum(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf);
  void getAttrintList(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf);

  // Readers of one value from the shared tokenizer; 1 on success.
  int getTextnone(const char* token, int row, CMAttributeSet& set);
  int getTextspecial(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set, CMResourceType resourceType);
  int getTextint(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set);
  int getTextenum(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set);
  int getTextstring(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set);

  // Appends value to out with every ',' written as "','".
  void ScanAddQuotesforCommas(RWCString& out, const char* value);
  // Puts a blank into every empty element of a comma-separated list held in
  // a block of size bytes; returns the block to use (the same or a new one,
  // the old one then released) and updates size. Blocks come from
  // CMMemoryManager.
  char* replaceNullsWithBlanks(char* text, int& size);

 private:
  RWCString* attributeText;
  RWCString* commandText;
  RWCString* keywordText;
  RWCString* valueText;
  RWCString emptyText;
};

// 1 when s holds a character other than blank and tab at a position from
// start up to (not including) the smaller of end and s's length.
int AnyNonBlanks(const RWCString& s, unsigned start, unsigned end);

// The output step of flag and enumeration words: the word appended to out, or
// with a PCF message an integer parameter with the attribute's first value.
void setRWCStringPCF(const char* word, RWCString* out, const CMAttribute& attribute, PCFMessage* pcf);

// How the writers read the first value of an attribute with a bare key: as
// a number (flags, integers, enumeration words and the special keywords
// written that way), as a number in PCF and a name in command text
// (STGCLASS), as text, or not at all (no writer knows the identifier).
enum class VXValueForm { Number, NumberOrName, Text, Unwritten };
VXValueForm ValueFormOf(long id);

// Copies every attribute of `from` into `to` under its bare key (application
// type 0), the form the translator looks attributes up in; of attributes
// with the same bare key the first is kept.
void CopyWithBareKeys(const CMAttributeSet& from, CMAttributeSet& to);

// The text of a quoted literal: value between apostrophes, every apostrophe
// inside doubled, so that a value can never close its literal early.
RWCString QuotedLiteral(const char* value);

}  // namespace zgt
