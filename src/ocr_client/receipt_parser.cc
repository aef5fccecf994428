// The receipt parser: line by line, with keywords tested on an ASCII-lower-cased copy of each line;
// the dates and their labels come from receipt_dates.
#include "ocr_client/receipt_parser.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <tuple>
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

// Whether `word` is one of `words`.
template <std::size_t N>
bool is_listed(std::string_view word, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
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
// "BTVV" for "BTW", "Totaa1" for "Totaal", "Fooiftip" for "Fooi/tip"); only whole words are put right.
std::string label_text(std::string_view line) {
  static constexpr std::pair<std::string_view, std::string_view> kMisreadings[] = {
      {"biw", "btw"},       {"8tw", "btw"},       {"btvv", "btw"},         {"b7w", "btw"}, {"8iw", "btw"},
      {"stw", "btw"},       {"gtw", "btw"},       {"atw", "btw"},          {"rtw", "btw"}, {"totaa1", "totaal"},
      {"totaai", "totaal"}, {"t0taal", "totaal"}, {"fooiftip", "fooi/tip"}};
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

// Letters that go on from a VAT keyword within one word of a compound: "BTWbedrag", "btwnr", "BTWtotaal".
constexpr std::string_view kVatCompounds[] = {"bedrag", "totaal", "tarief", "nummer", "nr"};

// Whether the VAT keyword that ends at `end` stands as a word of its own: no letter follows it,
// or a compound goes on, or (for "btw") one letter ends the word, as the "%" of a table's heading
// "BTW%" is misread ("BTWk"). Inside a longer word the letters are another word ("Taxi",
// "Private") or a misread one ("vatkoren" for "volkoren"). Letters before it are a compound's
// first part ("totaalBTW", "inclBTW").
bool vat_keyword_ends_word(std::string_view lower, std::size_t end, bool btw) {
  if (end == lower.size() || !is_ascii_letter(lower[end])) return true;
  if (btw && (end + 1 == lower.size() || !is_ascii_letter(lower[end + 1]))) return true;
  const std::string_view rest = lower.substr(end);
  return std::any_of(std::begin(kVatCompounds), std::end(kVatCompounds),
                     [&](std::string_view compound) { return rest.starts_with(compound); });
}

// Where the first VAT keyword of a lower-cased line that stands as a word ends ("btw", "b.t.w",
// "tax", "vat"), or npos.
std::size_t vat_word_end(std::string_view lower) {
  std::size_t first = std::string_view::npos;
  for (std::string_view word : {"btw", "b.t.w", "tax", "vat"}) {
    for (std::size_t at = lower.find(word); at != std::string_view::npos; at = lower.find(word, at + 1)) {
      if (!vat_keyword_ends_word(lower, at + word.size(), word == "btw")) continue;
      first = std::min(first, at + word.size());
      break;
    }
  }
  return first;
}

// Whether the line states the seller's VAT number rather than an amount of VAT: "BTW-nr", "btw
// nummer", "VAT no" before it, or after the VAT word one identifier of eight digits or more and no
// amount or rate ("BTW NL851876636B98", also misread: "BTW NL35 1976636898", "BTW m6 1401190814").
bool is_vat_number_line(std::string_view lower, std::string_view line) {
  const std::size_t end = vat_word_end(lower);
  if (end == std::string_view::npos) return false;
  std::string_view rest = std::string_view(lower).substr(end);
  while (!rest.empty() && !is_word_char(rest.front())) rest.remove_prefix(1);
  std::size_t word = 0;
  while (word < rest.size() && is_ascii_letter(rest[word])) ++word;
  for (std::string_view label : {"nr", "nummer", "no", "number", "id", "identificatienummer", "reg"})
    if (rest.substr(0, word) == label) return true;
  if (rest.find('%') != std::string_view::npos || !amounts_in_line(line).empty()) return false;
  return std::count_if(rest.begin(), rest.end(), is_digit) >= 8;
}

// What the keywords of one line make of it.
struct LineKind {
  bool vat = false;            // btw, b.t.w, tax, vat, each as a word
  bool total_word = false;     // totaal, te betalen, bedrag, or "total" opening the line
  bool subtotal_side = false;  // subtotaal, subtotal, sub-total, "excl": the amount before VAT
  bool grand_total = false;    // "Totaal incl. BTW", "incl. BTW 121,00": the amount with its VAT
  bool vat_total = false;      // "Totaal BTW", "BTW totaal", "Total VAT": the VAT of all rates
};

LineKind classify(std::string_view line) {
  const std::string lower = label_text(line);
  LineKind kind;
  kind.vat = vat_word_end(lower) != std::string_view::npos && !is_vat_number_line(lower, line);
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

// amount * numerator / denominator, rounded half away from zero to the cent.
std::optional<Decimal> ratio_to_cents(const Decimal& amount, std::int64_t numerator, std::int64_t denominator) {
  std::optional<Decimal> product = amount.checked_mul(Decimal(numerator));
  std::optional<Decimal> ratio = product ? product->checked_div(Decimal(denominator)) : std::nullopt;
  if (!ratio) return std::nullopt;
  return ratio->round_dp_half_away(2);
}

// The rate's share of an amount, to the cent: of the amount before VAT (`denominator` 100) or of
// the amount with VAT (100 + rate).
std::optional<Decimal> rate_share(const Decimal& amount, std::uint8_t rate, std::int64_t denominator) {
  return ratio_to_cents(amount, rate, denominator);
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

// In how many figures two amounts of one length differ ("45,25" and "15,25" in one); nothing when
// their lengths differ.
std::optional<std::size_t> figures_apart(const Decimal& a, const Decimal& b) {
  const std::string x = a.to_string();
  const std::string y = b.to_string();
  if (x.size() != y.size()) return std::nullopt;
  std::size_t differences = 0;
  for (std::size_t i = 0; i < x.size(); ++i) differences += x[i] != y[i] ? 1 : 0;
  return differences;
}

// Whether two amounts differ in one digit alone, as one misread digit makes them ("45,25", "15,25").
bool one_digit_apart(const Decimal& a, const Decimal& b) {
  return figures_apart(a, b) == std::size_t{1};
}

// Whether `read` is `amount` with its first figures lost, as recognition may drop the start of a
// figure ("3,13" for "63,13").
bool first_figures_lost(const Decimal& read, const Decimal& amount) {
  const std::string whole = amount.abs().to_string();
  const std::string part = read.abs().to_string();
  return part.size() < whole.size() && whole.ends_with(part);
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
  // Called once for every line, in order.
  bool is_row(const LineKind& kind, std::optional<std::uint8_t> rate, std::string_view line) {
    after_heading_ = heading_;
    heading_ = false;
    if (kind.vat) {
      in_table_ = heading_ = !rate && amounts_in_line(line).empty();
      return false;
    }
    in_table_ = in_table_ && rate;
    return in_table_;
  }
  // Whether that line directly follows the heading: a first row whose rate recognition lost.
  bool after_heading() const { return after_heading_; }

 private:
  bool in_table_ = false;
  bool heading_ = false;
  bool after_heading_ = false;
};

// The rates of a Dutch VAT table that hold VAT; a row whose rate was lost or misread is tried at
// each.
constexpr std::uint8_t kTableRates[] = {21, 9};

// Whether a rate is one of a Dutch VAT table, 0 % among them.
bool is_table_rate(std::uint8_t rate) {
  return rate == 0 || std::find(std::begin(kTableRates), std::end(kTableRates), rate) != std::end(kTableRates);
}

// One row of a VAT table: the rate, its VAT and the amount with VAT.
struct TableRow {
  std::uint8_t rate;
  Decimal vat;
  Decimal with_vat;
  // The VAT is the rate's share of its base rounded to the cent, not a cent beside it: a base read
  // with a digit misread ("93,28" for 93,20 beside 16,18) may still pass within a cent.
  bool exact = true;
};

// Whether `vat` is the rate's share of `amount` over `denominator` (100 for an amount before VAT), to the cent.
bool share_is(const Decimal& vat, const Decimal& amount, std::uint8_t rate, std::int64_t denominator) {
  static const Decimal kCent = *Decimal::parse("0.01");
  std::optional<Decimal> share = signed_share(amount, rate, denominator);
  std::optional<Decimal> difference = share ? vat.checked_sub(*share) : std::nullopt;
  return difference && difference->abs() <= kCent;
}

// A row read from its amounts, the columns checked against each other at the row's rate: the
// amount before VAT, the VAT and the amount with VAT ("21%  100,00  21,00  121,00"), or two of
// them. The VAT of an amount before VAT is its share over 100, of one with VAT over 100 plus the
// rate. A row at 0 % shows its amount twice and no VAT.
std::optional<TableRow> row_at_rate(const std::vector<AmountAt>& amounts, std::uint8_t rate) {
  for (const AmountAt& before : amounts) {
    for (const AmountAt& after : amounts) {
      if (&before == &after || before.value.is_negative() != after.value.is_negative()) continue;
      std::optional<Decimal> vat = after.value.checked_sub(before.value);
      if (!vat) continue;
      if (rate == 0 ? (*vat == Decimal() && amounts.size() == 2)
                    : (vat->abs().is_positive() && share_is(*vat, before.value, rate, 100)))
        return TableRow{rate, *vat, after.value, rate == 0 || signed_share(before.value, rate, 100) == *vat};
    }
  }
  if (rate == 0) return std::nullopt;
  // Of the pairs in which one amount is the rate's share of another, the one whose amount with VAT
  // the row prints: to the cent, a misread amount before VAT may pass for the base ("468,26 98,32
  // 566,52" for 468,20).
  std::optional<TableRow> first;
  for (const AmountAt& vat : amounts) {
    for (const AmountAt& base : amounts) {
      if (&vat == &base || !is_share_of(vat.value, base.value, rate)) continue;
      const bool before_vat = share_is(vat.value, base.value, rate, 100);
      std::optional<Decimal> with_vat = before_vat ? base.value.checked_add(vat.value) : base.value;
      if (!with_vat) continue;
      const std::int64_t denominator = before_vat ? 100 : 100 + rate;
      const TableRow row{rate, vat.value, *with_vat, signed_share(base.value, rate, denominator) == vat.value};
      for (const AmountAt& printed : amounts)
        if (printed.value == *with_vat) return row;
      if (!first) first = row;
    }
  }
  return first;
}

// A row of a VAT table whose heading or rate recognition may have misread ("% 63,85 Sels 69,60"
// for "9%  63,85  5,75  69,60"): the rate it names when its amounts agree with it, else the rate
// of the table its amounts agree with.
std::optional<TableRow> table_row(std::string_view line, std::optional<std::uint8_t> rate) {
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  if (amounts.size() < 2) return std::nullopt;
  if (rate)
    if (auto row = row_at_rate(amounts, *rate)) return row;
  for (std::uint8_t table_rate : kTableRates)
    if (auto row = row_at_rate(amounts, table_rate)) return row;
  return std::nullopt;
}

// The rate of a line as a Dutch VAT table has it: a rate outside the table (0, 9, 21) is a misread
// figure ("3%" for "9%" in a dot-matrix font), taken as the table's rate the line's amounts agree
// with, else as the rate that figure is misread for.
std::optional<std::uint8_t> table_rate_in_line(std::string_view line) {
  const std::optional<std::uint8_t> rate = rate_in_line(line);
  if (!rate || is_table_rate(*rate)) return rate;
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  for (std::uint8_t table_rate : kTableRates)
    if (row_at_rate(amounts, table_rate)) return table_rate;
  if (*rate == 3) return std::uint8_t{9};
  return rate;
}

// Whether a line without a VAT word may be a row of a VAT table: it names a percentage, or it
// stands in the table below its heading.
bool may_be_table_row(std::string_view line, bool after_heading) {
  return after_heading || line.find('%') != std::string_view::npos;
}

// Whether a line holds no word of three letters or more: the next row of a VAT table whose rate
// recognition lost or misread ("9 350,64 31,56 382,20", "Me 126,28 11,36 137,64"), not a total's
// or a payment's line.
bool without_label(std::string_view line) {
  std::size_t letters = 0;
  for (char c : line) {
    letters = is_ascii_letter(c) ? letters + 1 : 0;
    if (letters >= 3) return false;
  }
  return true;
}

struct VatFound {
  std::optional<std::uint8_t> rate;
  std::optional<Decimal> amount;
  // The sum of the rate lines' amounts with VAT, when every rate line shows its base: what the
  // VAT table says the total is.
  std::optional<Decimal> with_vat;
  std::optional<Decimal> bases;     // the sum of the rate lines' bases, when every rate line names one
  std::optional<std::string> note;  // why `amount` is empty
  // The VAT of the rate lines and their amounts with VAT added up, when each line checks against
  // its base: what outweighs a stated VAT total once the page's total is what they add up to.
  std::optional<Decimal> checked_vat;
  std::optional<Decimal> checked_with_vat;
  // `with_vat` is the whole VAT table's: a stated VAT total is the rows' VAT added up, so no row was lost.
  bool with_vat_whole = false;
  // `with_vat` comes from VATs that are each their base's share to the cent: a base misread by a
  // digit may pass within a cent, and its amount with VAT then proves nothing against a label.
  bool with_vat_exact = true;
  bool several_rates = false;  // VAT lines or rows name more than one rate
  // The VAT of the last rate line whose base it is no share of, and that line's rate.
  std::optional<Decimal> denied_vat;
  std::optional<std::uint8_t> denied_rate;
};

constexpr std::string_view kPartVatNote =
    "a row of the VAT table was misread beyond checking, so the rows read hold only part of the VAT";
constexpr std::string_view kDeniedVatNote =
    "the VAT of a rate line is not its rate's share of the amount beside it, and no VAT total confirms either";

std::optional<Decimal> sum_of(const std::map<std::uint8_t, Decimal>& per_rate) {
  Decimal sum;
  for (const auto& [rate, amount] : per_rate) {
    std::optional<Decimal> next = sum.checked_add(amount);
    if (!next) return std::nullopt;  // beyond any receipt; no VAT rather than a wrong one
    sum = *next;
  }
  return sum;
}

// A rate line that names its base and its VAT read as a row of a VAT table, the two checked.
std::optional<TableRow> row_of_line(const VatLineAmounts& amounts, std::uint8_t rate) {
  if (!amounts.vat || !amounts.base) return std::nullopt;
  std::vector<AmountAt> pair = {{*amounts.base, 0}, {*amounts.vat, 1}};
  return row_at_rate(pair, rate);
}

// Whether the line under a VAT table's rows is the table's own total row ("Totaal  126,91  14,88"):
// a total's label beside the rows' VAT added up. It ends the table; it is no row misread.
bool is_table_total_row(const LineKind& kind, std::string_view line,
                        const std::map<std::uint8_t, Decimal>& vat_per_rate) {
  if (!kind.total_word || vat_per_rate.empty()) return false;
  const std::optional<Decimal> vat = sum_of(vat_per_rate);
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  return vat && std::any_of(amounts.begin(), amounts.end(), [&](const AmountAt& a) { return a.value == *vat; });
}

// Whether a line reads an amount with a minus.
bool has_negative_amount(std::string_view line) {
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  return std::any_of(amounts.begin(), amounts.end(), [](const AmountAt& amount) { return amount.value.is_negative(); });
}

// The rate of the last VAT line that names one, and the VAT amount: the line "Totaal BTW" when
// there is one, else the sum over the rate lines (one amount per rate: a summary repeating a rate
// line counts once), else the last VAT line without a rate. "Totaal incl. BTW" and the lines
// before VAT ("excl. BTW", "Subtotaal") are never VAT amounts.
VatFound find_vat(const std::vector<std::string_view>& lines) {
  VatFound found;
  std::optional<Decimal> stated_total;
  std::optional<Decimal> without_rate;
  std::map<std::uint8_t, Decimal> per_rate, with_vat_per_rate, base_per_rate;
  StatedAmounts stated(lines);
  bool rates_checked = true;      // every rate line's VAT is the rate's share of its base
  bool rate_line_unread = false;  // a rate line without its VAT: the rate lines hold only part of it
  bool rate_line_denied = false;  // a rate line whose VAT and base disagree
  bool row_unread = false;        // a VAT table's row misread beyond checking: its VAT is lost
  bool last_was_row = false;
  bool with_vat_exact = true;  // every amount with VAT from a VAT its base's share to the cent
  std::set<std::uint8_t> rates_named;
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    const std::optional<std::uint8_t> rate = table_rate_in_line(line);
    const bool table_row_line = table.is_row(kind, rate, line);
    const bool row_before = last_was_row;
    last_was_row = false;
    if (!kind.vat) {
      std::optional<TableRow> row =
          may_be_table_row(line, table_row_line || table.after_heading() || (row_before && without_label(line)))
              ? table_row(line, rate)
              : std::nullopt;
      if (row) {
        found.rate = row->rate;
        per_rate.insert_or_assign(row->rate, row->vat);
        with_vat_per_rate.insert_or_assign(row->rate, row->with_vat);
        with_vat_exact = with_vat_exact && row->exact;
        rates_named.insert(row->rate);
        last_was_row = true;
      } else if (row_before && amounts_in_line(line).size() >= 2 && !is_table_total_row(kind, line, per_rate)) {
        rate_line_unread = true;  // the table's next row, misread beyond checking
        // or its totals row misread ("Totaal 93,08 16,36"): no row of its own, as it names a label
        row_unread = row_unread || without_label(line);
      }
      continue;
    }
    if (rate) found.rate = rate;
    if (rate) rates_named.insert(*rate);
    if (kind.subtotal_side || kind.grand_total) continue;
    VatLineAmounts amounts = vat_line_amounts(line, rate);
    if (!amounts.vat && amounts.base && rate) amounts.vat = stated_vat_of_base(*amounts.base, *rate, stated);
    // The VAT beside an amount with a minus is a refund's: its own minus was lost ("over -393,47 68,28",
    // also where the "over" was misread).
    if (amounts.vat && amounts.vat->is_positive() && has_negative_amount(line)) amounts.vat = -*amounts.vat;
    if (!amounts.vat) {
      if (amounts.base && rate && !kind.vat_total) base_per_rate.insert_or_assign(*rate, *amounts.base);
      rate_line_unread = rate_line_unread || (rate && !kind.vat_total);
      continue;
    }
    if (kind.vat_total)
      stated_total = amounts.vat;
    else if (rate && amounts.base && !is_share_of(amounts.vat->abs(), amounts.base->abs(), *rate)) {
      rate_line_denied = true;  // the VAT beside a base it is no share of: one of them is misread (a lost minus is not)
      found.denied_vat = amounts.vat->abs();
      found.denied_rate = rate;
    } else if (rate) {
      per_rate.insert_or_assign(*rate, *amounts.vat);
      rates_checked = rates_checked && amounts.base && is_share_of(*amounts.vat, *amounts.base, *rate);
      if (auto row = row_of_line(amounts, *rate)) {
        with_vat_per_rate.insert_or_assign(*rate, row->with_vat);
        with_vat_exact = with_vat_exact && row->exact;
      }
      if (amounts.base) base_per_rate.insert_or_assign(*rate, *amounts.base);
    } else
      without_rate = amounts.vat;
  }
  // A stated VAT total one digit away from the sum of rate lines that each check against their
  // base is that sum misread ("Totaal BTW 45,25" below "BTW 21% over 72,62 15,25"), or read with
  // its first figures lost ("Totaal BTW 3,13" below a row of 63,13).
  const std::optional<Decimal> rate_sum = per_rate.empty() ? std::nullopt : sum_of(per_rate);
  const bool misread = stated_total && rate_sum && rates_checked &&
                       (one_digit_apart(*stated_total, *rate_sum) || first_figures_lost(*stated_total, *rate_sum));
  if (stated_total && !misread)
    found.amount = stated_total;
  else if (!per_rate.empty() && !rate_line_denied && !row_unread)
    found.amount = sum_of(per_rate);
  else
    found.amount = without_rate;
  if (!found.amount && rate_line_denied) found.note = std::string(kDeniedVatNote);
  if (!found.amount && row_unread && !per_rate.empty()) found.note = std::string(kPartVatNote);
  // The rate lines add up to the total only when they hold all of the VAT.
  if (found.amount && found.amount == rate_sum && !rate_line_unread && !rate_line_denied) {
    if (with_vat_per_rate.size() == per_rate.size()) {
      found.with_vat = sum_of(with_vat_per_rate);
      found.with_vat_exact = with_vat_exact;
      found.with_vat_whole = stated_total && stated_total == rate_sum;
    }
    if (base_per_rate.size() >= per_rate.size()) found.bases = sum_of(base_per_rate);
  }
  if (rate_sum && rates_checked && !rate_line_unread && !rate_line_denied &&
      with_vat_per_rate.size() == per_rate.size()) {
    found.checked_vat = rate_sum;
    found.checked_with_vat = sum_of(with_vat_per_rate);
  }
  found.several_rates = rates_named.size() > 1;
  return found;
}

// The share of the total at the page's one rate, or at the one rate of the table that fits where
// recognition lost the rate, when the VAT read is one digit from it: that digit was misread
// ("Totaal BTW -63,01" under a total of -835,83, whose share at 9 % is -69,01). A VAT within a
// cent of a share is no misread: a till that adds up VAT per item prints it so.
std::optional<Decimal> share_of_total_misread_as(const Decimal& vat, const Decimal& total,
                                                 std::optional<std::uint8_t> rate) {
  std::optional<Decimal> found;
  for (std::uint8_t table_rate : kTableRates) {
    if (rate && *rate != table_rate) continue;
    if (share_is(vat.abs(), total.abs(), table_rate, 100 + table_rate)) return std::nullopt;
    std::optional<Decimal> share = signed_share(total.abs(), table_rate, 100 + table_rate);
    if (!share || !one_digit_apart(vat.abs(), *share)) continue;
    if (found) return std::nullopt;  // a digit from the share at either rate: which one is not known
    found = vat.is_negative() ? -*share : *share;
  }
  return found;
}

// The VAT once the total is known: the rate lines' own VAT where each checks against its base and
// they add up to the total, for a stated VAT total that says otherwise is the misread one ("Totaal
// BTW 381,83" under "BTW 21% over 1.734,51 301,03"); else the total's share the VAT found is one
// figure from; else the VAT found.
std::optional<Decimal> vat_of_total(const VatFound& vat, const std::optional<Decimal>& total) {
  if (total && vat.checked_vat && vat.checked_with_vat && vat.checked_with_vat->abs() == total->abs())
    return vat.checked_vat;
  if (total && vat.amount && !vat.several_rates)
    if (auto share = share_of_total_misread_as(*vat.amount, *total, vat.rate)) return share;
  return vat.amount;
}

bool has_whole_word(std::string_view lower, std::string_view word) {
  for (std::size_t at = lower.find(word); at != std::string_view::npos; at = lower.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_ascii_letter(lower[at - 1])) && (end == lower.size() || !is_ascii_letter(lower[end])))
      return true;
  }
  return false;
}

bool has_any_word(std::string_view lower, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words)
    if (has_whole_word(lower, word)) return true;
  return false;
}

