// The markup scan: a byte-at-a-time state machine, constant work per byte whatever the input.
#include "xml/markup_scan.h"

#include <algorithm>
#include <initializer_list>

#include "xml/encoding.h"
#include "xml/utf16.h"

namespace mendavor::xml {
namespace {

constexpr std::string_view kComment = "--";
constexpr std::string_view kCData = "[CDATA[";
constexpr std::string_view kDoctype = "DOCTYPE";
constexpr char kNonAscii = static_cast<char>(0x80);

bool starts(std::string_view head, std::initializer_list<unsigned char> bytes) {
  std::size_t i = 0;
  for (unsigned char b : bytes) {
    if (static_cast<unsigned char>(head[i++]) != b) return false;
  }
  return true;
}

}  // namespace

MarkupScan::Verdict MarkupScan::feed(std::string_view bytes) {
  if (verdict_ != Verdict::Ok) return verdict_;
  if (layout_ == Layout::Unknown) {
    head_.append(bytes);
    if (head_.size() < 4) return verdict_;
    detect_layout();
    if (verdict_ != Verdict::Ok) return verdict_;
    std::string head = std::move(head_);
    head_.clear();
    return feed(head);
  }
  if (layout_ == Layout::Bytes) {
    if (declaration_pending_) check_declaration(bytes);
    if (verdict_ != Verdict::Ok) return verdict_;
    scan_bytes(bytes);
  } else {
    scan_utf16(bytes);
  }
  return verdict_;
}

// The same signatures the parser reads its encoding from (and UTF-16 without its "<?": the
// parser would refuse it, but its markup is still scanned as it is).
void MarkupScan::detect_layout() {
  std::string_view head = head_;
  if (starts(head, {0, 0, 0, 0x3C}) || starts(head, {0x3C, 0, 0, 0}) || starts(head, {0, 0, 0xFE, 0xFF}) ||
      starts(head, {0xFF, 0xFE, 0, 0}) || starts(head, {0, 0, 0x3C, 0}) || starts(head, {0, 0x3C, 0, 0}) ||
      starts(head, {0x4C, 0x6F, 0xA7, 0x94})) {
    refuse(Verdict::UnreadableEncoding);
  } else {
    switch (utf16_layout(head)) {
      case Utf16Layout::LittleEndian: layout_ = Layout::Utf16Le; break;
      case Utf16Layout::BigEndian: layout_ = Layout::Utf16Be; break;
      case Utf16Layout::None: layout_ = Layout::Bytes; break;
    }
  }
}

void MarkupScan::check_declaration(std::string_view bytes) {
  declaration_.append(bytes.substr(0, kXmlDeclarationBytes - std::min(kXmlDeclarationBytes, declaration_.size())));
  if (!declaration_is_settled(declaration_)) return;
  declaration_pending_ = false;
  auto name = declared_encoding(declaration_);
  if (name && !keeps_ascii_markup(*name)) refuse(Verdict::UnscannableDeclaredEncoding);
  std::string().swap(declaration_);
}

void MarkupScan::scan_bytes(std::string_view bytes) {
  for (char c : bytes) {
    step(c, 1);
    if (verdict_ != Verdict::Ok) return;
  }
}

void MarkupScan::scan_utf16(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (odd_byte_ < 0) {
      odd_byte_ = byte;
      continue;
    }
    unsigned unit = layout_ == Layout::Utf16Le ? (byte << 8 | static_cast<unsigned>(odd_byte_))
                                               : (static_cast<unsigned>(odd_byte_) << 8 | byte);
    odd_byte_ = -1;
    step(unit < 0x80 ? static_cast<char>(unit) : kNonAscii, 2);
    if (verdict_ != Verdict::Ok) return;
  }
}

void MarkupScan::step(char c, std::size_t width) {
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
        tag_bytes_ = width;  // the '<'
        attributes_ = 0;
        step(c, width);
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
      tag_bytes_ += width;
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
