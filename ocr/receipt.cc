// Receipt field rules: one scan for the date, then passes over the lines for VAT, total and supplier.
#include "receipt.h"

#include "json_writer.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <vector>

namespace pirvo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

std::string ascii_lower(std::string_view line) {
  std::string out(line);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::optional<std::string> valid_date(uint64_t year, uint64_t month, uint64_t day) {
  if (year < 1970 || year > 2100) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(year)),
                                  std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
  if (month > 12 || day > 31 || !ymd.ok()) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::optional<std::string> day_first_at(std::string_view text, size_t p) {
  auto day = read_digit_run(text, p, 1, 2);
  if (!day || day->end >= text.size()) return std::nullopt;
  char sep = text[day->end];
  if (sep != '-' && sep != '.' && sep != '/') return std::nullopt;
  auto month = read_digit_run(text, day->end + 1, 1, 2);
  if (!month || month->end >= text.size() || text[month->end] != sep) return std::nullopt;
  auto year = read_digit_run(text, month->end + 1, 2, 4);
  if (!year) return std::nullopt;
  uint64_t y = year->value <= 99 ? year->value + 2000 : year->value;
  return valid_date(y, month->value, day->value);
}

std::optional<std::string> year_first_at(std::string_view text, size_t p) {
  auto year = read_digit_run(text, p, 4, 4);
  if (!year || year->value < 1970 || year->value > 2100) return std::nullopt;
  if (year->end >= text.size() || text[year->end] != '-') return std::nullopt;
  auto month = read_digit_run(text, year->end + 1, 1, 2);
  if (!month || month->end >= text.size() || text[month->end] != '-') return std::nullopt;
  auto day = read_digit_run(text, month->end + 1, 1, 2);
  if (!day) return std::nullopt;
  return valid_date(year->value, month->value, day->value);
}

std::optional<std::string> find_date(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    if (!is_digit(text[p])) {
      ++p;
      continue;
    }
    if (auto date = day_first_at(text, p)) return date;
    if (auto date = year_first_at(text, p)) return date;
    while (p < text.size() && is_digit(text[p])) ++p;
  }
  return std::nullopt;
}