// What a line says of the payment: paid by card ("PIN", "Maestro", "Betaald"), handed over in
// cash ("Contant"), given back ("Wisselgeld"), or a tip paid with the card beside the bill ("Fooi").
enum class PaymentKind { none, card, cash, change, tip };

PaymentKind payment_kind(std::string_view line) {
  const std::string lower = label_text(line);
  if (has_any_word(lower, {"wisselgeld", "change", "retourgeld"})) return PaymentKind::change;
  if (has_any_word(lower, {"fooi", "tip", "gratuity"})) return PaymentKind::tip;
  if (has_any_word(lower, {"contant", "contanten", "cash"})) return PaymentKind::cash;
  if (has_any_word(lower, {"pin", "pinnen", "pinbetaling", "pinpas", "betaald", "terugbetaald", "card", "kaart",
                           "bankpas", "maestro", "visa", "mastercard", "contactloos", "debit", "vpay"}))
    return PaymentKind::card;
  return PaymentKind::none;
}

// The checks a total must pass: what the page says was paid, what its items add up to, the
// subtotal with the VAT and what the VAT lines say the amounts with VAT are. Compared without
// their signs, as a credit note may print some amounts with a minus and some without.
struct TotalChecks {
  std::vector<Decimal> paid;          // card lines, cash less change
  std::optional<Decimal> cash_only;   // cash handed over, no change line
  std::optional<Decimal> items;       // the sum of two or more item lines, each read whole
  std::optional<Decimal> items_read;  // the sum of the item amounts read, whole or not
  std::optional<Decimal> subtotal;    // the amount of the first subtotal line
  std::optional<Decimal> bases;       // the sum of the rate lines' bases
  std::optional<Decimal> vat_table;   // the VAT table's amounts with VAT, added up
  bool vat_table_whole = false;       // and a stated VAT total says no row of it was lost
  bool vat_table_exact = true;        // and each row's VAT is its base's share to the cent
  bool payment_read = false;          // a card or cash line with its amount, whatever its tip or change
  std::optional<Decimal> denied_vat;  // a rate line's VAT that is no share of its base
  std::optional<std::uint8_t> denied_rate;
  // Whether that VAT is the share of `payment`, or one figure from it, and not so of `label` (the two
  // one figure apart): the VAT was misread from the payment's share ("Te betalen 12,56", "Betaald
  // PIN 12,50", "BTW 21% over 12,56 2,47" for 2,17), so the label is the misread one.
  bool vat_misread_from(const Decimal& payment, const Decimal& label) const {
    if (!denied_vat || !denied_rate || *denied_rate == 0) return false;
    auto misread_share_of = [&](const Decimal& amount) {
      std::optional<Decimal> share = signed_share(amount.abs(), *denied_rate, 100 + *denied_rate);
      return share && (*share == *denied_vat || one_digit_apart(*share, *denied_vat));
    };
    return misread_share_of(payment) && !misread_share_of(label);
  }
  std::optional<Decimal> vat;
  // The VAT is what rate lines or table rows that each check against their base add up to: not
  // misread, as a figure misread alike on two lines would be.
  bool vat_sure = false;
  std::optional<std::uint8_t> single_rate;  // the one rate of the page, to check the VAT's share

