// The receipt parser: the date is found on the bytes of the whole text, everything else line by
// line, with keywords tested on an ASCII-lower-cased copy of each line.
#include "ocr_client/receipt_parser.h"

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "json/optional_member.h"
#include "json/utf8.h"
#include "ocr_client/unicode_text.h"

namespace mendavor::ocr_client {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lines between line feeds, each without its "\n" and a "\r" right before it; a last piece
// without a line feed counts when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// A date at a run of digits starting at `pos`, by the two accepted forms.
std::optional<std::chrono::year_month_day> date_at(std::string_view text, std::size_t pos) {
  auto accept = [](std::uint32_t y, std::uint32_t m, std::uint32_t d) -> std::optional<std::chrono::year_month_day> {
    if (y < 1970 || y > 2100) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(static_cast<int>(y)), std::chrono::month(m), std::chrono::day(d)};
    if (!date.ok()) return std::nullopt;
    return date;
  };
  // Day, month and year with one separator used twice.
  if (auto day = read_digit_run(text, pos, 1, 2); day && day->end < text.size()) {
    const char sep = text[day->end];
    if (sep == '-' || sep == '.' || sep == '/') {
      if (auto month = read_digit_run(text, day->end + 1, 1, 2); month && month->end < text.size() &&
                                                                 text[month->end] == sep) {
        if (auto year = read_digit_run(text, month->end + 1, 2, 4)) {
          std::uint32_t y = year->value < 100 ? year->value + 2000 : year->value;
          if (auto date = accept(y, month->value, day->value)) return date;
        }
      }
    }
  }
  // Year, month and day with dashes.
  if (auto year = read_digit_run(text, pos, 4, 4); year && year->end < text.size() && text[year->end] == '-') {
    if (auto month = read_digit_run(text, year->end + 1, 1, 2); month && month->end < text.size() &&
                                                                text[month->end] == '-') {
      if (auto day = read_digit_run(text, month->end + 1, 1, 2)) {
        if (auto date = accept(year->value, month->value, day->value)) return date;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_date(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_digit(text[pos])) {
      ++pos;
      continue;
    }
    if (auto date = date_at(text, pos)) {
      return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date->year()), static_cast<unsigned>(date->month()),
                         static_cast<unsigned>(date->day()));
    }
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    ++pos;  // the character after the run
  }
  return std::nullopt;
}

