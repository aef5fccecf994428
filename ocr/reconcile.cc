// The page's relations counted over one choice of a version per line, and the choice moved line
// by line to where more of them hold. Magnitudes only: a credit note's amounts check each other
// as a bill's do, and a minus the engine dropped on one line must not break the sums.
#include "reconcile.h"

#include "decimal.h"
#include "postprocess.h"
#include "receipt.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pirvo {
namespace {

// Rounds over every line: each change adds a relation, so a few rounds settle any page; the bound
// keeps the cost fixed however the versions play against each other.
constexpr int kMaxRounds = 4;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The digits at `at` as a number; `length` says how many there were.
unsigned number_at(std::string_view text, size_t at, size_t& length) {
  unsigned value = 0;
  length = 0;
  while (at + length < text.size() && is_ascii_digit(text[at + length]) && length < 5)
    value = value * 10 + static_cast<unsigned>(text[at + length++] - '0');
  return value;
}

// Three runs of digits at `at` with one separator ("13/05/2025", "5-3-24", "2025-05-13").
bool date_at(std::string_view text, size_t at) {
  unsigned parts[3];
  size_t lengths[3];
  size_t p = at;
  char separator = 0;
  for (int i = 0; i < 3; ++i) {
    parts[i] = number_at(text, p, lengths[i]);
    if (lengths[i] == 0) return false;
    p += lengths[i];
    if (i == 2) break;
    if (p >= text.size() || (separator != 0 && text[p] != separator)) return false;
    separator = text[p++];
    if (separator != '-' && separator != '/' && separator != '.') return false;
  }
  if (p < text.size() && is_ascii_digit(text[p])) return false;
  if (lengths[0] == 4 && lengths[1] <= 2 && lengths[2] <= 2) return is_calendar_date(parts[0], parts[1], parts[2]);
  if (lengths[0] > 2 || lengths[1] > 2 || (lengths[2] != 2 && lengths[2] != 4)) return false;
  return is_calendar_date(lengths[2] == 2 ? 2000 + parts[2] : parts[2], parts[1], parts[0]);
}

// The month a word names by its first three letters, Dutch or English ("juni", "Sep", "mrt."); 0 for none.
unsigned month_named(std::string_view word) {
  static constexpr std::pair<std::string_view, unsigned> kStarts[] = {
      {"jan", 1}, {"feb", 2}, {"maa", 3}, {"mrt", 3}, {"mar", 3},  {"apr", 4},  {"mei", 5},  {"may", 5},
      {"jun", 6}, {"jul", 7}, {"aug", 8}, {"sep", 9}, {"okt", 10}, {"oct", 10}, {"nov", 11}, {"dec", 12}};
  if (word.size() < 3) return 0;
  std::string start;
  for (char c : word.substr(0, 3)) start.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  for (const auto& [name, month] : kStarts)
    if (start == name) return month;
  return 0;
}

bool is_latin_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A day, a month's name and a year at `at` ("3 juni 2025", "17 feb. 2026").
bool named_month_date_at(std::string_view text, size_t at) {
  size_t length = 0;
  const unsigned day = number_at(text, at, length);
  if (length == 0 || length > 2) return false;
  size_t p = at + length;
  while (p < text.size() && text[p] == ' ') ++p;
  const size_t word = p;
  while (p < text.size() && is_latin_letter(text[p])) ++p;
  const unsigned month = month_named(text.substr(word, p - word));
  while (p < text.size() && (text[p] == ' ' || text[p] == '.')) ++p;
  const unsigned year = number_at(text, p, length);
  return month != 0 && length == 4 && is_calendar_date(year, month, day);
}

// The first whole number of one or two digits followed (after spaces) by "%": "BTW 21%", "9 %".
std::optional<uint16_t> stated_rate(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i]) ||
        (i > 0 && (is_ascii_digit(text[i - 1]) || text[i - 1] == ',' || text[i - 1] == '.')))
      continue;
    size_t length = 0;
    const unsigned value = number_at(text, i, length);
    size_t p = i + length;
    while (p < text.size() && text[p] == ' ') ++p;
    if (length <= 2 && p < text.size() && text[p] == '%' && value > 0 && value <= 30)
      return static_cast<uint16_t>(value);
  }
  return std::nullopt;
}

// An amount in cents: the amounts of a page are two-decimal numbers far below this range.
using AmountCents = int64_t;