  // How many kinds of check `amount` passes: paid, the items, an amount before VAT plus the VAT,
  // the VAT table or the VAT's share, and cash handed over with no change given (weak alone: the
  // change line may be lost).
  int passed(const Decimal& amount) const {
    int kinds = paid_as(amount) || same(cash_only, amount) ? 1 : 0;
    kinds += same(items, amount);
    kinds += before_vat_plus_vat(amount);
    // The VAT table's row and the VAT's share of the amount are one check: the VAT may come from that row.
    kinds += same(vat_table, amount) || vat_is_share_of(amount.abs());
    // Rows that each check and add up to the stated VAT total are two readings of the VAT that agree.
    // A VAT total that agrees with the rows says nothing of their bases: one misread passes within a cent.
    kinds += vat_table_whole && vat_table_exact && same(vat_table, amount);
    return kinds;
  }
  // Whether the checks confirm a labelled amount: one check does, unless it is the items' sum alone
  // against a payment or a VAT table that say otherwise; a figure misread alike in an item and in
  // the total ("0" for "6" in a dotted font) makes the two agree. So does one misread alike in the
  // total and the payment line, or the cash handed over: a sure VAT that is no share of them denies the two.
  bool confirms_label(const Decimal& label) const {
    const int kinds = passed(label);
    if (kinds == 1 && (paid_as(label) || same(cash_only, label)) && vat_denies(label)) return false;
    const bool denied = !paid.empty() || vat_table || (cash_only && label.abs() > *cash_only);
    return kinds > 1 || (kinds == 1 && !(same(items, label) && denied));
  }
  // Of the kinds `amount` passes, those that alone do not correct a label one digit away, as the
  // label is as likely the figure read right: the payment, the items' sum, the one VAT read added
  // to an amount before VAT, and a VAT table whose rows check only within a cent on a page whose
  // payment line agrees with neither (a base misread by a digit may pass within a cent).
  int weak_kinds(const Decimal& amount) const {
    const bool loose_table =
        same(vat_table, amount) && !vat_table_exact && payment_read && !vat_is_share_of(amount.abs());
    return (paid_as(amount) ? 1 : 0) + (same(items, amount) ? 1 : 0) + (before_vat_plus_vat(amount) ? 1 : 0) +
           (loose_table ? 1 : 0);
  }
  static bool same(const std::optional<Decimal>& check, const Decimal& amount) {
    return check && check->abs() == amount.abs();
  }
  // The items, the subtotal or the rate lines' bases before VAT, plus the VAT: one check however
  // many agree, as a misread VAT would make them all agree on the same wrong amount.
  bool before_vat_plus_vat(const Decimal& amount) const {
    auto plus_vat = [&](const std::optional<Decimal>& before) {
      return before && vat && before->abs().checked_add(vat->abs()) == std::optional<Decimal>(amount.abs());
    };
    return plus_vat(items) || plus_vat(subtotal) || plus_vat(bases);
  }
  // Whether a sure VAT is not the share of `amount` at the page's one rate, to the cent.
  bool vat_denies(const Decimal& amount) const {
    return vat_sure && vat && single_rate && *single_rate != 0 &&
           !share_is(vat->abs(), amount.abs(), *single_rate, std::int64_t{100} + *single_rate);
  }
  bool vat_is_share_of(const Decimal& value) const {
    if (!vat || !single_rate || *single_rate == 0) return false;
    std::optional<Decimal> share = ratio_to_cents(value, *single_rate, std::int64_t{100} + *single_rate);
    return share && vat->abs() == *share;
  }
  // Whether a check that does not lean on the VAT read could confirm `total`: a payment, items
  // that are not the amount before VAT, the VAT table.
  // Cash handed over denies only a larger total: less than is due is never handed over.
  bool can_deny(const Decimal& total) const {
    return !paid.empty() || (cash_only && total.abs() > *cash_only) || vat_table ||
           (items_read && !(subtotal && subtotal->abs() == items_read->abs()));
  }
  // The amounts with VAT whose share at the page's one rate is its VAT: a cent or two apart, as
  // the share is rounded.
  std::vector<Decimal> amounts_with_vat() const {
    std::vector<Decimal> found;
    if (!vat || !single_rate || *single_rate == 0) return found;
    std::optional<Decimal> middle = ratio_to_cents(vat->abs(), std::int64_t{100} + *single_rate, *single_rate);
    static const Decimal kCent = *Decimal::parse("0.01");
    for (int step = -3; middle && step <= 3; ++step) {
      std::optional<Decimal> candidate = *middle;
      for (int i = 0; candidate && i < (step < 0 ? -step : step); ++i)
        candidate = step < 0 ? candidate->checked_sub(kCent) : candidate->checked_add(kCent);
      if (candidate && passed(*candidate) > 0) found.push_back(*candidate);
    }
    return found;
  }
  // Whether `amount` is the VAT table's total and a payment line, or the cash handed over, is one
  // digit away from it: the two readings confirm each other, one of them misread ("Contant 764,36"
  // beside a table's 764,56).
  bool table_near_payment(const Decimal& amount) const {
    if (!same(vat_table, amount)) return false;
    if (cash_only && one_digit_apart(*cash_only, amount.abs())) return true;
    for (const Decimal& payment : paid)
      if (one_digit_apart(payment.abs(), amount.abs())) return true;
    return false;
  }
  bool paid_as(const Decimal& amount) const {
    for (const Decimal& payment : paid)
      if (payment.abs() == amount.abs()) return true;
    return false;
  }
};

struct TotalFound {
  std::optional<Decimal> amount;
  std::optional<std::string> note;
};

constexpr std::string_view kNoAmountNote = "no amount on the page";
constexpr std::string_view kDeniedNote =
    "the amount labelled as the total agrees with none of the payment line, the sum of the items, the subtotal plus "
    "VAT or the VAT table";
constexpr std::string_view kUntiedNote =
    "the page's amounts fit more than one total about equally well, and the amount the labels and checks give is "
    "none of them";
constexpr std::string_view kUncheckedNote =
    "no amount is labelled as the total, and none agrees with a payment line, the sum of the items, the subtotal "
    "plus VAT or the VAT table";

// What the lines say of the total: the labelled amount, the amounts that may be the total and
// the checks to hold them against.
struct PageTotals {
  TotalChecks checks;
  std::optional<Decimal>
      keyword_total;            // the last keyword line (a "Totaal incl. BTW" line counts, a VAT line does not)
  std::vector<Decimal> stated;  // the amounts of the lines that may hold the total
};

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

// What a line above the totals is: an item with its name, its amount and perhaps its quantity
// and unit price; the quantity, unit price and amount of the name above it ("2 x 4,25 8,50"); the
// unit price alone under or over its item ("2 x 4,25"); a line of the head (a date, a time); or
// an amount without a name.
enum class ItemLine { named, quantity, unit_price, head, bare };

// Whether the text before a line's amount names an item: a word of three letters or more that is
// no unit of a quantity ("0,542 kg x 2,99/kg", "6 stuks a 0,45" name none).
bool names_an_item(std::string_view text) {
  for (std::size_t p = 0; p < text.size();) {
    std::size_t end = p;
    while (end < text.size() && (is_ascii_letter(text[end]) || static_cast<unsigned char>(text[end]) >= 0x80)) ++end;
    if (end - p >= 3) {
      const std::string word = ascii_lower(text.substr(p, end - p));
      if (word != "stuks" && word != "stuk" && word != "liter" && word != "ltr" && word != "per") return true;
    }
    p = end == p ? p + 1 : end;
  }
  return false;
}

ItemLine item_line(std::string_view line, const std::vector<AmountAt>& amounts) {
  if (!dates_in_line(line).empty()) return ItemLine::head;
  const std::string_view name = line.substr(0, amounts.back().start);
  if (names_an_item(name)) return ItemLine::named;
  const std::size_t x = name.find_first_of("xX");
  if (x == std::string_view::npos || name.find_first_of("0123456789") > x) return ItemLine::bare;
  return amounts.size() >= 2 ? ItemLine::quantity : ItemLine::unit_price;
}

