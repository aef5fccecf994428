// The decoding in front of the markup scan: the first bytes settle the encoding, the rest is
// turned piece by piece.
#include "xml/document_decoder.h"

#include <initializer_list>

namespace mendavor::xml {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kSignatureBytes = 4;

bool starts(std::string_view head, std::initializer_list<unsigned char> bytes) {
  if (head.size() < bytes.size()) return false;
  std::size_t i = 0;
  for (unsigned char b : bytes) {
    if (static_cast<unsigned char>(head[i++]) != b) return false;
  }
  return true;
}

// The signatures of UCS-4 (each byte order) and of EBCDIC's "<?xm": markup this reader cannot
// turn.
bool is_unreadable(std::string_view head) {
  return starts(head, {0, 0, 0, 0x3C}) || starts(head, {0x3C, 0, 0, 0}) || starts(head, {0, 0, 0xFE, 0xFF}) ||
         starts(head, {0xFF, 0xFE, 0, 0}) || starts(head, {0, 0, 0x3C, 0}) || starts(head, {0, 0x3C, 0, 0}) ||
         starts(head, {0x4C, 0x6F, 0xA7, 0x94});
}

}  // namespace

DocumentDecoder::Verdict DocumentDecoder::feed(std::string_view bytes, std::string& out) {
  if (verdict_ != Verdict::Ok) return verdict_;
  if (settled_) {
    decode(bytes, out);
    return verdict_;
  }
  head_.append(bytes);
  const bool enough =
      head_.size() >= kSignatureBytes && (utf16_layout(head_) != Utf16Layout::None || declaration_is_settled(head_));
  if (enough) settle(out);
  return verdict_;
}

DocumentDecoder::Verdict DocumentDecoder::finish(std::string& out) {
  if (verdict_ != Verdict::Ok) return verdict_;
  if (!settled_) settle(out);
  if (verdict_ == Verdict::Ok && utf16_) utf16_->finish(out);
  return verdict_;
}

void DocumentDecoder::settle(std::string& out) {
  settled_ = true;
  std::string head = std::move(head_);
  head_.clear();
  if (is_unreadable(head)) {
    verdict_ = Verdict::UnreadableEncoding;
    return;
  }
  if (declaration_counts_) choose_encoding(head);
  if (verdict_ != Verdict::Ok) return;
  // A UTF-8 byte-order mark is no character of the text: the parser, told the text is UTF-8, is
  // given none.
  std::string_view rest = head;
  if (!utf16_ && rest.starts_with(kUtf8Bom)) rest.remove_prefix(kUtf8Bom.size());
  decode(rest, out);
}

void DocumentDecoder::choose_encoding(std::string_view head) {
  if (const Utf16Layout layout = utf16_layout(head); layout != Utf16Layout::None) {
    utf16_.emplace(layout);
    return;
  }
  auto name = declared_encoding(head);
  if (!name) return;
  declared_ = std::string(*name);
  auto page = code_page_named(*name);
  if (page) {
    // A UTF-8 byte-order mark shows UTF-8 whatever code page the declaration names.
    if (!head.starts_with(kUtf8Bom)) page_ = *page;
  } else {
    verdict_ = names_wide_unicode(*name) ? Verdict::MisdeclaredEncoding : Verdict::UnsupportedEncoding;
  }
}

void DocumentDecoder::decode(std::string_view bytes, std::string& out) {
  if (utf16_) {
    utf16_->feed(bytes, out);
  } else {
    append_decoded(bytes, page_, out);
  }
}

}  // namespace mendavor::xml