// The first run of digits followed (after spaces) by "%" with a value up to 255 decides the line.
std::optional<uint8_t> rate_in_line(std::string_view line) {
  size_t p = 0;
  while (p < line.size()) {
    if (!is_digit(line[p])) {
      ++p;
      continue;
    }
    size_t start = p;
    while (p < line.size() && is_digit(line[p])) ++p;
    size_t q = p;
    while (q < line.size() && line[q] == ' ') ++q;
    if (q < line.size() && line[q] == '%') {
      std::string_view run = line.substr(start, p - start);
      size_t first = run.find_first_not_of('0');
      std::string_view significant = first == std::string_view::npos ? std::string_view() : run.substr(first);
      unsigned value = 0;
      if (significant.size() <= 3) {
        for (char c : significant) value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (significant.size() > 3 || value > 255) continue;  // too large for a rate: keep scanning
      if (value < 31) return static_cast<uint8_t>(value);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view trim_unicode(std::string_view line) {
  auto is_space_at = [&](size_t pos, size_t& len) {
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c;
    U8_NEXT(line.data(), i, static_cast<int32_t>(line.size()), c);
    len = static_cast<size_t>(i) - pos;
    return c >= 0 && u_isUWhiteSpace(c);
  };
  size_t begin = 0;
  size_t len = 0;
  while (begin < line.size() && is_space_at(begin, len)) begin += len;
  size_t end = line.size();
  while (end > begin) {
    // Step back over one code point.
    int32_t i = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(line.data(), static_cast<int32_t>(begin), i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = static_cast<size_t>(i);
  }
  return line.substr(begin, end - begin);
}

bool looks_like_name(std::string_view line) {
  size_t letters = 0, digits = 0;
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(line.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(line.data(), i, length, c);
    if (c < 0) continue;
    if (c >= '0' && c <= '9') ++digits;
    else if (u_isUAlphabetic(c)) ++letters;
  }
  return letters >= 3 && letters >= digits;
}

}  // namespace

std::optional<DigitRun> read_digit_run(std::string_view text, size_t pos, size_t least, size_t most) {
  uint64_t value = 0;
  size_t count = 0;
  size_t p = pos;
  while (p < text.size() && count < most && is_digit(text[p])) {
    value = value * 10 + static_cast<uint64_t>(text[p] - '0');
    ++p;
    ++count;
  }
  if (count < least) return std::nullopt;
  return DigitRun{value, p};
}

std::optional<Decimal> last_amount_in_line(std::string_view line) {
  std::optional<Decimal> last;
  size_t p = 0;
  while (p < line.size()) {
    char c = line[p];
    if (!is_digit(c) && c != '-') {
      ++p;
      continue;
    }
    size_t start = p;
    while (p < line.size() && (is_digit(line[p]) || line[p] == ',' || line[p] == '.' || line[p] == '-')) ++p;
    std::string_view token = line.substr(start, p - start);
    if (token.size() <= 2) continue;
    size_t sep = token.find_last_of(",.");
    if (sep == std::string_view::npos) continue;
    std::string_view decimals = token.substr(sep + 1);
    if (decimals.size() != 2 || !is_digit(decimals[0]) || !is_digit(decimals[1])) continue;
    std::string number;
    for (size_t i = 0; i < token.size(); ++i) {
      char t = token[i];
      if (i == sep) number.push_back('.');
      else if (t != ',' && t != '.') number.push_back(t);
    }
    if (auto value = Decimal::parse(number)) last = value;
  }
  return last;
}

ParsedReceipt parse_receipt(std::string_view text) {
  ParsedReceipt receipt;
  receipt.raw_text = std::string(text);
  receipt.date = find_date(text);
  const std::vector<std::string_view> lines = split_lines(text);

  for (std::string_view line : lines) {
    std::string lower = ascii_lower(line);
    if (!contains(lower, "btw") && !contains(lower, "b.t.w") && !contains(lower, "tax") && !contains(lower, "vat"))
      continue;
    if (auto rate = rate_in_line(line)) receipt.vat_rate = rate;
    if (auto amount = last_amount_in_line(line)) receipt.vat_amount = amount;
  }

  std::optional<Decimal> keyword_total;
  std::optional<Decimal> largest;
  for (std::string_view line : lines) {
    std::string lower = ascii_lower(line);
    if (contains(lower, "subtotaal") || contains(lower, "sub-total") || contains(lower, "subtotal")) continue;
    bool total_line = contains(lower, "totaal") || lower.starts_with("total") || contains(lower, "te betalen") ||
                      contains(lower, "bedrag");
    bool vat_line = contains(lower, "btw") || contains(lower, "b.t.w") || contains(lower, "vat");
    auto amount = last_amount_in_line(line);
    if (!amount) continue;
    if (total_line && !vat_line) keyword_total = amount;
    if (largest && !(*amount > *largest)) continue;
    if (receipt.vat_amount && *amount == *receipt.vat_amount) continue;
    largest = amount;
  }
  receipt.total = keyword_total ? keyword_total : largest;

  if (receipt.total && receipt.vat_amount) {
    auto difference = receipt.total->minus(*receipt.vat_amount);
    if (difference && difference->is_positive()) receipt.subtotal = difference;
  }

  for (std::string_view line : lines) {
    std::string_view trimmed = trim_unicode(line);
    if (trimmed.empty() || !looks_like_name(trimmed)) continue;
    receipt.supplier_guess = std::string(trimmed);
    break;
  }
  return receipt;
}

void write_parsed_receipt(JsonWriter& out, const ParsedReceipt& receipt) {
  auto decimal = [&](const std::optional<Decimal>& value) {
    if (value) out.string(value->to_string());
    else out.null();
  };
  out.begin_object();
  out.key("date");
  if (receipt.date) out.string(*receipt.date);
  else out.null();
  out.key("total");
  decimal(receipt.total);
  out.key("vat_amount");
  decimal(receipt.vat_amount);
  out.key("vat_rate");
  if (receipt.vat_rate) out.unsigned_number(*receipt.vat_rate);
  else out.null();
  out.key("subtotal");
  decimal(receipt.subtotal);
  out.key("supplier_guess");
  if (receipt.supplier_guess) out.string(*receipt.supplier_guess);
  else out.null();
  out.key("raw_text");
  out.string(receipt.raw_text);
  out.end_object();
}

}  // namespace pirvo