// The sum of the items, read line by line above the totals. It proves nothing when a line there
// holds an amount that is no item's, or when an item's name is left without its amount (lost, or
// misread beyond reading: "Fietsband 28 inch 3222"): one misread figure makes it wrong.
class ItemSum {
 public:
  void read(std::string_view line) {
    const std::vector<AmountAt> amounts = amounts_in_line(line);
    if (amounts.empty()) {
      // A name whose amount follows on the next line (alone or with its quantity), else lost.
      if (!looks_like_name(line) || !dates_in_line(line).empty()) return;
      unsure_ = unsure_ || name_waiting_;
      name_waiting_ = lines_ > 0;
      return;
    }
    switch (item_line(line, amounts)) {
      case ItemLine::head: return;
      case ItemLine::named:
        unsure_ = unsure_ || name_waiting_;
        add(amounts.back().value);
        break;
      case ItemLine::quantity: add(amounts.back().value); break;
      case ItemLine::unit_price:  // of the item above; under a name without its amount, that amount is lost
        unsure_ = unsure_ || name_waiting_;
        break;
      case ItemLine::bare:
        if (name_waiting_)
          add(amounts.back().value);
        else
          unsure_ = true;
        break;
    }
    name_waiting_ = false;
  }
  // The sum when every item line was read whole: what may confirm a total.
  std::optional<Decimal> sum() const {
    if (unsure_ || name_waiting_) return std::nullopt;
    return read_sum();
  }
  // The sum of the item amounts read, sure or not: a total it differs from is not confirmed by them.
  std::optional<Decimal> read_sum() const { return lines_ >= 2 ? sum_ : std::nullopt; }

 private:
  void add(const Decimal& amount) {
    sum_ = sum_ ? sum_->checked_add(amount) : amount;
    unsure_ = unsure_ || !sum_;
    ++lines_;
  }
  std::optional<Decimal> sum_;
  int lines_ = 0;
  bool unsure_ = false;
  bool name_waiting_ = false;
};

// The amount a total's line names: its last, unless that is the VAT beside a larger amount, as the
// totals row of a VAT table puts the VAT after the amounts with VAT ("Totaal  126,91  14,88").
std::optional<Decimal> total_line_amount(std::string_view line, const std::optional<Decimal>& vat) {
  const std::vector<AmountAt> amounts = amounts_in_line(line);
  if (amounts.empty()) return std::nullopt;
  if (!vat || amounts.back().value != *vat) return amounts.back().value;
  std::optional<Decimal> larger;
  for (const AmountAt& amount : amounts)
    if (amount.value.abs() > vat->abs() && (!larger || amount.value.abs() > larger->abs())) larger = amount.value;
  return larger ? larger : amounts.back().value;
}

// A card payment with a tip pays the bill and the tip: the bill is the payment less the tip, which
// bears no VAT and is no part of the bill's total.
void without_tip(std::vector<Decimal>& card_payments, const Decimal& tip) {
  for (Decimal& payment : card_payments)
    if (std::optional<Decimal> bill = payment.abs().checked_sub(tip.abs()); bill && bill->is_positive())
      payment = *bill;
}

// What a page's payment lines say, line by line: what cards paid, the cash handed over, the change
// and a tip. "Totaal incl. fooi" is what the card paid, the bill and the tip.
class PaymentLines {
 public:
  // One line of `payment`'s kind with its amount as the caller reads the line, or none read.
  void read(PaymentKind payment, bool total_line, const std::optional<Decimal>& amount) {
    if (payment == PaymentKind::tip && !amount) tip_unread_ = true;
    if (!amount) return;
    const bool paid_with_tip = payment == PaymentKind::tip && total_line;
    if (payment == PaymentKind::card || paid_with_tip) card_.push_back(*amount);
    if (payment == PaymentKind::cash) cash_ = amount;
    if (payment == PaymentKind::change) change_ = amount;
    if (payment == PaymentKind::tip && !paid_with_tip) tip_ = amount;
  }
  bool card_read() const { return !card_.empty(); }
  // What the cards paid for the bill, the tip taken off. A card that paid the bill and a tip whose
  // amount is lost paid an amount unknown: none.
  std::vector<Decimal> card_bills() const {
    if (tip_unread_ && !tip_) return {};
    std::vector<Decimal> bills = card_;
    if (tip_) without_tip(bills, *tip_);
    return bills;
  }
  const std::optional<Decimal>& cash() const { return cash_; }
  const std::optional<Decimal>& change() const { return change_; }

 private:
  std::vector<Decimal> card_;
  std::optional<Decimal> cash_, change_, tip_;
  bool tip_unread_ = false;  // a tip line without its amount
};

// Lines before VAT and the rows of a VAT table are no candidates; the items are the amounts of
// the item lines above the first line of a total, a payment, VAT or a subtotal.
PageTotals read_page_totals(const std::vector<std::string_view>& lines, const VatFound& vat) {
  auto below_vat = [&](const Decimal& amount) { return vat.amount && amount.abs() < vat.amount->abs(); };
  PageTotals page;
  TotalChecks& checks = page.checks;
  checks.vat = vat.amount;
  checks.vat_table = vat.with_vat;
  checks.vat_table_whole = vat.with_vat_whole;
  checks.vat_table_exact = vat.with_vat_exact;
  checks.bases = vat.bases;
  PaymentLines payments;
  ItemSum items;
  bool items_ended = false;
  bool row_before = false;
  std::set<std::uint8_t> rates;
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    const std::optional<std::uint8_t> rate = table_rate_in_line(line);
    if (kind.vat && rate) rates.insert(*rate);
    const bool row_below_heading = table.is_row(kind, rate, line);
    const bool next_row = row_before && without_label(line);
    row_before = false;
    if (!kind.vat && may_be_table_row(line, row_below_heading || table.after_heading() || next_row)) {
      if (auto row = table_row(line, rate)) {
        rates.insert(row->rate);
        items_ended = true;
        row_before = true;
        continue;
      }
    }
    if (row_below_heading) {
      if (rate) rates.insert(*rate);  // a row misread beyond checking still names a rate of the page
      continue;
    }
    if (rate && items_ended) rates.insert(*rate);
    const PaymentKind payment = payment_kind(line);
    const bool total_line = (kind.total_word && !kind.vat) || kind.grand_total;
    const std::optional<Decimal> amount = total_line ? total_line_amount(line, vat.amount) : last_amount_in_line(line);
    if (kind.subtotal_side || total_line || kind.vat || payment != PaymentKind::none) items_ended = true;
    if (!items_ended) items.read(line);
    if (!amount) {
      payments.read(payment, total_line, amount);
      continue;
    }
    if (kind.subtotal_side) {
      if (!checks.subtotal && !kind.grand_total) checks.subtotal = amount;
      continue;
    }
    payments.read(payment, total_line, amount);
    // "Totaal incl. fooi": what the card paid, the bill and the tip; no label of the bill's total.
    const bool paid_with_tip = payment == PaymentKind::tip && total_line;
    if (total_line && !paid_with_tip && !below_vat(*amount)) page.keyword_total = amount;
    if (payment == PaymentKind::change || payment == PaymentKind::tip || (vat.amount && *amount == *vat.amount))
      continue;
    page.stated.push_back(*amount);
  }
  checks.payment_read = payments.card_read() || payments.cash();
  checks.denied_vat = vat.denied_vat;
  checks.denied_rate = vat.denied_rate;
  checks.paid = payments.card_bills();
  const std::optional<Decimal>& cash = payments.cash();
  const std::optional<Decimal>& change = payments.change();
  checks.vat_sure = vat.amount && vat.checked_vat && vat.checked_vat->abs() == vat.amount->abs();
  if (cash && change) {
    std::optional<Decimal> paid = cash->abs().checked_sub(change->abs());
    if (paid && paid->is_positive()) checks.paid.push_back(*paid);
  } else if (cash) {
    checks.cash_only = cash->abs();
  }
  checks.items = items.sum();
  checks.items_read = items.read_sum();
  if (rates.size() == 1) checks.single_rate = *rates.begin();
  return page;
}

// The amounts that may be the total: those the lines state, and what the checks compute (the
// line that states it may be misread or lost).
std::vector<Decimal> total_candidates(const PageTotals& page) {
  const TotalChecks& checks = page.checks;
  std::vector<Decimal> candidates = page.stated;
  for (const std::optional<Decimal>& before_vat : {checks.items, checks.subtotal, checks.bases})
    if (before_vat && checks.vat)
      if (auto with_vat = before_vat->abs().checked_add(checks.vat->abs())) candidates.push_back(*with_vat);
  for (const std::optional<Decimal>& computed : {checks.items, checks.vat_table})
    if (computed) candidates.push_back(*computed);
  candidates.insert(candidates.end(), checks.paid.begin(), checks.paid.end());
  return candidates;
}

struct Confirmed {
  Decimal amount;
  int kinds;  // of check it passes
};

// The amount the page confirms best: one stands when two kinds of check confirm it, when it was
// paid, or when a line states it and one check confirms it; more kinds, then the larger, win.
std::optional<Confirmed> best_confirmed(const PageTotals& page, const std::vector<Decimal>& candidates) {
  const TotalChecks& checks = page.checks;
  auto is_stated = [&](const Decimal& amount) {
    return std::find(page.stated.begin(), page.stated.end(), amount) != page.stated.end();
  };
  std::optional<Confirmed> best;
  for (const Decimal& candidate : candidates) {
    if ((checks.vat && candidate.abs() < checks.vat->abs()) || !candidate.abs().is_positive()) continue;
    const int kinds = checks.passed(candidate);
    // Cash handed over confirms nothing of its own line: without the change line it may be more than the total.
    const bool own_cash = checks.cash_only && *checks.cash_only == candidate.abs();
    const bool stands = kinds >= 2 || checks.paid_as(candidate) || (kinds == 1 && !own_cash && is_stated(candidate)) ||
                        checks.table_near_payment(candidate);
    if (stands && (!best || kinds > best->kinds || (kinds == best->kinds && candidate.abs() > best->amount.abs())))
      best = Confirmed{candidate, kinds};
  }
  return best;
}

// A labelled amount that no check confirms: the amount two checks confirm, or one digit away
// from it that a check confirms, was misread as it; a payment line one digit away may as well be
// the misread one, so the label stands then, unless the VAT says otherwise. A label the page
// denies is not answered.
TotalFound checked_label(const Decimal& label, const PageTotals& page, const std::vector<Decimal>& candidates,
                         const std::optional<Confirmed>& best) {
  const TotalChecks& checks = page.checks;
  if (best && best->kinds >= 2) return {best->amount, std::nullopt};
  auto near_label = [&](const Decimal& candidate) { return one_digit_apart(label.abs(), candidate.abs()); };
  for (const Decimal& candidate : checks.amounts_with_vat())
    if (near_label(candidate)) return {label.is_negative() ? -candidate.abs() : candidate.abs(), std::nullopt};
  // The payment and the items' sum alone do not correct a label: either may hold the misread figure.
  // Two amounts each one digit from the label leave it open which digit was misread.
  std::optional<Decimal> near;
  for (const Decimal& candidate : candidates) {
    if (checks.passed(candidate) <= checks.weak_kinds(candidate) || !near_label(candidate)) continue;
    if (near && near->abs() != candidate.abs()) return {std::nullopt, std::string(kDeniedNote)};
    near = candidate;
  }
  if (near) return {near, std::nullopt};
  // A payment line one digit from the label says that one of the two was misread: the label
  // stands, unless a VAT misread from the payment's share says which.
  for (const Decimal& payment : checks.paid) {
    if (!near_label(payment)) continue;
    if (!checks.vat_misread_from(payment, label)) return {label, std::nullopt};
    return {label.is_negative() ? -payment.abs() : payment.abs(), std::nullopt};
  }
  if (checks.can_deny(label)) return {std::nullopt, std::string(kDeniedNote)};
  return {label, std::nullopt};
}

