// DocumentDecoder: a document's bytes turned into UTF-8 as they arrive, before the markup scan and
// the parser see them, so that both read one and the same text whatever encoding the document is
// in or claims to be in. The parser is then told the text is UTF-8 and ignores the declaration: a
// declaration can no longer switch the parser to an encoding the scan does not follow (an ASCII
// declaration naming UTF-16LE, its rest in UTF-16LE, would hide every tag from a byte scan).
//
// The encoding is settled from the first bytes: UTF-16 by its byte-order mark or the zero byte of
// its first character (whatever it declares); UCS-4 and EBCDIC refused; else the encoding the XML
// declaration names (UTF-8 when none). A declared UTF-16 or UTF-32 whose bytes are not in it is
// refused, and so is any name this reader does not decode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/encoding.h"
#include "xml/utf16.h"

namespace mendavor::xml {

class DocumentDecoder {
 public:
  enum class Verdict { Ok, UnreadableEncoding, UnsupportedEncoding, MisdeclaredEncoding };

  // `declaration_counts`: decode by the document's own encoding. Else the caller has made the
  // bytes UTF-8 already (from the declaration it read) and they pass as they are, whatever they
  // declare (UTF-16 bytes then reach the scan with their zero bytes, which it refuses); UCS-4 and
  // EBCDIC are refused all the same.
  explicit DocumentDecoder(bool declaration_counts) : declaration_counts_(declaration_counts) {}

  // Appends the UTF-8 of the next piece to `out`; the first bytes are held back until they settle
  // the encoding. The first refusal sticks: later pieces are not looked at.
  Verdict feed(std::string_view bytes, std::string& out);
  // The input has ended: appends what was held back.
  Verdict finish(std::string& out);
  Verdict verdict() const { return verdict_; }
  // The encoding the declaration names, as written (for a refusal's text).
  const std::string& declared() const { return declared_; }

 private:
  void settle(std::string& out);
  // From the first bytes, where the declaration counts: UTF-16, a code page, or a refusal.
  void choose_encoding(std::string_view head);
  void decode(std::string_view bytes, std::string& out);

  bool declaration_counts_;
  Verdict verdict_ = Verdict::Ok;
  bool settled_ = false;
  std::string head_;  // the first bytes, until the encoding is settled
  std::string declared_;
  std::optional<Utf16ToUtf8> utf16_;  // set for a UTF-16 document
  CodePage page_ = CodePage::Utf8;
};

}  // namespace mendavor::xml
