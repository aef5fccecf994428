// Trimming, amount-text and entry-room helpers shared by the statement readers.
#include "bank/text_scan.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace mendavor::bank {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The byte length of a Unicode white space character (beyond ASCII) starting at `s`, else 0.
std::size_t unicode_space_at_start(std::string_view s) {
  if (s.empty() || static_cast<unsigned char>(s[0]) < 0xC2) return 0;  // ASCII or no such lead byte
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (byte(0) == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;
  if (byte(0) == 0xE2 && byte(1) == 0x80 &&
      (byte(2) <= 0x8A || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF)) {
    return byte(2) >= 0x80 ? 3 : 0;
  }
  if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
  if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  return 0;
}

// The byte length of a white space character ending `s`, else 0.
std::size_t space_at_end(std::string_view s) {
  if (s.empty()) return 0;
  if (is_ascii_space(s.back())) return 1;
  if (static_cast<unsigned char>(s.back()) < 0x80) return 0;  // any other ASCII character
  for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && unicode_space_at_start(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view detail::trim_unicode_spaces(std::string_view text) {
  for (;;) {
    if (!text.empty() && is_ascii_space(text.front())) {
      text.remove_prefix(1);
    } else if (std::size_t n = unicode_space_at_start(text)) {
      text.remove_prefix(n);
    } else {
      break;
    }
  }
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

std::string comma_to_point(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

PointText::PointText(std::string_view text) {
  char* out = short_;
  if (text.size() > sizeof short_) {
    long_.resize(text.size());
    out = long_.data();
  }
  std::replace_copy(text.begin(), text.end(), out, ',', '.');
  view_ = std::string_view(out, text.size());
}

std::optional<PlainAmount> plain_amount(std::string_view text, bool sign_allowed) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (sign_allowed && p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t value = 0;
  int digits = 0;
  int fraction_digits = -1;  // -1 before the point
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      if (++digits > 19) return std::nullopt;  // beyond 64 bits: the general reader decides
      value = value * 10 + digit;
      fraction_digits += fraction_digits >= 0;
    } else if ((*p == '.' || *p == ',') && fraction_digits < 0) {
      fraction_digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  return PlainAmount{Decimal::from_parts(value, std::max(fraction_digits, 0)), negative && value != 0};
}

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  constexpr std::size_t kBlock = 16 * 1024;  // texts are short: one allocation serves hundreds
  if (text.size() > room_) {
    std::size_t size = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_size_ = size;
    room_ = size;
  }
  char* at = blocks_.back().get() + (block_size_ - room_);
  std::copy(text.begin(), text.end(), at);
  room_ -= text.size();
  return {at, text.size()};
}

void TextStore::adopt(TextStore&& other) {
  if (&other == this) return;
  // Ahead of this store's blocks, so that the last block (the one with room) stays last.
  blocks_.insert(blocks_.begin(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  other.blocks_.clear();
  other.block_size_ = 0;
  other.room_ = 0;
}

void reserve_entries(std::vector<BankEntry>& entries, std::size_t count) {
  entries.reserve(count);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kLargeRoom = std::size_t{1} << 20;  // below this the faults cost little
  std::size_t bytes = entries.capacity() * sizeof(BankEntry);
  if (bytes < kLargeRoom) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(entries.data());
  const std::uintptr_t first = (start + page - 1) / page * page;  // whole pages inside the room only
  const std::uintptr_t last = (start + bytes) / page * page;
#ifdef MADV_HUGEPAGE
  // Where the system lends huge pages on request, the room's whole 2 MiB stretches become one page
  // each: preparing one costs about what preparing one small page does, on a virtual machine whose
  // memory is fresh far less than the 512 small pages it replaces. Hints only, like the next one.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  const std::uintptr_t huge_first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t huge_last = (start + bytes) / kHugePage * kHugePage;
  if (huge_last > huge_first) {
    (void)madvise(reinterpret_cast<void*>(huge_first), huge_last - huge_first, MADV_HUGEPAGE);
  }
#endif
  // A hint: on an older kernel it fails, and the pages are faulted in one by one as before.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace mendavor::bank