// The rate of a VAT line: the first run of digits followed by "%" (after spaces, if any) whose
// value fits 0..255; a rate only when that value is below 31.
std::optional<std::uint8_t> rate_in_line(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (!is_digit(line[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    std::uint32_t value = 0;
    bool fits = true;
    for (; end < line.size() && is_digit(line[end]); ++end) {
      value = value * 10 + static_cast<std::uint32_t>(line[end] - '0');
      if (value > 255) fits = false;
      if (!fits) value = 256;  // stays out of range however long the run is
    }
    std::size_t after = end;
    while (after < line.size() && line[after] == ' ') ++after;
    if (after < line.size() && line[after] == '%' && fits) {
      if (value < 31) return static_cast<std::uint8_t>(value);
      return std::nullopt;
    }
    pos = end;
  }
  return std::nullopt;
}

bool is_vat_line(std::string_view lower, bool tax_counts) {
  return contains(lower, "btw") || contains(lower, "b.t.w") || contains(lower, "vat") ||
         (tax_counts && contains(lower, "tax"));
}

std::optional<std::string> supplier_in(const std::vector<std::string_view>& lines) {
  for (std::string_view raw : lines) {
    std::string_view line = trim_white_space(raw);
    if (line.empty()) continue;
    std::size_t letters = 0;
    std::size_t digits = 0;
    for (std::size_t pos = 0; pos < line.size();) {
      std::uint32_t cp = json::next_code_point(line, pos);
      if (cp >= '0' && cp <= '9') {
        ++digits;
      } else if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0x80 && is_alphabetic(cp))) {
        ++letters;
      }
    }
    if (letters >= 3 && digits <= letters) return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<DigitRun> read_digit_run(std::string_view text, std::size_t pos, std::size_t least, std::size_t most) {
  DigitRun run{0, pos};
  std::size_t count = 0;
  while (run.end < text.size() && count < most && is_digit(text[run.end])) {
    run.value = run.value * 10 + static_cast<std::uint32_t>(text[run.end] - '0');
    ++run.end;
    ++count;
  }
  if (count < least) return std::nullopt;
  return run;
}

std::optional<Decimal> last_amount_in_line(std::string_view line) {
  auto starts_run = [](char c) { return is_digit(c) || c == '-'; };
  auto in_run = [](char c) { return is_digit(c) || c == ',' || c == '.' || c == '-'; };
  std::optional<Decimal> amount;
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (!starts_run(line[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < line.size() && in_run(line[end])) ++end;
    std::string_view run = line.substr(pos, end - pos);
    pos = end;
    if (run.size() < 3) continue;
    std::size_t sep = run.find_last_of(",.");
    if (sep == std::string_view::npos || run.size() - sep - 1 != 2 || !is_digit(run[sep + 1]) ||
        !is_digit(run[sep + 2])) {
      continue;
    }
    std::string number;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (run[i] == ',' || run[i] == '.') {
        if (i == sep) number.push_back('.');
      } else {
        number.push_back(run[i]);
      }
    }
    if (auto value = Decimal::parse(number)) amount = *value;
  }
  return amount;
}

ParsedReceipt parse_receipt_text(std::string_view text) {
  ParsedReceipt receipt;
  receipt.raw_text = std::string(text);
  receipt.date = first_date(text);
  const std::vector<std::string_view> lines = split_lines(text);

  for (std::string_view line : lines) {
    if (!is_vat_line(ascii_lower(line), true)) continue;
    if (auto rate = rate_in_line(line)) receipt.vat_rate = rate;
    if (auto amount = last_amount_in_line(line)) receipt.vat_amount = amount;
  }

  std::optional<Decimal> keyword_total;
  std::optional<Decimal> largest;
  for (std::string_view line : lines) {
    const std::string lower = ascii_lower(line);
    if (contains(lower, "subtotaal") || contains(lower, "sub-total") || contains(lower, "subtotal")) continue;
    auto amount = last_amount_in_line(line);
    if (!amount) continue;
    const bool total_line = contains(lower, "totaal") || lower.starts_with("total") || contains(lower, "te betalen") ||
                            contains(lower, "bedrag");
    if (total_line && !is_vat_line(lower, false)) keyword_total = amount;
    const bool is_vat_amount = receipt.vat_amount && *amount == *receipt.vat_amount;
    if ((!largest || *amount > *largest) && !is_vat_amount) largest = amount;
  }
  receipt.total = keyword_total ? keyword_total : largest;

  if (receipt.total && receipt.vat_amount) {
    // Only amounts near the decimal type's limit with opposite signs can overflow; they give none.
    auto difference = receipt.total->checked_sub(*receipt.vat_amount);
    if (difference && *difference > Decimal(0)) receipt.subtotal = difference;
  }
  receipt.supplier_guess = supplier_in(lines);
  return receipt;
}

void write_receipt_members(json::Writer& writer, const ParsedReceipt& receipt) {
  auto amount = [](const std::optional<Decimal>& value) {
    return value ? std::optional<std::string>(value->to_string()) : std::nullopt;
  };
  json::optional_member(writer, "date", receipt.date);
  json::optional_member(writer, "total", amount(receipt.total));
  json::optional_member(writer, "vat_amount", amount(receipt.vat_amount));
  json::optional_member(writer, "vat_rate",
                        receipt.vat_rate ? std::optional<std::int64_t>(*receipt.vat_rate) : std::nullopt);
  json::optional_member(writer, "subtotal", amount(receipt.subtotal));
  json::optional_member(writer, "supplier_guess", receipt.supplier_guess);
  writer.key("raw_text");
  writer.string(receipt.raw_text);
}

}  // namespace mendavor::ocr_client
