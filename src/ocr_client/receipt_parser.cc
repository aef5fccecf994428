// The receipt parser: line by line, with keywords tested on an ASCII-lower-cased copy of each line;
// the dates and their labels come from receipt_dates.
#include "ocr_client/receipt_parser.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/text_case.h"
#include "core/validation.h"
#include "json/optional_member.h"
#include "json/utf8.h"
#include "ocr_client/receipt_dates.h"
#include "ocr_client/unicode_text.h"

namespace mendavor::ocr_client {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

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

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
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

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_word_char(char c) {
  return is_ascii_letter(c) || is_digit(c);
}

// The line lower-cased, with the usual misreadings of its labels put right ("BIW", "8TW" and
// "BTVV" for "BTW", "Totaa1" for "Totaal"); only whole words are put right.
std::string label_text(std::string_view line) {
  static constexpr std::pair<std::string_view, std::string_view> kMisreadings[] = {
      {"biw", "btw"}, {"8tw", "btw"},       {"btvv", "btw"},      {"b7w", "btw"},
      {"8iw", "btw"}, {"totaa1", "totaal"}, {"totaai", "totaal"}, {"t0taal", "totaal"}};
  const std::string lower = ascii_lower(line);
  std::string out;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    if (!is_word_char(lower[pos])) {
      out.push_back(lower[pos++]);
      continue;
    }
    std::size_t end = pos;
    while (end < lower.size() && is_word_char(lower[end])) ++end;
    std::string_view word = std::string_view(lower).substr(pos, end - pos);
    for (const auto& [misread, label] : kMisreadings) {
      if (word == misread) word = label;
    }
    out += word;
    pos = end;
  }
  return out;
}

// What the keywords of one line make of it.
struct LineKind {
  bool vat = false;            // btw, b.t.w, tax, vat
  bool total_word = false;     // totaal, te betalen, bedrag, or "total" opening the line
  bool subtotal_side = false;  // subtotaal, subtotal, sub-total, "excl": the amount before VAT
  bool grand_total = false;    // "Totaal incl. BTW", "incl. BTW 121,00": the amount with its VAT
  bool vat_total = false;      // "Totaal BTW", "BTW totaal", "Total VAT": the VAT of all rates
};

LineKind classify(std::string_view line) {
  const std::string lower = label_text(line);
  LineKind kind;
  kind.vat = contains(lower, "btw") || contains(lower, "b.t.w") || contains(lower, "tax") || contains(lower, "vat");
  kind.total_word = contains(lower, "totaal") || lower.starts_with("total") || contains(lower, "te betalen") ||
                    contains(lower, "bedrag");
  kind.subtotal_side = contains(lower, "subtotaal") || contains(lower, "sub-total") || contains(lower, "subtotal") ||
                       contains(lower, "excl");
  const bool inclusive = contains(lower, "incl");
  // A rate makes an "incl." line the VAT in the amount ("Incl. BTW 9% 1,23"), unless it is a total.
  kind.grand_total = kind.vat && inclusive && (kind.total_word || !rate_in_line(line));
  kind.vat_total =
      kind.vat && !inclusive && !kind.subtotal_side && (contains(lower, "totaal") || contains(lower, "total"));
  return kind;
}

