// Receipt field rules: passes over the lines for the date (receipt_dates), VAT, total and supplier.
#include "receipt.h"

#include "json_writer.h"
#include "receipt_dates.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace pirvo {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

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
    if (c >= '0' && c <= '9')
      ++digits;
    else if (u_isUAlphabetic(c))
      ++letters;
  }
  return letters >= 3 && letters >= digits;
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
  size_t pos = 0;
  while (pos < lower.size()) {
    if (!is_word_char(lower[pos])) {
      out.push_back(lower[pos++]);
      continue;
    }
    size_t end = pos;
    while (end < lower.size() && is_word_char(lower[end])) ++end;
    std::string_view word = std::string_view(lower).substr(pos, end - pos);
    for (const auto& [misread, label] : kMisreadings)
      if (word == misread) word = label;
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
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Whether the word before `end` (past blanks, colons and a currency sign or "EUR") makes the
// amount there the base a rate is taken of: "over € 100,00", "van 100,00", "of 100.00".
bool is_base_amount(std::string_view line, size_t end) {
  for (int words = 0; words < 2; ++words) {
    while (end > 0 && !is_ascii_letter(line[end - 1]) && !is_digit(line[end - 1])) --end;
    size_t start = end;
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

// Whether `vat` is the rate's share of `amount`, taken as the amount before VAT or with it, to
// the cent (a receipt that adds up VAT per item may differ by one).
// A credit note's VAT is the same share of its negative amount: the two carry one sign.
bool is_share_of(const Decimal& vat, const Decimal& amount, uint8_t rate) {
  static const Decimal kCent = *Decimal::parse("0.01");
  if (vat.is_negative() != amount.is_negative()) return false;
  for (uint16_t denominator : {uint16_t{100}, static_cast<uint16_t>(100 + rate)}) {
    std::optional<Decimal> share = amount.abs().times_ratio_to_cents(rate, denominator);
    std::optional<Decimal> difference = share ? vat.abs().minus(*share) : std::nullopt;
    if (share && share->is_positive() && difference && difference->abs() <= kCent) return true;
  }
  return false;
}

// The rate's share of an amount, to the cent, with the amount's sign.
std::optional<Decimal> signed_share(const Decimal& amount, uint8_t rate, uint16_t denominator) {
  std::optional<Decimal> share = amount.abs().times_ratio_to_cents(rate, denominator);
  if (!share || !share->is_positive()) return std::nullopt;
  return amount.is_negative() ? share->negated() : *share;
}

// The VAT and its base among the amounts of a rate's line, when one amount is the rate's share
// of another: a VAT table's row ("21% 100,00 21,00 121,00") names them in any column order.
std::optional<VatLineAmounts> consistent_pair(const std::vector<AmountAt>& amounts, uint8_t rate) {
  for (const AmountAt& vat : amounts)
    for (const AmountAt& base : amounts)
      if (&vat != &base && is_share_of(vat.value, base.value, rate)) return VatLineAmounts{vat.value, base.value};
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
std::optional<Decimal> share_misread_as(const Decimal& vat, const Decimal& base, uint8_t rate) {
  for (uint16_t denominator : {uint16_t{100}, static_cast<uint16_t>(100 + rate)}) {
    std::optional<Decimal> share = signed_share(base, rate, denominator);
    if (share && one_digit_apart(vat, *share)) return share;
  }
  return std::nullopt;
}

// "21% over 100,00 21,00" gives the VAT 21,00 and the base 100,00.
VatLineAmounts vat_line_amounts(std::string_view line, std::optional<uint8_t> rate) {
  if (rate)
    if (auto pair = consistent_pair(amounts_in_line(line), *rate)) return *pair;
  VatLineAmounts found;
  for (const AmountAt& amount : amounts_in_line(line)) {
    if (is_base_amount(line, amount.start))
      found.base = amount.value;
    else
      found.vat = amount.value;
  }
  if (rate && found.vat && found.base)
    if (auto share = share_misread_as(*found.vat, *found.base, *rate)) found.vat = share;
  return found;
}

// Every amount the document states, for confirming a computed VAT amount.
class StatedAmounts {
 public:
  explicit StatedAmounts(const std::vector<std::string_view>& lines) : lines_(lines) {}
  bool contains(const Decimal& amount) {
    if (!read_) {
      for (std::string_view line : lines_)
        for (const AmountAt& stated : amounts_in_line(line)) amounts_.insert(stated.value);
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
std::optional<Decimal> stated_vat_of_base(const Decimal& base, uint8_t rate, StatedAmounts& stated) {
  for (uint16_t denominator : {uint16_t{100}, static_cast<uint16_t>(100 + rate)}) {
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
  bool is_row(const LineKind& kind, std::optional<uint8_t> rate, std::string_view line) {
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
  std::optional<uint8_t> rate;
  std::optional<Decimal> amount;
};

std::optional<Decimal> sum_of(const std::map<uint8_t, Decimal>& per_rate) {
  Decimal sum;
  for (const auto& [rate, amount] : per_rate) {
    std::optional<Decimal> next = sum.plus(amount);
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
  std::map<uint8_t, Decimal> per_rate;
  StatedAmounts stated(lines);
  bool rates_checked = true;  // every rate line's VAT is the rate's share of its base
  VatTable table;
  for (std::string_view line : lines) {
    const LineKind kind = classify(line);
    const std::optional<uint8_t> rate = rate_in_line(line);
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
    if (kind.vat_total)
      stated_total = amounts.vat;
    else if (rate) {
      per_rate.insert_or_assign(*rate, *amounts.vat);
      rates_checked = rates_checked && amounts.base && is_share_of(*amounts.vat, *amounts.base, *rate);
    } else
      without_rate = amounts.vat;
  }
  // A stated VAT total one digit away from the sum of rate lines that each check against their
  // base is that sum misread ("Totaal BTW 45,25" below "BTW 21% over 72,62 15,25").
  const std::optional<Decimal> rate_sum = per_rate.empty() ? std::nullopt : sum_of(per_rate);
  const bool misread = stated_total && rate_sum && rates_checked && one_digit_apart(*stated_total, *rate_sum);
  if (stated_total && !misread)
    found.amount = stated_total;
  else if (!per_rate.empty())
    found.amount = sum_of(per_rate);
  else
    found.amount = without_rate;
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
  size_t words = 0;
  bool matches = false;
  for (size_t p = 0; p < lower.size();) {
    if (!is_ascii_letter(lower[p])) {
      ++p;
      continue;
    }
    size_t end = p;
    while (end < lower.size() && is_ascii_letter(lower[end])) ++end;
    ++words;
    matches = lower.substr(p, end - p) == word;
    p = end;
  }
  return words == 1 && matches;
}

bool is_credit_note(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    const std::string lower = label_text(line);
    for (std::string_view word : kCreditNoteWords)
      if (contains(lower, word)) return true;
    for (std::string_view word : kCreditNoteHeadings)
      if (heading_is(lower, word)) return true;
  }
  return false;
}

std::optional<Decimal> as_refund(const std::optional<Decimal>& amount) {
  if (amount && amount->is_positive()) return amount->negated();
  return amount;
}

// Header words and contact lines that open a receipt without being its supplier's name.
bool is_header_or_contact(std::string_view trimmed) {
  const std::string lower = ascii_lower(trimmed);
  for (std::string_view mark : {"www.", "http", "@", "e-mail", "email"})
    if (contains(lower, mark)) return true;
  size_t start = 0;
  while (start < lower.size() && !is_ascii_letter(lower[start])) ++start;
  size_t end = start;
  while (end < lower.size() && is_ascii_letter(lower[end])) ++end;
  const std::string_view first_word = std::string_view(lower).substr(start, end - start);
  for (std::string_view prefix : {"factuur", "invoice", "kassabon"})
    if (first_word.starts_with(prefix)) return true;
  for (std::string_view word : {"bon", "bonnummer", "receipt", "datum", "date", "tel", "telefoon", "phone", "fax"})
    if (first_word == word) return true;
  return false;
}

// A Dutch postcode, four digits and two capitals ("1234 AB", "1234AB"): an address line.
bool has_postcode(std::string_view line) {
  for (size_t p = 0; p + 6 <= line.size(); ++p) {
    if ((p > 0 && is_digit(line[p - 1])) || line[p] < '1' || line[p] > '9') continue;
    if (!is_digit(line[p + 1]) || !is_digit(line[p + 2]) || !is_digit(line[p + 3])) continue;
    size_t q = p + 4;
    if (line[q] == ' ') ++q;
    auto capital = [&](size_t i) { return i < line.size() && line[i] >= 'A' && line[i] <= 'Z'; };
    if (capital(q) && capital(q + 1) && !(q + 2 < line.size() && is_ascii_letter(line[q + 2]))) return true;
  }
  return false;
}

bool mostly_punctuation(std::string_view line) {
  size_t letters = 0, marks = 0;
  for (char c : line) {
    if (is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80)
      ++letters;
    else if (c != ' ' && c != '\t' && !is_digit(c))
      ++marks;
  }
  return marks > letters;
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
std::optional<std::string> find_supplier(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    std::string_view trimmed = trim_unicode(line);
    if (trimmed.empty() || !looks_like_name(trimmed)) continue;
    if (is_header_or_contact(trimmed) || has_postcode(trimmed) || mostly_punctuation(trimmed)) continue;
    if (!dates_in_line(trimmed).empty()) continue;
    return with_legal_form_mended(trimmed);
  }
  return std::nullopt;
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

namespace {

// Whether a minus stands before the amount at `start`, apart from it: "- 12,50", "-€ 12,50",
// "- EUR 12,50", "€ - 12,50". A minus right after a letter or digit is a hyphen ("A-12,50").
bool minus_before(std::string_view line, size_t start) {
  size_t p = start;
  auto skip_spaces = [&] {
    while (p > 0 && line[p - 1] == ' ') --p;
  };
  skip_spaces();
  for (std::string_view currency :
       {std::string_view("\xe2\x82\xac"), std::string_view("EUR"), std::string_view("eur")}) {
    if (p >= currency.size() && line.substr(p - currency.size(), currency.size()) == currency) {
      p -= currency.size();
      skip_spaces();
      break;
    }
  }
  if (p == 0 || line[p - 1] != '-') return false;
  return p == 1 || !is_word_char(line[p - 2]);
}

}  // namespace

std::vector<AmountAt> amounts_in_line(std::string_view line) {
  std::vector<AmountAt> amounts;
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
    // A minus after the amount, as tills print a refund ("12,50-"), or apart before it.
    bool negative = false;
    if (token.size() > 3 && token.back() == '-' && token.front() != '-') {
      token.remove_suffix(1);
      negative = true;
    } else if (token.front() != '-') {
      negative = minus_before(line, start);
    }
    if (token.size() <= 2) continue;
    size_t sep = token.find_last_of(",.");
    if (sep == std::string_view::npos) continue;
    std::string_view decimals = token.substr(sep + 1);
    if (decimals.size() != 2 || !is_digit(decimals[0]) || !is_digit(decimals[1])) continue;
    std::string number;
    for (size_t i = 0; i < token.size(); ++i) {
      char t = token[i];
      if (i == sep)
        number.push_back('.');
      else if (t != ',' && t != '.')
        number.push_back(t);
    }
    if (auto value = Decimal::parse(number)) amounts.push_back({negative ? value->negated() : *value, start});
  }
  return amounts;
}

std::optional<Decimal> last_amount_in_line(std::string_view line) {
  std::vector<AmountAt> amounts = amounts_in_line(line);
  if (amounts.empty()) return std::nullopt;
  return amounts.back().value;
}

ParsedReceipt parse_receipt(std::string_view text) {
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
    // The amount before VAT lies between zero and the total, on the total's side of zero.
    auto difference = receipt.total->minus(*receipt.vat_amount);
    if (difference && (receipt.total->is_negative() ? difference->is_negative() : difference->is_positive()))
      receipt.subtotal = difference;
  }
  receipt.supplier_guess = find_supplier(lines);
  return receipt;
}

void write_parsed_receipt(JsonWriter& out, const ParsedReceipt& receipt) {
  auto decimal = [&](const std::optional<Decimal>& value) {
    if (value)
      out.string(value->to_string());
    else
      out.null();
  };
  out.begin_object();
  out.key("date");
  if (receipt.date)
    out.string(*receipt.date);
  else
    out.null();
  out.key("total");
  decimal(receipt.total);
  out.key("vat_amount");
  decimal(receipt.vat_amount);
  out.key("vat_rate");
  if (receipt.vat_rate)
    out.unsigned_number(*receipt.vat_rate);
  else
    out.null();
  out.key("subtotal");
  decimal(receipt.subtotal);
  out.key("supplier_guess");
  if (receipt.supplier_guess)
    out.string(*receipt.supplier_guess);
  else
    out.null();
  out.key("raw_text");
  out.string(receipt.raw_text);
  out.end_object();
}

}  // namespace pirvo