std::optional<AmountCents> magnitude_in_cents(const Decimal& amount) {
  std::string digits;
  for (char c : amount.abs().to_string())
    if (c != '.') digits.push_back(c);
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  return std::stoll(digits);
}

// What one version of a line brings to the page's checks.
struct LineFacts {
  std::vector<AmountCents> amounts;  // magnitudes, left to right
  std::optional<uint16_t> rate;
  bool calendar_date = false;
  bool has(AmountCents amount) const { return std::find(amounts.begin(), amounts.end(), amount) != amounts.end(); }
};

LineFacts facts_of(std::string_view text) {
  LineFacts facts;
  for (const AmountAt& amount : amounts_in_line(text))
    if (std::optional<AmountCents> cents = magnitude_in_cents(amount.value); cents && *cents > 0)
      facts.amounts.push_back(*cents);
  facts.rate = stated_rate(text);
  facts.calendar_date = holds_calendar_date(text);
  return facts;
}

// One line of the page and its versions: the first from the page's own reading, then one from
// each other reading that found the line, without repeated texts.
struct LineVersions {
  std::vector<ScoredLine> versions;
  std::vector<LineFacts> facts;
  size_t chosen = 0;
  void add(const ScoredLine& version) {
    for (const ScoredLine& known : versions)
      if (known.line.text == version.line.text) return;
    versions.push_back(version);
    facts.push_back(facts_of(version.line.text));
  }
  const LineFacts& chosen_facts() const { return facts[chosen]; }
};

bool share_an_amount(const LineFacts& a, const LineFacts& b) {
  return std::any_of(a.amounts.begin(), a.amounts.end(), [&](AmountCents x) { return b.has(x); });
}

// Two amounts of the line that add up to a third of it: a VAT row's excl. and VAT giving its incl.
bool adds_up_within(const LineFacts& line) {
  const std::vector<AmountCents>& a = line.amounts;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = i + 1; j < a.size(); ++j)
      for (size_t k = 0; k < a.size(); ++k)
        if (k != i && k != j && a[i] + a[j] == a[k]) return true;
  return false;
}

// amount * numerator / denominator in whole cents, half a cent rounded up.
AmountCents share_of(AmountCents amount, AmountCents numerator, AmountCents denominator) {
  return (2 * amount * numerator + denominator) / (2 * denominator);
}

// An amount of the line that is the stated rate's share of another of it: of the base (21 % of
// 468,20 is 98,32) or within the amount with VAT (9 % within 249,64 is 20,61).
bool rate_share_within(const LineFacts& line) {
  if (!line.rate) return false;
  const AmountCents rate = *line.rate;
  for (size_t v = 0; v < line.amounts.size(); ++v) {
    for (size_t of = 0; of < line.amounts.size(); ++of) {
      if (v == of) continue;
      const AmountCents vat = line.amounts[v], base = line.amounts[of];
      if (share_of(base, rate, 100) == vat || share_of(base, rate, 100 + rate) == vat) return true;
    }
  }
  return false;
}

// The lines that hold an amount, in page order, each with its last amount (an item's price, a
// total's sum): what runs of lines add up.
struct AmountLine {
  size_t line;
  AmountCents last;
};

std::vector<AmountLine> amount_lines(const std::vector<const LineFacts*>& page) {
  std::vector<AmountLine> lines;
  for (size_t i = 0; i < page.size(); ++i)
    if (!page[i]->amounts.empty()) lines.push_back({i, page[i]->amounts.back()});
  return lines;
}

// What two or more lines in a row add up to (their last amounts; lines without an amount passed
// over), each sum with the first line under which it is complete, sorted by sum then by that line.
struct RunSum {
  AmountCents sum;
  size_t complete_after;  // the index in amount_lines of the run's last line
  auto operator<=>(const RunSum&) const = default;
};

std::vector<RunSum> run_sums(const std::vector<AmountLine>& lines) {
  std::vector<RunSum> sums;
  for (size_t end = 0; end < lines.size(); ++end) {
    AmountCents sum = lines[end].last;
    for (size_t start = end; start-- > 0;) {
      sum += lines[start].last;
      sums.push_back({sum, end});
    }
  }
  std::sort(sums.begin(), sums.end());
  return sums;
}