bool equals_ignoring_case(std::string_view word, std::string_view lower_word) {
  if (word.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Whether the word before `end` (past blanks, colons and a currency sign or "EUR") makes the
// amount there the base a rate is taken of: "over € 100,00", "van 100,00", "of 100.00".
bool is_base_amount(std::string_view line, std::size_t end) {
  for (int words = 0; words < 2; ++words) {
    while (end > 0 && !is_ascii_letter(line[end - 1]) && !is_digit(line[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && is_ascii_letter(line[start - 1])) --start;
    const std::string_view word = line.substr(start, end - start);
    if (equals_ignoring_case(word, "eur") || equals_ignoring_case(word, "euro")) {
      end = start;
      continue;
    }
    for (std::string_view base : {"over", "van", "of", "on"}) {
      if (equals_ignoring_case(word, base)) return true;
    }
    return false;
  }
  return false;
}

struct VatLineAmounts {
  std::optional<Decimal> vat;   // the last amount that is no base
  std::optional<Decimal> base;  // the last amount after "over", "van", ...
};

// The rate's share of an amount, to the cent: of the amount before VAT (`denominator` 100) or of
// the amount with VAT (100 + rate).
std::optional<Decimal> rate_share(const Decimal& amount, std::uint8_t rate, std::int64_t denominator) {
  std::optional<Decimal> product = amount.checked_mul(Decimal(std::int64_t{rate}));
  std::optional<Decimal> share = product ? product->checked_div(Decimal(denominator)) : std::nullopt;
  if (!share) return std::nullopt;
  return share->round_dp_half_away(2);
}

// Whether `vat` is the rate's share of `amount`, taken as the amount before VAT or with it, to
// the cent (a receipt that adds up VAT per item may differ by one).
// A credit note's VAT is the same share of its negative amount: the two carry one sign.
bool is_share_of(const Decimal& vat, const Decimal& amount, std::uint8_t rate) {
  const Decimal cent = *Decimal::parse("0.01");
  if (vat.is_negative() != amount.is_negative()) return false;
  for (std::int64_t denominator : {std::int64_t{100}, std::int64_t{100} + rate}) {
    std::optional<Decimal> share = rate_share(amount.abs(), rate, denominator);
    std::optional<Decimal> difference = share ? vat.abs().checked_sub(*share) : std::nullopt;
    if (share && share->is_positive() && difference && difference->abs() <= cent) return true;
  }
  return false;
}

// The rate's share of an amount, to the cent, with the amount's sign.
std::optional<Decimal> signed_share(const Decimal& amount, std::uint8_t rate, std::int64_t denominator) {
  std::optional<Decimal> share = rate_share(amount.abs(), rate, denominator);
  if (!share || !share->is_positive()) return std::nullopt;
  return amount.is_negative() ? -*share : *share;
}

// The VAT and its base among the amounts of a rate's line, when one amount is the rate's share
// of another: a VAT table's row ("21% 100,00 21,00 121,00") names them in any column order.
std::optional<VatLineAmounts> consistent_pair(const std::vector<AmountAt>& amounts, std::uint8_t rate) {
  for (const AmountAt& vat : amounts) {
    for (const AmountAt& base : amounts) {
      if (&vat != &base && is_share_of(vat.value, base.value, rate)) return VatLineAmounts{vat.value, base.value};
    }
  }
  return std::nullopt;
}

// Whether two amounts differ in one digit alone, as one misread digit makes them ("45,25", "15,25").
bool one_digit_apart(const Decimal& a, const Decimal& b) {
  const std::string x = a.to_string();
  const std::string y = b.to_string();
  if (x.size() != y.size()) return false;
  std::size_t differences = 0;
  for (std::size_t i = 0; i < x.size(); ++i) differences += x[i] != y[i] ? 1 : 0;
  return differences == 1;
}

// The rate's share of the base when the VAT read beside it is one digit away from that share: the
// digit was misread ("BTW 9% over 918,39 15,83" for 75,83).
std::optional<Decimal> share_misread_as(const Decimal& vat, const Decimal& base, std::uint8_t rate) {
  for (std::int64_t denominator : {std::int64_t{100}, std::int64_t{100} + rate}) {
    std::optional<Decimal> share = signed_share(base, rate, denominator);
    if (share && one_digit_apart(vat, *share)) return share;
  }
  return std::nullopt;
}

// "21% over 100,00 21,00" gives the VAT 21,00 and the base 100,00.
VatLineAmounts vat_line_amounts(std::string_view line, std::optional<std::uint8_t> rate) {
  if (rate) {
    if (auto pair = consistent_pair(amounts_in_line(line), *rate)) return *pair;
  }
  VatLineAmounts found;
  for (const AmountAt& amount : amounts_in_line(line)) {
    if (is_base_amount(line, amount.start)) {
      found.base = amount.value;
    } else {
      found.vat = amount.value;
    }
  }
  if (rate && found.vat && found.base) {
    if (auto share = share_misread_as(*found.vat, *found.base, *rate)) found.vat = share;
  }
  return found;
}

// Every amount the document states, for confirming a computed VAT amount.
class StatedAmounts {
 public:
  explicit StatedAmounts(const std::vector<std::string_view>& lines) : lines_(lines) {}
  bool contains(const Decimal& amount) {
    if (!read_) {
      for (std::string_view line : lines_) {
        for (const AmountAt& stated : amounts_in_line(line)) amounts_.insert(stated.value);
      }
      read_ = true;
    }
    return amounts_.contains(amount);
  }

 private:
  const std::vector<std::string_view>& lines_;
  std::set<Decimal> amounts_;
  bool read_ = false;
};

// The VAT of a rate line that names only its base, when the recognition put the VAT amount in a
// column of its own ("BTW 9% over 595,31" with "49,15" further down): the rate's share of the base
// taken as the amount before VAT or as the amount with VAT, whichever the document states.
std::optional<Decimal> stated_vat_of_base(const Decimal& base, std::uint8_t rate, StatedAmounts& stated) {
  for (std::int64_t denominator : {std::int64_t{100}, std::int64_t{100} + rate}) {
    std::optional<Decimal> vat = signed_share(base, rate, denominator);
    if (vat && stated.contains(*vat)) return vat;
  }
  return std::nullopt;
}

// Follows a VAT table down the lines: its heading names VAT with neither a rate nor an amount
// ("BTW%  Excl  BTW  Incl", "Tarief Grondslag BTW"), and it runs on while each line names a rate.
class VatTable {
 public:
  // Whether `line` is one of the table's rows (a heading starts a table, any other line ends it).
  bool is_row(const LineKind& kind, std::optional<std::uint8_t> rate, std::string_view line) {
    if (kind.vat) {
      in_table_ = !rate && amounts_in_line(line).empty();
      return false;
    }
    in_table_ = in_table_ && rate;
    return in_table_;
  }

 private:
  bool in_table_ = false;
};

struct VatFound {
  std::optional<std::uint8_t> rate;
  std::optional<Decimal> amount;
};

std::optional<Decimal> sum_of(const std::map<std::uint8_t, Decimal>& per_rate) {
  Decimal sum;
  for (const auto& [rate, amount] : per_rate) {
    std::optional<Decimal> next = sum.checked_add(amount);
    if (!next) return std::nullopt;  // beyond any receipt; no VAT rather than a wrong one
    sum = *next;
  }
  return sum;
}

// The rate of the last VAT line that names one, and the VAT amount: the line "Totaal BTW" when
// there is one, else the sum over the rate lines (one amount per rate: a summary repeating a rate
// line counts once), else the last VAT line without a rate. "Totaal incl. BTW" and the lines
// before VAT ("excl. BTW", "Subtotaal") are never VAT amounts.
VatFound find_vat(const std::vector<std::string_view>& lines) {
  VatFound found;
  std::optional<Decimal> stated_total;
  std::optional<Decimal> without_rate;
  std::map<std::uint8_t, Decimal> per_rate;
  StatedAmounts stated(lines);
  bool rates_checked = true;  // every rate line's VAT is the rate's share of its base
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    const std::optional<std::uint8_t> rate = rate_in_line(line);
    const bool table_row = table.is_row(kind, rate, line);
    if (!kind.vat) {
      if (!table_row) continue;
      if (auto row = consistent_pair(amounts_in_line(line), *rate)) {
        found.rate = rate;
        per_rate.insert_or_assign(*rate, *row->vat);
      }
      continue;
    }
    if (rate) found.rate = rate;
    if (kind.subtotal_side || kind.grand_total) continue;
    VatLineAmounts amounts = vat_line_amounts(line, rate);
    if (!amounts.vat && amounts.base && rate) amounts.vat = stated_vat_of_base(*amounts.base, *rate, stated);
    if (!amounts.vat) continue;
    if (kind.vat_total) {
      stated_total = amounts.vat;
    } else if (rate) {
      per_rate.insert_or_assign(*rate, *amounts.vat);
      rates_checked = rates_checked && amounts.base && is_share_of(*amounts.vat, *amounts.base, *rate);
    } else {
      without_rate = amounts.vat;
    }
  }
  // A stated VAT total one digit away from the sum of rate lines that each check against their
  // base is that sum misread ("Totaal BTW 45,25" below "BTW 21% over 72,62 15,25").
  const std::optional<Decimal> rate_sum = per_rate.empty() ? std::nullopt : sum_of(per_rate);
  const bool misread = stated_total && rate_sum && rates_checked && one_digit_apart(*stated_total, *rate_sum);
  if (stated_total && !misread) {
    found.amount = stated_total;
  } else if (!per_rate.empty()) {
    found.amount = sum_of(per_rate);
  } else {
    found.amount = without_rate;
  }
  return found;
}

// The amount due: the last keyword line (a "Totaal incl. BTW" line counts, a VAT line does not),
// else the largest amount that is not the VAT amount; lines before VAT and the rows of a VAT
// table count for neither. A total
// is never smaller than the VAT: such a candidate is passed over, and the total stays empty when
// nothing else is left.
// On a credit note the amount due is the largest refund: the amount furthest below zero.
std::optional<Decimal> find_total(const std::vector<std::string_view>& lines, const std::optional<Decimal>& vat,
                                  bool credit_note) {
  auto below_vat = [&](const Decimal& amount) { return vat && amount.abs() < vat->abs(); };
  std::optional<Decimal> keyword_total;
  std::optional<Decimal> largest, largest_refund;
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    if (table.is_row(kind, rate_in_line(line), line) || kind.subtotal_side) continue;
    auto amount = last_amount_in_line(line);
    if (!amount) continue;
    if (((kind.total_word && !kind.vat) || kind.grand_total) && !below_vat(*amount)) keyword_total = amount;
    if (vat && *amount == *vat) continue;
    if (!largest || *amount > *largest) largest = amount;
    if (amount->is_negative() && (!largest_refund || *amount < *largest_refund)) largest_refund = amount;
  }
  if (keyword_total) return keyword_total;
  if (credit_note && largest_refund) largest = largest_refund;
  if (largest && !below_vat(*largest)) return largest;
  return std::nullopt;
}

// Words that make a document a credit note wherever they stand ("Creditnota voor factuur 2024-12").
constexpr std::string_view kCreditNoteWords[] = {"creditnota",  "creditfactuur", "credit note",
                                                 "credit nota", "terugbetaling", "refund"};
// Words that do only as a heading of their own ("RETOUR", "Retourbon 1234"): in a sentence
// ("Retour alleen met bon") they are the shop's terms, not the document's kind.
constexpr std::string_view kCreditNoteHeadings[] = {"retour", "retourbon", "retournota", "retourbewijs"};

bool heading_is(std::string_view lower, std::string_view word) {
  std::size_t words = 0;
  bool matches = false;
  for (std::size_t pos = 0; pos < lower.size();) {
    if (!is_ascii_letter(lower[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < lower.size() && is_ascii_letter(lower[end])) ++end;
    ++words;
    matches = lower.substr(pos, end - pos) == word;
    pos = end;
  }
  return words == 1 && matches;
}

bool is_credit_note(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    const std::string lower = label_text(line);
    for (std::string_view word : kCreditNoteWords) {
      if (contains(lower, word)) return true;
    }
    for (std::string_view word : kCreditNoteHeadings) {
      if (heading_is(lower, word)) return true;
    }
  }
  return false;
}

std::optional<Decimal> as_refund(const std::optional<Decimal>& amount) {
  if (amount && amount->is_positive()) return -*amount;
  return amount;
}

// Header words and contact lines that open a receipt without being its supplier's name.
bool is_header_or_contact(std::string_view trimmed) {
  const std::string lower = ascii_lower(trimmed);
  for (std::string_view mark : {"www.", "http", "@", "e-mail", "email"}) {
    if (contains(lower, mark)) return true;
  }
  std::size_t start = 0;
  while (start < lower.size() && !is_ascii_letter(lower[start])) ++start;
  std::size_t end = start;
  while (end < lower.size() && is_ascii_letter(lower[end])) ++end;
  const std::string_view first_word = std::string_view(lower).substr(start, end - start);
  for (std::string_view prefix : {"factuur", "invoice", "kassabon"}) {
    if (first_word.starts_with(prefix)) return true;
  }
  for (std::string_view word : {"bon", "bonnummer", "receipt", "datum", "date", "tel", "telefoon", "phone", "fax"}) {
    if (first_word == word) return true;
  }
  return false;
}

// A Dutch postcode, four digits and two capitals ("1234 AB", "1234AB"): an address line.
bool has_postcode(std::string_view line) {
  auto capital = [&](std::size_t i) { return i < line.size() && line[i] >= 'A' && line[i] <= 'Z'; };
  for (std::size_t p = 0; p + 6 <= line.size(); ++p) {
    if ((p > 0 && is_digit(line[p - 1])) || line[p] < '1' || line[p] > '9') continue;
    if (!is_digit(line[p + 1]) || !is_digit(line[p + 2]) || !is_digit(line[p + 3])) continue;
    std::size_t q = line[p + 4] == ' ' ? p + 5 : p + 4;
    if (capital(q) && capital(q + 1) && !(q + 2 < line.size() && is_ascii_letter(line[q + 2]))) return true;
  }
  return false;
}

bool mostly_punctuation(std::string_view line) {
  std::size_t letters = 0;
  std::size_t marks = 0;
  for (char c : line) {
    if (is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80) {
      ++letters;
    } else if (c != ' ' && c != '\t' && !is_digit(c)) {
      ++marks;
    }
  }
  return marks > letters;
}

bool looks_like_name(std::string_view line) {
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
  return letters >= 3 && digits <= letters;
}

// The name with its legal form at the end written as printed when recognition lost or misread a
// point of it ("BV." and "BY." for "B.V.", "VOF." and "V.0.F." for "V.O.F.", a comma for its last
// point); a form written without points ("BV", "VOF") is a form of its own and stays.
std::string with_legal_form_mended(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kMisreadings[] = {
      {"BV.", "B.V."},    {"BY.", "B.V."},      {"B.Y.", "B.V."},    {"8.V.", "B.V."},
      {"VOF.", "V.O.F."}, {"V.0.F.", "V.O.F."}, {"V.OF.", "V.O.F."}, {"VO.F.", "V.O.F."},
      {"B.V,", "B.V."},   {"V.O.F,", "V.O.F."}, {"V.0.F,", "V.O.F."}};
  const std::size_t space = name.find_last_of(' ');
  if (space == std::string_view::npos) return std::string(name);
  const std::string_view form = name.substr(space + 1);
  for (const auto& [misread, printed] : kMisreadings) {
    if (form == misread) return std::string(name.substr(0, space + 1)).append(printed);
  }
  return std::string(name);
}

// The first name-like line that is no header word, contact line, address or date line.
std::optional<std::string> supplier_in(const std::vector<std::string_view>& lines) {
  for (std::string_view raw : lines) {
    std::string_view line = trim_white_space(raw);
    if (line.empty() || !looks_like_name(line)) continue;
    if (is_header_or_contact(line) || has_postcode(line) || mostly_punctuation(line)) continue;
    if (!dates_in_line(line).empty()) continue;
    return with_legal_form_mended(line);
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

namespace {

// Whether a minus stands before the amount at `start`, apart from it: "- 12,50", "-€ 12,50",
// "- EUR 12,50", "€ - 12,50". A minus right after a letter or digit is a hyphen ("A-12,50").
bool minus_before(std::string_view line, std::size_t start) {
  std::size_t pos = start;
  auto skip_spaces = [&] {
    while (pos > 0 && line[pos - 1] == ' ') --pos;
  };
  skip_spaces();
  for (std::string_view currency :
       {std::string_view("\xe2\x82\xac"), std::string_view("EUR"), std::string_view("eur")}) {
    if (pos >= currency.size() && line.substr(pos - currency.size(), currency.size()) == currency) {
      pos -= currency.size();
      skip_spaces();
      break;
    }
  }
  if (pos == 0 || line[pos - 1] != '-') return false;
  return pos == 1 || !is_word_char(line[pos - 2]);
}

}  // namespace

std::vector<AmountAt> amounts_in_line(std::string_view line) {
  auto starts_run = [](char c) { return is_digit(c) || c == '-'; };
  auto in_run = [](char c) { return is_digit(c) || c == ',' || c == '.' || c == '-'; };
  std::vector<AmountAt> amounts;
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (!starts_run(line[pos])) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    std::size_t end = pos;
    while (end < line.size() && in_run(line[end])) ++end;
    std::string_view run = line.substr(pos, end - pos);
    pos = end;
    // A minus after the amount, as tills print a refund ("12,50-"), or apart before it.
    bool negative = false;
    if (run.size() > 3 && run.back() == '-' && run.front() != '-') {
      run.remove_suffix(1);
      negative = true;
    } else if (run.front() != '-') {
      negative = minus_before(line, start);
    }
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
    if (auto value = Decimal::parse(number)) amounts.push_back({negative ? -*value : *value, start});
  }
  return amounts;
}

std::optional<Decimal> last_amount_in_line(std::string_view line) {
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  if (amounts.empty()) return std::nullopt;
  return amounts.back().value;
}

ParsedReceipt parse_receipt_text(std::string_view text) {
  ParsedReceipt receipt;
  receipt.raw_text = std::string(text);
  const std::vector<std::string_view> lines = split_lines(text);
  receipt.date = document_date(lines);
  const VatFound vat = find_vat(lines);
  receipt.vat_rate = vat.rate;
  receipt.vat_amount = vat.amount;
  const bool credit_note = is_credit_note(lines);
  receipt.total = find_total(lines, receipt.vat_amount, credit_note);
  // A credit note keeps its amounts negative, also where they are printed without a minus.
  if (credit_note || (receipt.total && receipt.total->is_negative())) {
    receipt.total = as_refund(receipt.total);
    receipt.vat_amount = as_refund(receipt.vat_amount);
  }
  if (receipt.total && receipt.vat_amount) {
    // Only amounts near the decimal type's limit with opposite signs can overflow; they give none.
    // The amount before VAT lies between zero and the total, on the total's side of zero.
    auto difference = receipt.total->checked_sub(*receipt.vat_amount);
    if (difference && (receipt.total->is_negative() ? difference->is_negative() : difference->is_positive()))
      receipt.subtotal = difference;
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