// The amount due: the labelled amount unless the page proves it misread, else the amount the
// page's own checks confirm. A total is never smaller than the VAT. An amount no check confirms
// and no label names is not answered: it is as likely the cash handed over, one item or a
// misread figure as the total, and a wrong total is worse than none.
TotalFound find_total(const std::vector<std::string_view>& lines, const VatFound& vat) {
  const PageTotals page = read_page_totals(lines, vat);
  const std::vector<Decimal> candidates = total_candidates(page);
  const std::optional<Confirmed> best = best_confirmed(page, candidates);
  if (page.keyword_total) {
    if (page.checks.confirms_label(*page.keyword_total)) return {page.keyword_total, std::nullopt};
    return checked_label(*page.keyword_total, page, candidates, best);
  }
  if (best) return {best->amount, std::nullopt};
  return {std::nullopt, std::string(page.stated.empty() ? kNoAmountNote : kUncheckedNote)};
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

// The first run of letters of a lower-case line ("datum" of "  datum: 12-03"); empty without one.
std::string_view first_word_of(std::string_view lower) {
  const auto first = std::find_if(lower.begin(), lower.end(), is_ascii_letter);
  const auto end = std::find_if_not(first, lower.end(), is_ascii_letter);
  return std::string_view(first, end);
}

// Whether a line opens by saying the money went back to the customer ("Terug pin", "Retour
// contant", "Terugbetaald"). Change given on a sale says so after its word ("Contant terug",
// "Wisselgeld terug") or in one word ("Retourgeld").
bool opens_with_money_back(std::string_view line) {
  const std::string lower = label_text(line);
  const std::string_view word = first_word_of(lower);
  return word == "terug" || word == "retour" || word == "terugbetaald" || word == "refunded";
}

// Whether a card or cash line says the money went back: a refund whatever the heading and the
// total lost to recognition. Cash handed back beside cash handed over ("Contant 20,00", "Terug
// contant 3,50") is the change of a sale.
bool refund_paid(const std::vector<std::string_view>& lines) {
  bool cash_back = false, cash_handed_over = false;
  for (std::string_view line : lines) {
    const PaymentKind kind = payment_kind(line);
    if (kind != PaymentKind::card && kind != PaymentKind::cash) continue;
    const bool back = opens_with_money_back(line);
    if (back && kind == PaymentKind::card) return true;
    if (kind == PaymentKind::cash) (back ? cash_back : cash_handed_over) = true;
  }
  return cash_back && !cash_handed_over;
}

bool is_credit_note(const std::vector<std::string_view>& lines) {
  if (refund_paid(lines)) return true;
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

// Whether a VAT line states `total` with a minus ("BTW 21% over -393,47"): a refund whose heading
// and total line lost their words and signs to recognition. A till may print a payment with a
// minus to bring the balance to zero, but no sale's VAT line holds a negative amount.
bool stated_negative(const std::vector<std::string_view>& lines, const Decimal& total) {
  for (std::string_view line : lines) {
    if (!classify(line).vat) continue;
    for (const AmountAt& amount : amounts_in_line(line))
      if (amount.value.is_negative() && amount.value.abs() == total.abs()) return true;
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
  const std::string_view first_word = first_word_of(lower);
  for (std::string_view prefix : {"factuur", "invoice", "kassabon"}) {
    if (first_word.starts_with(prefix)) return true;
  }
  for (std::string_view word : {"bon", "bonnummer", "receipt", "datum", "date", "tel", "telefoon", "phone", "fax",
                                "kvk", "iban", "welkom", "welcome", "bedankt"}) {
    if (first_word == word) return true;
  }
  return false;
}

// The shop's name in a greeting that opens the receipt ("Welkom bij Bakkerij Jansen"), or the line as it is.
std::string_view without_greeting(std::string_view line) {
  const std::string lower = ascii_lower(line);
  for (std::string_view greeting : {"welkom bij ", "welkom in ", "welcome to ", "welcome at "}) {
    if (!lower.starts_with(greeting)) continue;
    std::string_view rest = trim_white_space(line.substr(greeting.size()));
    if (looks_like_name(rest)) return rest;
  }
  return line;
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

// The letters of a legal form, in capitals, as recognition may misread them in a dotted or small
// font: "¥", "Y" and "W" for "V", "8" and "D" for "B", "0" for "O"; points, commas and hyphens (a misread
// point) dropped. Empty when the form holds none of them: "BV" and "VOF" written so are forms of their own.
std::string pointed_form_letters(std::string_view form) {
  static constexpr std::string_view kYen = "\u00A5";
  static constexpr std::string_view kLowQuote = "\u201A";  // a comma's shape, as a point may be read
  std::string letters;
  bool pointed = false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form.substr(i).starts_with(kLowQuote)) {
      pointed = true;
      i += kLowQuote.size() - 1;
      continue;
    }
    if (form.substr(i).starts_with(kYen)) {
      letters += 'V';
      i += kYen.size() - 1;
      continue;
    }
    const char c = form[i];
    if (c == '.' || c == ',' || (c == '-' && !letters.empty())) {
      pointed = true;
      continue;
    }
    const char upper = ascii_upper(c);
    letters += upper == 'Y' || upper == 'W' ? 'V' : upper == '8' || upper == 'D' ? 'B' : upper == '0' ? 'O' : upper;
  }
  return pointed ? letters : std::string();
}

// Whether one letter added, lost or changed makes `letters` into "VOF": "VO" (the F lost), "VOR",
// "VVOF". A form of two letters is too short to guess that way ("CV" and "NV" are forms too).
bool one_letter_from_vof(std::string_view letters) {
  static constexpr std::string_view kVof = "VOF";
  if (letters.size() < 2 || letters.size() > 4) return false;
  std::size_t front = 0;
  while (front < letters.size() && front < kVof.size() && letters[front] == kVof[front]) ++front;
  std::size_t back = 0;
  while (back < letters.size() - front && back < kVof.size() - front &&
         letters[letters.size() - 1 - back] == kVof[kVof.size() - 1 - back])
    ++back;
  return letters.size() - front - back <= 1 && kVof.size() - front - back <= 1;
}

// Where the legal form at the end of a name starts: its last word, with the short pointed words
// before it when recognition split the form ("B. V.", "V. O. F.", "V.O .F.").
std::size_t legal_form_start(std::string_view name) {
  std::size_t start = name.find_last_of(' ');
  if (start == std::string_view::npos) return start;
  for (int words = 1; words < 3; ++words) {
    const std::size_t before = start == 0 ? std::string_view::npos : name.find_last_of(' ', start - 1);
    const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view word = name.substr(from, start - from);
    if (before == std::string_view::npos || word.size() > 3 || word.find_first_of(".,") == std::string_view::npos)
      break;
    start = before;
  }
  return start;
}

// The name with its legal form at the end written as printed ("B.V.", "V.O.F.") when recognition
// lost or misread a point or a letter of it ("BV.", "Bv.", "8.¥.", "B. V.", "V.0-F.", "VOF,", "v.O.r.", "WOE,").
std::string with_legal_form_mended(std::string_view name) {
  const std::size_t space = legal_form_start(name);
  if (space == std::string_view::npos) return std::string(name);
  std::string form(name.substr(space + 1));
  std::erase(form, ' ');
  const std::string letters = pointed_form_letters(form);
  const std::string_view printed = letters == "BV" ? "B.V." : one_letter_from_vof(letters) ? "V.O.F." : "";
  if (printed.empty()) return std::string(name);
  return std::string(name.substr(0, space + 1)).append(printed);
}

// Trade words that open many Dutch shop and firm names, in lower case.
// clang-format off
constexpr std::string_view kTradeWords[] = {
    "adviesbureau", "apotheek", "autobedrijf", "bakkerij", "bloemenhuis", "boekhandel", "bouwbedrijf", "bouwmarkt",
    "bouwmaterialen", "brasserie", "cafetaria", "dierenwinkel", "drogisterij", "drukkerij", "eetcafe",
    "fietsenwinkel", "garage", "groothandel", "hoveniersbedrijf", "ijzerwaren", "installatiebedrijf",
    "installatietechniek", "juwelier", "kaashandel", "kantoorartikelen", "kapsalon", "koffiebranderij", "lunchroom",
    "opticien", "parkeergarage", "pizzeria", "reisbureau", "restaurant", "schildersbedrijf", "schoenenwinkel",
    "schoonmaakbedrijf", "slagerij", "slijterij", "snackbar", "speelgoedwinkel", "stomerij", "supermarkt",
    "tandartspraktijk", "tankstation", "transportbedrijf", "tuincentrum", "versmarkt", "viswinkel", "wijnhandel"};
// clang-format on

// The commonest Dutch surnames, in lower case and without their particles ("van den Berg" is
// "berg"), which name many of the shops and firms behind a trade word.
// clang-format off
constexpr std::string_view kSurnames[] = {
    "bakker", "beek", "berg", "blom", "boer", "bos", "bosch", "bosman", "brink", "broek", "brouwer", "bruijn",
    "bruin", "dam", "dekker", "dijk", "dijkstra", "dongen", "doorn", "driessen", "evers", "gerritsen", "graaf",
    "groen", "groot", "haan", "heijden", "hendriks", "hermans", "heuvel", "hoekstra", "hofman", "horst", "huisman",
    "jacobs", "jansen", "janssen", "jong", "jonge", "jonker", "kok", "koning", "koster", "kramer", "kuiper",
    "kuipers", "laan", "lange", "leeuw", "leeuwen", "linden", "loon", "maas", "martens", "meer", "meijer", "meulen",
    "mol", "molenaar", "mulder", "peeters", "peters", "pol", "post", "postma", "prins", "ruiter", "sanders",
    "schipper", "scholten", "schouten", "smeets", "smit", "smits", "timmermans", "veen", "veenstra", "velde",
    "velden", "ven", "verbeek", "verhoeven", "vermeulen", "vink", "visser", "vliet", "vos", "vries", "wal", "wijk",
    "willems", "willemsen", "wit", "wolters"};
// clang-format on
// Surnames of their own that are a letter of the same shape from one of those.
constexpr std::string_view kNeighbouringSurnames[] = {"bekker", "jensen", "kremer", "mertens", "smets"};

// The word of `known` that `word` is a misreading of, when no other is as near: one letter in four
// at most read for one of the same shape ("Apatheek", "Apothaok", "Tjzerweren"), or one in five
// where letters of another shape, lost or added count twice, so that a word of ten letters or more
// may have one of those ("Parkeurgarage", "Boumaterialen"). Its last letter is the known word's:
// "Restaurants" is a word of its own. A word that reads as a known word, or as none, stays as it is.
template <std::size_t N>
std::optional<std::string_view> misread_known_word(std::string_view word, const std::string_view (&known)[N]) {
  const std::string lower = ascii_lower(word);
  std::optional<std::string_view> found;
  std::size_t nearest = std::numeric_limits<std::size_t>::max();
  bool tie = false;
  for (std::string_view known_word : known) {
    if (lower == known_word) return std::nullopt;
    if (lower.back() != known_word.back()) continue;
    const std::size_t cost = misread_cost(lower, known_word);
    const bool same_shapes =
        lower.size() == known_word.size() && shape_differences(lower, known_word, known_word.size()).has_value();
    if (cost > std::max<std::size_t>(1, word.size() / (same_shapes ? 4 : 5))) continue;
    if (cost < nearest) {
      nearest = cost;
      found = known_word;
      tie = false;
    } else if (cost == nearest) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return found;
}

// `word` in the case `read` was read in: capitals throughout when most of it was, else with the
// first letter's case.
std::string in_case_of(std::string_view read, std::string_view word) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const std::size_t capitals = static_cast<std::size_t>(std::count_if(read.begin(), read.end(), upper));
  std::string written(word);
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (capitals * 2 > read.size() || (i == 0 && upper(read[0]))) written[i] = ascii_upper(written[i]);
  }
  return written;
}

// The name with the Dutch "ij" put together where recognition split it at the gap a fixed-pitch
// font leaves around its narrow letters ("Mei jer", "Bakkeri j"): an "i" ending a word of letters
// and a "j" opening a word of lower-case letters, or standing alone.
std::string with_split_ij_joined(std::string_view name) {
  std::string joined(name);
  const auto lower_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  for (std::size_t p = 1; p + 2 < joined.size(); ++p) {
    if (joined[p] != 'i' || joined[p + 1] != ' ' || joined[p + 2] != 'j' || !is_ascii_letter(joined[p - 1])) continue;
    if (p + 3 < joined.size() && joined[p + 3] != ' ' && !lower_letter(joined[p + 3])) continue;
    joined.erase(p + 1, 1);
  }
  return joined;
}

// The name with each word misread from a trade word written as that word, in the case it was read.
std::string with_trade_words_mended(std::string_view name) {
  std::string mended(name);
  for (std::size_t p = 0; p < mended.size();) {
    std::size_t end = p;
    while (end < mended.size() && is_ascii_letter(mended[end])) ++end;
    if (end - p >= 6) {
      const std::string read = mended.substr(p, end - p);
      const std::optional<std::string_view> trade_word = misread_known_word(read, kTradeWords);
      if (trade_word) {
        mended.replace(p, end - p, in_case_of(read, *trade_word));
        end = p + trade_word->size();
      }
      // A name opens with a capital, which a dotted font may misread ("lizerwaren Willems").
      const bool known = trade_word || is_listed(ascii_lower(read), kTradeWords);
      if (p == 0 && known) mended[0] = ascii_upper(mended[0]);
    }
    p = end == p ? p + 1 : end;
  }
  return mended;
}

// Particles of Dutch surnames, "van Dijk", "van der Berg", and the other short words that stand
// before a surname in lower case.
constexpr std::string_view kMendedParticles[] = {"van", "der", "den"};
constexpr std::string_view kParticles[] = {"van", "der", "den", "de", "te", "ten", "ter", "het"};

// The particle a three-letter word of lower-case letters before a capitalised word was misread
// from in one letter ("Apotheek vaa Dijk"), when it is no particle itself and one particle alone
// is that near.
std::optional<std::string_view> misread_particle(std::string_view word) {
  if (is_listed(word, kParticles)) return std::nullopt;
  std::optional<std::string_view> found;
  for (std::string_view particle : kMendedParticles) {
    size_t apart = 0;
    for (size_t i = 0; i < word.size(); ++i) apart += word[i] != particle[i] ? 1 : 0;
    if (apart != 1) continue;
    if (found) return std::nullopt;
    found = particle;
  }
  return found;
}

// The name with each particle misread before a surname written as that particle.
std::string with_particles_mended(std::string_view name) {
  std::string mended(name);
  const auto lower_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  for (size_t p = 0; p + 4 < mended.size(); ++p) {
    const bool word_start = p == 0 || mended[p - 1] == ' ';
    if (!word_start || !std::all_of(mended.begin() + p, mended.begin() + p + 3, lower_letter)) continue;
    if (mended[p + 3] != ' ' || mended[p + 4] < 'A' || mended[p + 4] > 'Z') continue;
    if (std::optional<std::string_view> particle = misread_particle(std::string_view(mended).substr(p, 3)))
      mended.replace(p, 3, *particle);
  }
  return mended;
}

// The name with the surname after its trade word written as that surname where it was misread in
// letters of the same shape ("Bouwmaterialen Nulder", "Kantoorartikelen willens"), with a capital;
// particles between them are passed over ("Fietsenwinkel de Vrles"). Only there, and only for a
// word of four letters or more: elsewhere in a name a word near a surname is as likely a word of
// its own ("Boek" beside "Beek").
std::string with_surname_mended(std::string_view name) {
  std::string mended(name);
  auto next_word = [&](std::size_t from) {
    while (from < mended.size() && !is_ascii_letter(mended[from])) ++from;
    std::size_t end = from;
    while (end < mended.size() && is_ascii_letter(mended[end])) ++end;
    return std::pair{from, end};
  };
  auto [start, end] = next_word(0);
  const std::string first = ascii_lower(std::string_view(mended).substr(start, end - start));
  if (!is_listed(first, kTradeWords)) return mended;
  for (std::tie(start, end) = next_word(end); start < end; std::tie(start, end) = next_word(end)) {
    const std::string word = mended.substr(start, end - start);
    const std::string lower = ascii_lower(word);
    if (is_listed(lower, kParticles)) continue;
    // A short name is as often a name of its own one letter from a common one ("Bol", "Bas").
    const bool neighbour = is_listed(lower, kNeighbouringSurnames);
    const std::optional<std::string_view> surname =
        word.size() >= 4 && !neighbour ? misread_known_word(word, kSurnames) : std::nullopt;
    if (surname || is_listed(lower, kSurnames)) {
      std::string written = in_case_of(word, surname ? *surname : std::string_view(lower));
      written[0] = ascii_upper(written[0]);
      mended.replace(start, end - start, written);
    }
    break;
  }
  return mended;
}

// Marks that recognition adds at the edges of a name ("‘Tankstation de Boer", "Visser B.V. |"):
// before its first letter or digit all but the apostrophe of "'t" or "'s"; after its last letter
// or digit all but a point, a comma or a bracket, which a legal form or a name may end in.
std::string_view without_stray_marks(std::string_view name) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t at = pos;
    const std::uint32_t cp = json::next_code_point(name, pos);
    const bool letter_or_digit = (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
                                 (cp >= 0x80 && is_alphabetic(cp));
    if (letter_or_digit && begin == std::string_view::npos) begin = at;
    if (letter_or_digit || (begin != std::string_view::npos && (cp == '.' || cp == ',' || cp == ')'))) end = pos;
  }
  if (begin == std::string_view::npos) return name;
  const std::string_view rest = name.substr(begin);
  if (rest.starts_with("t ") || rest.starts_with("s ") || rest.starts_with("s-"))
    for (std::string_view apostrophe : {"'", "\u2018", "\u2019"})
      if (name.substr(0, begin).ends_with(apostrophe)) begin -= apostrophe.size();
  return name.substr(begin, end - begin);
}

