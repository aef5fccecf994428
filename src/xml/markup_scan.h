// MarkupScan: one linear pass over a document's bytes, fed in pieces as they arrive, that finds
// what the XML parser must never be given: a document type declaration (entity expansion, outside
// files), and start tags so long or with so many attributes that the parser's duplicate-attribute
// check, quadratic in the attributes of one tag, would hold a thread for many seconds.
//
// The scan follows the markup just far enough to know where a start tag begins and ends: text,
// comments, CDATA sections and processing instructions are passed over, a quoted attribute value
// may hold '>' and '='. Documents in UTF-16 (with or without a byte-order mark) are scanned by
// code units; UCS-4 and EBCDIC documents are refused, since their markup is not in the bytes the
// scan reads. When the parser will honour the document's own encoding declaration, a declaration
// naming an encoding whose markup is not in its bytes as ASCII (UTF-7, ISO-2022, UTF-32, EBCDIC
// code pages, ...) is refused for the same reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mendavor::xml {

inline constexpr std::size_t kMaxAttributesPerTag = 256;
inline constexpr std::size_t kMaxStartTagBytes = 64 * 1024;  // from '<' to '>' inclusive

class MarkupScan {
 public:
  enum class Verdict { Ok, Doctype, TooManyAttributes, TagTooLong, UnreadableEncoding, UnscannableDeclaredEncoding };

  // `declaration_counts`: the parser will read the document in the encoding it declares (else the
  // declaration is ignored and needs no look).
  explicit MarkupScan(bool declaration_counts = false) : declaration_pending_(declaration_counts) {}

  // Scans the next piece of the document. The first refusal sticks: later pieces are not looked at.
  Verdict feed(std::string_view bytes);
  Verdict verdict() const { return verdict_; }

 private:
  enum class Layout { Unknown, Bytes, Utf16Le, Utf16Be };
  enum class State { Text, Open, Bang, Comment, CData, Instruction, EndTag, StartTag, Quoted, Declaration };

  void detect_layout();
  // Keeps the first bytes until the XML declaration is whole, then judges the encoding it names.
  void check_declaration(std::string_view bytes);
  void scan_bytes(std::string_view bytes);
  void scan_utf16(std::string_view bytes);
  // One character of markup (a code unit above 0x7F arrives as 0x80), `width` bytes long.
  void step(char c, std::size_t width);
  void step_bang(char c);
  void refuse(Verdict verdict) { verdict_ = verdict; }

  Verdict verdict_ = Verdict::Ok;
  bool declaration_pending_;
  std::string declaration_;  // the first bytes, while declaration_pending_
  Layout layout_ = Layout::Unknown;
  std::string head_;   // the first bytes, until the layout is known
  int odd_byte_ = -1;  // UTF-16: the first byte of a code unit split between two pieces
  State state_ = State::Text;
  std::string bang_;     // after "<!": the letters so far, to tell comment, CDATA and DOCTYPE
  std::size_t run_ = 0;  // '-' in a comment, ']' in CDATA, '?' in an instruction: the closing run
  char quote_ = 0;       // the quote that closes the current attribute value
  std::size_t tag_bytes_ = 0;
  std::size_t attributes_ = 0;
};

}  // namespace mendavor::xml
