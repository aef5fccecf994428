// MarkupScan: one linear pass over a document's bytes, fed in pieces as they arrive, that finds
// what the XML parser must never be given: a document type declaration (entity expansion, outside
// files), and start tags so long or with so many attributes that the parser's duplicate-attribute
// check, quadratic in the attributes of one tag, would hold a thread for many seconds.
//
// The scan follows the markup just far enough to know where a start tag begins and ends: text,
// comments, CDATA sections and processing instructions are passed over, a quoted attribute value
// may hold '>' and '='. It reads UTF-8, the text the parser reads too (DocumentDecoder turns every
// document into it first), and refuses a NUL byte: XML allows no such character, and zero bytes
// are what UTF-16 markup looks like to a byte scan.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mendavor::xml {

inline constexpr std::size_t kMaxAttributesPerTag = 256;
inline constexpr std::size_t kMaxStartTagBytes = 64 * 1024;  // from '<' to '>' inclusive

class MarkupScan {
 public:
  enum class Verdict { Ok, Doctype, TooManyAttributes, TagTooLong, NulCharacter };

  // Scans the next piece of the document. The first refusal sticks: later pieces are not looked at.
  Verdict feed(std::string_view bytes);
  Verdict verdict() const { return verdict_; }

 private:
  enum class State { Text, Open, Bang, Comment, CData, Instruction, EndTag, StartTag, Quoted, Declaration };

  void step(char c);
  void step_bang(char c);
  void refuse(Verdict verdict) { verdict_ = verdict; }

  Verdict verdict_ = Verdict::Ok;
  State state_ = State::Text;
  std::string bang_;     // after "<!": the letters so far, to tell comment, CDATA and DOCTYPE
  std::size_t run_ = 0;  // '-' in a comment, ']' in CDATA, '?' in an instruction: the closing run
  char quote_ = 0;       // the quote that closes the current attribute value
  std::size_t tag_bytes_ = 0;
  std::size_t attributes_ = 0;
};

}  // namespace mendavor::xml