// The first name-like line that is no header word, greeting, contact line, address, VAT number or date line.
std::optional<std::string> supplier_in(const std::vector<std::string_view>& lines) {
  for (std::string_view raw : lines) {
    std::string_view line = without_stray_marks(without_greeting(trim_white_space(raw)));
    if (line.empty() || !looks_like_name(line)) continue;
    if (is_header_or_contact(line) || has_postcode(line) || mostly_punctuation(line)) continue;
    if (is_vat_number_line(label_text(line), line)) continue;
    if (!dates_in_line(line).empty()) continue;
    return with_legal_form_mended(
        with_surname_mended(with_particles_mended(with_trade_words_mended(with_split_ij_joined(line)))));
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
  for (std::string_view currency : {std::string_view("\xe2\x82\xac"), std::string_view("EUR."),
                                    std::string_view("eur."), std::string_view("EUR"), std::string_view("eur")}) {
    if (pos >= currency.size() && line.substr(pos - currency.size(), currency.size()) == currency) {
      pos -= currency.size();
      skip_spaces();
      break;
    }
  }
  if (pos == 0 || line[pos - 1] != '-') return false;
  return pos == 1 || !is_word_char(line[pos - 2]);
}

// Where the two cents end when recognition put a space after the decimal comma ("1.502, 32"):
// the run ends in its separator after a digit, and exactly two digits follow the one space.
std::size_t cents_after_space(std::string_view line, std::size_t end, std::string_view run) {
  if (run.size() < 2 || (run.back() != ',' && run.back() != '.') || !is_digit(run[run.size() - 2])) return 0;
  if (end + 3 > line.size() || line[end] != ' ' || !is_digit(line[end + 1]) || !is_digit(line[end + 2])) return 0;
  if (end + 3 < line.size() && (is_digit(line[end + 3]) || line[end + 3] == ',' || line[end + 3] == '.')) return 0;
  return end + 3;
}

// Where the amount ends when recognition put a space after a thousands separator ("1. 265,70"):
// the run is one to three digits and its separator, and one space on a group of three digits
// with its two cents follows.
std::size_t thousands_after_space(std::string_view line, std::size_t end, std::string_view run) {
  if (run.size() < 2 || run.size() > 4 || (run.back() != ',' && run.back() != '.')) return 0;
  if (!std::all_of(run.begin(), run.end() - 1, is_digit)) return 0;
  if (end + 7 > line.size() || line[end] != ' ') return 0;
  const std::string_view group = line.substr(end + 1, 6);
  const bool shaped = is_digit(group[0]) && is_digit(group[1]) && is_digit(group[2]) &&
                      (group[3] == ',' || group[3] == '.') && is_digit(group[4]) && is_digit(group[5]);
  if (!shaped) return 0;
  if (end + 7 < line.size() && (is_digit(line[end + 7]) || line[end + 7] == ',' || line[end + 7] == '.')) return 0;
  return end + 7;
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
    std::string spaced;
    std::string_view run = line.substr(pos, end - pos);
    pos = end;
    if (std::size_t cents = cents_after_space(line, end, run)) {
      spaced = std::string(run).append(line.substr(end + 1, 2));
      run = spaced;
      pos = cents;
    } else if (std::size_t grouped = thousands_after_space(line, end, run)) {
      spaced = std::string(run).append(line.substr(end + 1, grouped - end - 1));
      run = spaced;
      pos = grouped;
    }
    // The minus a till prints after the amount follows the cents read apart ("1.282. 72-").
    if (!spaced.empty() && pos < line.size() && line[pos] == '-') {
      spaced.push_back('-');
      run = spaced;
      ++pos;
    }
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

namespace {

// The page's arithmetic as a whole: every reading of an amount that the total fixes (the labels,
// the payment, the VAT table's columns, the VAT total) is held against each total that the VAT
// rows allow, and the one that explains them all but a misread digit here and there, clearly
// better than any other, is the total. A dotted font misreads some figure on nearly every line,
// but rarely the same figure of one amount on every line, and a row whose VAT is its base's share
// is seldom a misread.

// What a row of a VAT table or a rate line reads; any of its amounts may be misread or lost.
struct RowReading {
  std::optional<std::uint8_t> rate;
  std::optional<Decimal> base;  // before VAT
  std::optional<Decimal> vat;
  std::optional<Decimal> with_vat;  // the row's amount with VAT
  std::optional<Decimal> over;      // "BTW 21% over 93,20 16,18": before VAT or with it, as the till has it
  bool two_amounts = false;         // `over` and `vat` as read, either of them the VAT
  bool column_lost = false;         // a table row read with two amounts, one column lost
};

// The readings of a page that its total fixes.
struct TotalReadings {
  std::vector<Decimal> labels;
  std::vector<Decimal> card;         // what a card paid for the bill, its tip taken off
  std::optional<Decimal> cash;       // handed over
  std::optional<Decimal> change;     // handed back
  std::optional<Decimal> vat_total;  // the VAT of all rates
  std::vector<RowReading> rows;
  bool negative = false;  // a total line, a row or the VAT total read with a minus
  bool row_lost = false;  // a line naming a rate whose amounts are too few for a row
};

// What a misread costs the readings, in halves of a digit: a zero read as another figure, the
// commonest misread of a dotted font (`zero_misread_as`), costs half what any other digit does.
constexpr int kLikelyMisread = 1;
constexpr int kMisreadDigit = 2;
constexpr int kNoReading = 3 * kMisreadDigit;

// How far a reading is from what it should read: nothing when the same; for each digit misread
// its cost; a digit's cost when the first figure was lost ("8,47" for "88,47"); at most the
// cost of three digits, a reading of something else.
int reading_cost(const Decimal& read, const Decimal& amount) {
  if (read.abs() == amount.abs()) return 0;
  const std::string printed = amount.abs().to_string();
  const std::string seen = read.abs().to_string();
  if (first_figures_lost(read, amount) && seen.size() + 1 == printed.size()) return kMisreadDigit;
  if (seen.size() != printed.size()) return kNoReading;
  int cost = 0;
  for (std::size_t i = 0; i < printed.size(); ++i)
    if (printed[i] != seen[i]) cost += printed[i] == '0' && zero_misread_as(seen[i]) ? kLikelyMisread : kMisreadDigit;
  return std::min(cost, kNoReading);
}

// `amount` with one of its digits read as another; a leading zero is no amount's reading.
std::vector<Decimal> one_digit_variants(const Decimal& amount) {
  const std::string text = amount.abs().to_string();
  std::vector<Decimal> variants;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i])) continue;
    for (char digit = '0'; digit <= '9'; ++digit) {
      if (digit == text[i] || (i == 0 && digit == '0' && text.size() > 1 && text[1] != '.')) continue;
      std::string variant = text;
      variant[i] = digit;
      if (auto value = Decimal::parse(variant)) variants.push_back(*value);
    }
  }
  return variants;
}

