// The markup scan: a byte-at-a-time state machine, constant work per byte whatever the input.
#include "xml/markup_scan.h"

namespace mendavor::xml {
namespace {

constexpr std::string_view kComment = "--";
constexpr std::string_view kCData = "[CDATA[";
constexpr std::string_view kDoctype = "DOCTYPE";

}  // namespace

MarkupScan::Verdict MarkupScan::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (verdict_ != Verdict::Ok) break;
    if (c == '\0') {
      refuse(Verdict::NulCharacter);
    } else {
      step(c);
    }
  }
  return verdict_;
}

void MarkupScan::step(char c) {
  switch (state_) {
    case State::Text:
      if (c == '<') state_ = State::Open;
      return;
    case State::Open:
      if (c == '?') {
        state_ = State::Instruction;
        run_ = 0;
      } else if (c == '!') {
        state_ = State::Bang;
        bang_.clear();
      } else if (c == '/') {
        state_ = State::EndTag;
      } else {
        state_ = State::StartTag;
        tag_bytes_ = 1;  // the '<'
        attributes_ = 0;
        step(c);
      }
      return;
    case State::Bang: return step_bang(c);
    case State::Comment:  // ends at "-->"
      if (c == '>' && run_ >= 2) state_ = State::Text;
      run_ = c == '-' ? run_ + 1 : 0;
      return;
    case State::CData:  // ends at "]]>"
      if (c == '>' && run_ >= 2) state_ = State::Text;
      run_ = c == ']' ? run_ + 1 : 0;
      return;
    case State::Instruction:  // ends at "?>"
      if (c == '>' && run_ >= 1) state_ = State::Text;
      run_ = c == '?' ? 1 : 0;
      return;
    case State::EndTag:
    case State::Declaration:
      if (c == '>') state_ = State::Text;
      return;
    case State::StartTag:
    case State::Quoted:
      ++tag_bytes_;
      if (tag_bytes_ > kMaxStartTagBytes) return refuse(Verdict::TagTooLong);
      if (state_ == State::Quoted) {
        if (c == quote_) state_ = State::StartTag;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::Quoted;
      } else if (c == '=') {
        // Outside quotes '=' only ever joins an attribute's name to its value.
        if (++attributes_ > kMaxAttributesPerTag) refuse(Verdict::TooManyAttributes);
      } else if (c == '>') {
        state_ = State::Text;
      }
      return;
  }
}

// After "<!": a comment, a CDATA section, a document type (refused), or a declaration the parser
// will refuse as out of place.
void MarkupScan::step_bang(char c) {
  bang_.push_back(c);
  if (bang_ == kComment) {
    state_ = State::Comment;
    run_ = 0;
  } else if (bang_ == kCData) {
    state_ = State::CData;
    run_ = 0;
  } else if (bang_ == kDoctype) {
    refuse(Verdict::Doctype);
  } else if (!kComment.starts_with(bang_) && !kCData.starts_with(bang_) && !kDoctype.starts_with(bang_)) {
    state_ = State::Declaration;
    if (c == '>') state_ = State::Text;
  }
}

}  // namespace mendavor::xml