// Lines in a row above `target` whose amounts add up to one of its amounts: items to a subtotal,
// a total or a VAT row's incl., a subtotal and its VAT to the total.
bool run_adds_up_to(const std::vector<RunSum>& sums, size_t target, const LineFacts& facts) {
  for (AmountCents amount : facts.amounts) {
    auto first = std::lower_bound(sums.begin(), sums.end(), RunSum{amount, 0});
    if (first != sums.end() && first->sum == amount && first->complete_after < target) return true;
  }
  return false;
}

// How many of the page's relations hold with each line in its chosen version.
int relations_holding(const std::vector<LineVersions>& page) {
  std::vector<const LineFacts*> facts;
  for (const LineVersions& line : page) facts.push_back(&line.chosen_facts());
  int holding = 0;
  for (size_t i = 0; i < facts.size(); ++i) {
    for (size_t j = i + 1; j < facts.size(); ++j) holding += share_an_amount(*facts[i], *facts[j]) ? 1 : 0;
    holding += adds_up_within(*facts[i]) ? 1 : 0;
    holding += rate_share_within(*facts[i]) ? 1 : 0;
    holding += facts[i]->calendar_date ? 1 : 0;
  }
  const std::vector<AmountLine> lines = amount_lines(facts);
  const std::vector<RunSum> sums = run_sums(lines);
  for (size_t t = 0; t < lines.size(); ++t) holding += run_adds_up_to(sums, t, *facts[lines[t].line]) ? 1 : 0;
  return holding;
}

// The one line of `reading` that is the same line as `line` and as no other line of `page`.
const ScoredLine* counterpart(const std::vector<ScoredLine>& page, size_t line,
                              const std::vector<ScoredLine>& reading) {
  const ScoredLine* found = nullptr;
  for (const ScoredLine& other : reading) {
    if (!same_line(page[line].line.bbox, other.line.bbox)) continue;
    if (found != nullptr) return nullptr;  // split in two there: no version of this line alone
    found = &other;
  }
  if (found == nullptr) return nullptr;
  for (size_t i = 0; i < page.size(); ++i)
    if (i != line && same_line(page[i].line.bbox, found->line.bbox)) return nullptr;  // two lines in one
  return found;
}

// Each line of the page with the versions the other readings give of it, the most confident of
// those first: of versions that make as many relations hold, it is taken.
std::vector<LineVersions> versions_of(const std::vector<ScoredLine>& lines,
                                      const std::vector<const std::vector<ScoredLine>*>& others) {
  std::vector<LineVersions> page(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<const ScoredLine*> found;
    for (const std::vector<ScoredLine>* reading : others)
      if (const ScoredLine* version = counterpart(lines, i, *reading)) found.push_back(version);
    std::stable_sort(found.begin(), found.end(),
                     [](const ScoredLine* a, const ScoredLine* b) { return a->confidence > b->confidence; });
    page[i].add(lines[i]);
    for (const ScoredLine* version : found) page[i].add(*version);
  }
  return page;
}

// One round over the lines: each line takes the version that makes the most relations hold, when
// that is more than its chosen one does (the most confident of equals, as they come first).
bool improve_once(std::vector<LineVersions>& page, int& holding) {
  bool changed = false;
  for (LineVersions& line : page) {
    const size_t was = line.chosen;
    size_t best = was;
    for (size_t v = 0; v < line.versions.size(); ++v) {
      if (v == was) continue;
      line.chosen = v;
      if (const int now = relations_holding(page); now > holding) {
        holding = now;
        best = v;
      }
    }
    line.chosen = best;
    changed = changed || best != was;
  }
  return changed;
}

}  // namespace

bool holds_calendar_date(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i]) || (i > 0 && is_ascii_digit(text[i - 1]))) continue;
    if (date_at(text, i) || named_month_date_at(text, i)) return true;
  }
  return false;
}

bool same_line(const LineBox& a, const LineBox& b) {
  const int32_t shared_height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  const int32_t shared_width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  return shared_width > 0 && 2 * shared_height >= std::min(a.height, b.height);
}

std::vector<ScoredLine> reconcile_readings(std::vector<ScoredLine> lines,
                                           const std::vector<const std::vector<ScoredLine>*>& others) {
  std::vector<LineVersions> page = versions_of(lines, others);
  int holding = relations_holding(page);
  for (int round = 0; round < kMaxRounds && improve_once(page, holding); ++round) {
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(page[i].versions[page[i].chosen]);
  return lines;
}

}  // namespace pirvo