// A row of two amounts: the VAT and the amount it is the share of, in the till's order, which is
// not known ("BTW 21% 21,00 121,00", "BTW 21% over 100,00 21,00").
void set_two_amounts(RowReading& row, const Decimal& first, const Decimal& second) {
  row.over = first;
  row.vat = second;
  row.two_amounts = true;
}

void add_row(TotalReadings& readings, const RowReading& row) {
  for (const std::optional<Decimal>& amount : {row.base, row.vat, row.with_vat, row.over})
    readings.negative = readings.negative || (amount && amount->is_negative());
  readings.rows.push_back(row);
}

TotalReadings read_total_readings(const std::vector<std::string_view>& lines) {
  TotalReadings readings;
  PaymentLines payments;
  bool row_before = false;
  bool totals_begun = false;
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    const std::optional<std::uint8_t> rate = table_rate_in_line(line);
    const bool in_table = table.is_row(kind, rate, line);
    const bool next_row = row_before && without_label(line);
    row_before = false;
    const std::vector<AmountAt> amounts = amounts_in_line(line);
    const PaymentKind payment = payment_kind(line);
    // A line that names a rate is a row only among the totals, which the first total, VAT or payment
    // line with an amount opens: above them it is an item ("3% 2,19 6,57" misread for "3 x 2,19 6,57",
    // "1 x Melk a 120,35 (21%) 120,35"). An invoice's "Te betalen voor 11-08-2026" opens nothing.
    totals_begun = totals_begun || (!amounts.empty() && (kind.vat || kind.total_word || payment == PaymentKind::card ||
                                                         payment == PaymentKind::cash));
    const bool names_rate = rate && totals_begun && line.find('%') != std::string_view::npos;
    if (!kind.vat && !kind.total_word && payment == PaymentKind::none && amounts.size() >= 2 &&
        (in_table || table.after_heading() || next_row || names_rate)) {
      RowReading row{rate};
      const std::size_t n = amounts.size();
      if (n >= 3) {
        row.base = amounts[n - 3].value;
        row.vat = amounts[n - 2].value;
        row.with_vat = amounts[n - 1].value;
      } else {
        row.over = amounts[0].value;  // a table's columns keep their order, whichever was lost
        row.vat = amounts[1].value;
        row.column_lost = true;
      }
      add_row(readings, row);
      row_before = true;
      continue;
    }
    if (!kind.vat && names_rate && !amounts.empty()) readings.row_lost = true;
    if (amounts.empty()) {
      payments.read(payment, false, std::nullopt);
      continue;
    }
    if (kind.vat && !kind.grand_total) {
      if (kind.subtotal_side) continue;
      // A rate line whose rate was lost ("BTW Jk over 436,80 36,07") is a row at a rate of the table.
      if (kind.vat_total || (!rate && amounts.size() < 2)) {
        readings.vat_total = amounts.back().value;
        readings.negative = readings.negative || readings.vat_total->is_negative();
      } else {
        RowReading row{rate};
        row.vat = amounts.back().value;
        if (amounts.size() >= 2) set_two_amounts(row, amounts[amounts.size() - 2].value, amounts.back().value);
        add_row(readings, row);
      }
      continue;
    }
    if (kind.subtotal_side) continue;
    const bool total_line = kind.total_word || kind.grand_total;
    payments.read(payment, total_line, amounts.back().value);
    if (payment == PaymentKind::none && total_line) {
      const AmountAt& largest =
          *std::max_element(amounts.begin(), amounts.end(),
                            [](const AmountAt& a, const AmountAt& b) { return a.value.abs() < b.value.abs(); });
      readings.labels.push_back(largest.value);
      readings.negative = readings.negative || largest.value.is_negative();
    }
  }
  readings.card = payments.card_bills();
  readings.cash = payments.cash();
  readings.change = payments.change();
  return readings;
}

// How many of a row's best candidates are weighed against the page: enough for the readings of
// a row misread in two places, few enough for three rows' sums.
constexpr std::size_t kRowCandidates = 6;
// Candidates as good as the last of the best few are kept too, up to this many.
constexpr std::size_t kMostRowCandidates = 40;
// Beyond this many sums of one candidate per row, each row keeps only its best few.
constexpr std::size_t kMostRowSums = 4096;
// A page with more total and card lines than a receipt prints is no receipt to weigh.
constexpr std::size_t kMostTotalLines = 8;

// One way a row may have been: its amount with VAT and its VAT at its rate.
struct RowCandidate {
  Decimal with_vat;
  Decimal vat;
  int cost;  // what the row's readings misread for it
};

// The VATs of an amount with VAT at `rate`: its share, and a cent beside it where the till
// computes the VAT of the amount before VAT.
std::vector<Decimal> vats_of(const Decimal& with_vat, std::uint8_t rate) {
  std::vector<Decimal> vats;
  if (rate == 0) return {Decimal()};
  std::optional<Decimal> share = ratio_to_cents(with_vat, rate, std::int64_t{100} + rate);
  if (!share) return vats;
  vats.push_back(*share);
  static const Decimal kCent = *Decimal::parse("0.01");
  for (std::optional<Decimal> beside : {share->checked_sub(kCent), share->checked_add(kCent)}) {
    std::optional<Decimal> base = beside ? with_vat.checked_sub(*beside) : std::nullopt;
    if (base && beside->is_positive() && ratio_to_cents(*base, rate, 100) == beside) vats.push_back(*beside);
  }
  return vats;
}

// A rate a row may be at, and what reading the row's rate so costs.
struct RowRate {
  std::uint8_t rate;
  int cost;
};

// The rates a row may be at: the one it names, else each of the table's; a rate that the table
// has not ("22%" for 21 %) is tried also as each of the table's, misread.
std::vector<RowRate> rates_of(const RowReading& row) {
  std::vector<RowRate> rates;
  if (row.rate) rates.push_back({*row.rate, 0});
  const bool table_rate = row.rate && is_table_rate(*row.rate);
  if (!table_rate)
    for (std::uint8_t rate : kTableRates) rates.push_back({rate, row.rate ? kMisreadDigit : 0});
  return rates;
}

// A row that cannot be the one weighed: its VAT is more than its amount with VAT.
constexpr int kNoSuchRow = 100;

// What `row`'s readings misread if it is the row of `with_vat` and `vat`.
int row_cost(const RowReading& row, const Decimal& with_vat, const Decimal& vat) {
  if (row.two_amounts || row.column_lost) {
    const RowReading as_read{row.rate, std::nullopt, row.vat, std::nullopt, row.over};
    int cost = row_cost(as_read, with_vat, vat);
    if (row.two_amounts) {
      const RowReading swapped{row.rate, std::nullopt, row.over, std::nullopt, row.vat};
      cost = std::min(cost, row_cost(swapped, with_vat, vat));
    }
    if (row.column_lost) {
      // The VAT lost between the amounts before and with VAT, or the amount before VAT lost before
      // them: only where both amounts are readings of those columns, not of something else.
      const RowReading first_as_base{row.rate, row.over, std::nullopt, std::nullopt, std::nullopt};
      const RowReading first_as_vat{row.rate, std::nullopt, row.over, std::nullopt, std::nullopt};
      const RowReading second_as_with_vat{row.rate, std::nullopt, std::nullopt, row.vat, std::nullopt};
      const int second = row_cost(second_as_with_vat, with_vat, vat);
      for (const RowReading& first : {first_as_base, first_as_vat}) {
        const int first_cost = row_cost(first, with_vat, vat);
        if (first_cost < kNoReading && second < kNoReading) cost = std::min(cost, first_cost + second);
      }
    }
    return cost;
  }
  const std::optional<Decimal> base = with_vat.checked_sub(vat);
  if (!base || base->is_negative()) return kNoSuchRow;
  int cost = 0;
  if (row.with_vat) cost += reading_cost(*row.with_vat, with_vat);
  if (row.base) cost += reading_cost(*row.base, *base);
  if (row.vat) cost += reading_cost(*row.vat, vat);
  if (row.over) cost += std::min(reading_cost(*row.over, *base), reading_cost(*row.over, with_vat));
  return cost;
}

// The amounts with VAT a row's readings allow, each with a misread digit or none, best first.
std::vector<RowCandidate> row_candidates(const RowReading& row, std::uint8_t rate, const std::vector<Decimal>& totals) {
  std::vector<Decimal> seeds = totals;
  auto with_vat_of = [&](const std::optional<Decimal>& base, const std::optional<Decimal>& vat) {
    if (!base) return;
    seeds.push_back(base->abs());
    if (vat)
      if (auto sum = base->abs().checked_add(vat->abs())) seeds.push_back(*sum);
    if (auto share = ratio_to_cents(base->abs(), rate, 100))
      if (auto sum = base->abs().checked_add(*share)) seeds.push_back(*sum);
  };
  with_vat_of(row.base, row.vat);
  with_vat_of(row.over, row.vat);
  if (row.two_amounts || row.column_lost) with_vat_of(row.vat, row.over);
  if (row.with_vat) seeds.push_back(row.with_vat->abs());
  auto whole_of = [&](const std::optional<Decimal>& vat) {
    if (vat && rate != 0)
      if (auto whole = ratio_to_cents(vat->abs(), std::int64_t{100} + rate, rate)) seeds.push_back(*whole);
  };
  whole_of(row.vat);
  if (row.column_lost) whole_of(row.over);
  std::vector<Decimal> tried = seeds;
  for (const Decimal& seed : seeds)
    for (const Decimal& variant : one_digit_variants(seed)) tried.push_back(variant);
  std::sort(tried.begin(), tried.end());
  tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
  std::vector<RowCandidate> candidates;
  for (const Decimal& with_vat : tried) {
    if (!with_vat.is_positive()) continue;
    for (const Decimal& vat : vats_of(with_vat, rate)) {
      const int cost = row_cost(row, with_vat, vat);
      if (cost < kNoSuchRow) candidates.push_back({with_vat, vat, cost});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const RowCandidate& a, const RowCandidate& b) {
    return std::tie(a.cost, a.with_vat, a.vat) < std::tie(b.cost, b.with_vat, b.vat);
  });
  // The best few, and those as good as the last of them: a cut among equals would choose blindly.
  std::size_t kept = std::min(candidates.size(), kRowCandidates);
  while (kept > 0 && kept < candidates.size() && candidates[kept].cost == candidates[kept - 1].cost &&
         kept < kMostRowCandidates)
    ++kept;
  candidates.resize(kept);
  return candidates;
}

// A total and VAT the readings allow, and what the readings misread for it.
struct Weighed {
  Decimal total;
  Decimal vat;
  int cost;
};

// What the page's arithmetic says of the total: the one that explains the readings clearly
// best, else the totals that explain them about equally well; and the VAT, where all of those
// that do about as well give the same (the rows' rates are not known).
struct Arithmetic {
  std::optional<Decimal> total;
  std::optional<Decimal> vat;
  std::vector<Decimal> tied;
};

// What the total lines, the payment and the VAT total misread if the page is of `total` and `vat`.
int page_cost(const TotalReadings& readings, const Decimal& total, const Decimal& vat) {
  int cost = 0;
  for (const Decimal& label : readings.labels) cost += reading_cost(label, total);
  for (const Decimal& paid : readings.card) cost += reading_cost(paid, total);
  if (readings.cash && readings.change) {
    if (auto handed = total.checked_add(readings.change->abs())) cost += reading_cost(*readings.cash, *handed);
  } else if (readings.cash) {
    // Cash handed over without change may be more than the total, never less.
    const bool other_amount = figures_apart(readings.cash->abs(), total).value_or(2) >= 2;  // or length
    cost += other_amount && readings.cash->abs() > total ? 0 : reading_cost(*readings.cash, total);
  }
  if (readings.vat_total) cost += reading_cost(*readings.vat_total, vat);
  return cost;
}

// The rows' amounts before VAT as read, each row's base or the amount it is "over", plus the VAT total.
std::optional<Decimal> bases_plus_vat_total(const TotalReadings& readings) {
  if (!readings.vat_total) return std::nullopt;
  std::optional<Decimal> sum = readings.vat_total->abs();
  for (const RowReading& row : readings.rows) {
    const std::optional<Decimal>& base = row.base ? row.base : row.over;
    if (!base || !sum) return std::nullopt;
    sum = sum->checked_add(base->abs());
  }
  return sum;
}

// Each row's candidates at the rates it may be at, the best few of all of them where their sums
// would be too many to weigh; nothing when a row allows none.
std::optional<std::vector<std::vector<RowCandidate>>> candidates_per_row(const TotalReadings& readings,
                                                                         const std::vector<Decimal>& totals) {
  std::vector<std::vector<RowCandidate>> per_row;
  std::size_t sums = 1;
  for (const RowReading& row : readings.rows) {
    std::vector<RowCandidate> candidates;
    for (const RowRate& at : rates_of(row))
      for (RowCandidate candidate : row_candidates(row, at.rate, totals)) {
        candidate.cost += at.cost;
        candidates.push_back(candidate);
      }
    if (candidates.empty()) return std::nullopt;
    sums *= candidates.size();
    per_row.push_back(std::move(candidates));
  }
  if (sums > kMostRowSums)
    for (std::vector<RowCandidate>& candidates : per_row)
      if (candidates.size() > kRowCandidates) candidates.resize(kRowCandidates);
  return per_row;
}

// Every sum of one candidate per row weighed against the page, and, with several rows, every sum in
// which one row is what a total line reads less the others: a row misread in more places than its
// best candidates allow. Best first.
std::vector<Weighed> weighed_sums(const TotalReadings& readings, const std::vector<std::vector<RowCandidate>>& per_row,
                                  const std::vector<Decimal>& read_totals) {
  std::vector<Weighed> found;
  auto weigh = [&](const std::vector<RowCandidate>& chosen) {
    Decimal total, vat;
    int cost = 0;
    for (const RowCandidate& candidate : chosen) {
      std::optional<Decimal> with_vat = total.checked_add(candidate.with_vat), vats = vat.checked_add(candidate.vat);
      if (!with_vat || !vats) return;
      total = *with_vat, vat = *vats;
      cost += candidate.cost;
    }
    found.push_back({total, vat, cost + page_cost(readings, total, vat)});
  };
  std::vector<std::size_t> pick(per_row.size(), 0);
  std::vector<RowCandidate> chosen(per_row.size(), per_row[0][0]);
  while (true) {
    for (std::size_t r = 0; r < per_row.size(); ++r) chosen[r] = per_row[r][pick[r]];
    weigh(chosen);
    for (std::size_t free = 0; per_row.size() > 1 && free < per_row.size(); ++free) {
      for (const Decimal& stated : read_totals) {
        std::optional<Decimal> rest = stated;
        for (std::size_t r = 0; r < per_row.size() && rest; ++r)
          if (r != free) rest = rest->checked_sub(chosen[r].with_vat);
        if (!rest || !rest->is_positive()) continue;
        std::vector<RowCandidate> completed = chosen;
        for (const RowRate& at : rates_of(readings.rows[free]))
          for (const Decimal& vat : vats_of(*rest, at.rate)) {
            completed[free] = {*rest, vat, row_cost(readings.rows[free], *rest, vat) + at.cost};
            weigh(completed);
          }
      }
    }
    std::size_t r = 0;
    while (r < pick.size() && ++pick[r] == per_row[r].size()) pick[r++] = 0;
    if (r == pick.size()) break;
  }
  std::sort(found.begin(), found.end(), [](const Weighed& a, const Weighed& b) {
    return std::tie(a.cost, a.total, a.vat) < std::tie(b.cost, b.total, b.vat);
  });
  return found;
}

// What the weighed sums say: the best total, unless another costs at most one misread digit more,
// and the VAT they all give; nothing when the totals left open all fall short of the VAT total the
// page reads, a row being lost.
std::optional<Arithmetic> settled(const std::vector<Weighed>& found, const TotalReadings& readings,
                                  const std::vector<Decimal>& read_totals) {
  if (found.empty()) return std::nullopt;
  const Weighed& best = found.front();
  Arithmetic answer{best.total, best.vat, {}};
  bool vat_total_explained = !readings.vat_total;
  for (const Weighed& other : found) {
    if (other.cost > best.cost + kMisreadDigit) break;
    if (other.total != best.total) answer.total.reset();
    if (other.vat != best.vat) answer.vat.reset();
    if (std::find(answer.tied.begin(), answer.tied.end(), other.total) == answer.tied.end())
      answer.tied.push_back(other.total);
    // A lost row adds its VAT to the total VAT; a VAT total less than the rows' is misread.
    vat_total_explained = vat_total_explained || reading_cost(*readings.vat_total, other.vat) <= kMisreadDigit ||
                          readings.vat_total->abs() < other.vat;
  }
  if (!answer.total && !vat_total_explained) return std::nullopt;
  // Of totals about equally good, the best is the total when a total line reads it as it stands.
  if (!answer.total && std::find(read_totals.begin(), read_totals.end(), best.total) != read_totals.end())
    answer.total = best.total;
  // A total line that reads the rows' bases plus the VAT total agrees with the page in its own way,
  // one the rows' rates do not weigh ("BTW 21% over 72,62 15,25", "Totaal BTW 16,75", "Totaal 89,37"):
  // it stands beside the best.
  if (std::optional<Decimal> stated = bases_plus_vat_total(readings))
    if (*stated != best.total && std::find(read_totals.begin(), read_totals.end(), *stated) != read_totals.end()) {
      answer.total.reset();
      if (answer.vat != readings.vat_total->abs()) answer.vat.reset();
      answer.tied.push_back(*stated);
    }
  if (readings.negative) {
    if (answer.total) answer.total = -*answer.total;
    if (answer.vat) answer.vat = -*answer.vat;
  }
  return answer;
}

// The total and VAT that the page's readings explain best, or the totals they leave open; nothing
// when a row's amounts were lost or the rows are too few to say.
std::optional<Arithmetic> total_by_arithmetic(const std::vector<std::string_view>& lines) {
  const TotalReadings readings = read_total_readings(lines);
  if (readings.rows.empty() || readings.rows.size() > 3 || readings.row_lost) return std::nullopt;
  // A VAT alone fixes its amount with VAT only to a few cents: which of them is not the row's to say.
  for (const RowReading& row : readings.rows)
    if (!row.base && !row.with_vat && !row.over) return std::nullopt;
  // Amounts the total lines read: a single row's amount with VAT, or the rows' together.
  std::vector<Decimal> read_totals;
  for (const Decimal& label : readings.labels) read_totals.push_back(label.abs());
  for (const Decimal& paid : readings.card) read_totals.push_back(paid.abs());
  if (read_totals.size() > kMostTotalLines) return std::nullopt;
  const std::vector<Decimal> totals = readings.rows.size() == 1 ? read_totals : std::vector<Decimal>{};
  const auto per_row = candidates_per_row(readings, totals);
  if (!per_row) return std::nullopt;
  return settled(weighed_sums(readings, *per_row, read_totals), readings, read_totals);
}

}  // namespace

ParsedReceipt parse_receipt_text(std::string_view text) {
  ParsedReceipt receipt;
  receipt.raw_text = std::string(text);
  const std::vector<std::string_view> lines = split_lines(text);
  receipt.date = document_date(lines);
  const VatFound vat = find_vat(lines);
  receipt.vat_rate = vat.rate;
  receipt.vat_amount = vat.amount;
  receipt.vat_note = vat.note;
  const bool credit_note = is_credit_note(lines);
  // The page's arithmetic, where it settles the total, outweighs the labels and checks one by one;
  // where it leaves a few totals open, they may choose among them, and only among them.
  const std::optional<Arithmetic> arithmetic = total_by_arithmetic(lines);
  TotalFound total =
      arithmetic && arithmetic->total ? TotalFound{arithmetic->total, std::nullopt} : find_total(lines, vat);
  if (arithmetic && !arithmetic->total && total.amount &&
      std::find(arithmetic->tied.begin(), arithmetic->tied.end(), total.amount->abs()) == arithmetic->tied.end())
    total = {std::nullopt, std::string(kUntiedNote)};
  receipt.total = total.amount;
  receipt.total_note = std::move(total.note);
  const bool vat_settled = arithmetic && arithmetic->vat;
  receipt.vat_amount = vat_settled ? arithmetic->vat : vat_of_total(vat, receipt.total);
  if (vat_settled) receipt.vat_note.reset();
  // A credit note keeps its amounts negative, also where they are printed without a minus. A sale's
  // VAT is never negative: a VAT read with its minus makes a refund of a total that lost its own.
  const bool vat_refunded = receipt.vat_amount && receipt.vat_amount->is_negative();
  if (credit_note || vat_refunded ||
      (receipt.total && (receipt.total->is_negative() || stated_negative(lines, *receipt.total)))) {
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
  json::optional_member(writer, "total_note", receipt.total_note);
  json::optional_member(writer, "vat_note", receipt.vat_note);
  writer.key("raw_text");
  writer.string(receipt.raw_text);
}

}  // namespace mendavor::ocr_client
