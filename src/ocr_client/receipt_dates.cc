// Date reading on receipt lines. The digit forms accept a year of 1970 to 2100 and a real
// calendar day; a day-first year of two digits is in this century.
#include "ocr_client/receipt_dates.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "ocr_client/receipt_parser.h"

namespace mendavor::ocr_client {
namespace {

struct DateAt {
  std::string iso;
  std::size_t end;  // the position after the date
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<DateAt> valid_date(std::uint64_t year, std::uint64_t month, std::uint64_t day, std::size_t end) {
  if (year < 1970 || year > 2100 || month > 12 || day > 31) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(year)),
                                  std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
  if (!ymd.ok()) return std::nullopt;
  return DateAt{fmt::format("{:04}-{:02}-{:02}", year, month, day), end};
}

std::uint64_t full_year(const DigitRun& year) {
  return year.value <= 99 ? year.value + 2000 : year.value;
}

std::optional<DateAt> day_first_at(std::string_view text, std::size_t p) {
  auto day = read_digit_run(text, p, 1, 2);
  if (!day || day->end >= text.size()) return std::nullopt;
  char sep = text[day->end];
  if (sep != '-' && sep != '.' && sep != '/') return std::nullopt;
  auto month = read_digit_run(text, day->end + 1, 1, 2);
  if (!month || month->end >= text.size() || text[month->end] != sep) return std::nullopt;
  auto year = read_digit_run(text, month->end + 1, 2, 4);
  if (!year) return std::nullopt;
  return valid_date(full_year(*year), month->value, day->value, year->end);
}

std::optional<DateAt> year_first_at(std::string_view text, std::size_t p) {
  auto year = read_digit_run(text, p, 4, 4);
  if (!year || year->value < 1970 || year->value > 2100) return std::nullopt;
  if (year->end >= text.size() || text[year->end] != '-') return std::nullopt;
  auto month = read_digit_run(text, year->end + 1, 1, 2);
  if (!month || month->end >= text.size() || text[month->end] != '-') return std::nullopt;
  auto day = read_digit_run(text, month->end + 1, 1, 2);
  if (!day) return std::nullopt;
  return valid_date(year->value, month->value, day->value, day->end);
}

struct MonthName {
  std::string_view name;
  unsigned month;
};

constexpr MonthName kMonthNames[] = {
    {"jan", 1},  {"januari", 1},  {"january", 1},  {"feb", 2},   {"februari", 2},  {"february", 2},  {"mrt", 3},
    {"mar", 3},  {"maa", 3},      {"maart", 3},    {"march", 3}, {"apr", 4},       {"april", 4},     {"mei", 5},
    {"may", 5},  {"jun", 6},      {"juni", 6},     {"june", 6},  {"jul", 7},       {"juli", 7},      {"july", 7},
    {"aug", 8},  {"augustus", 8}, {"august", 8},   {"sep", 9},   {"sept", 9},      {"september", 9}, {"okt", 10},
    {"oct", 10}, {"oktober", 10}, {"october", 10}, {"nov", 11},  {"november", 11}, {"dec", 12},      {"december", 12},
};

struct MonthAt {
  unsigned month;
  std::size_t end;  // after the name and an abbreviation's point
};

// The letters worn or dotted print confuses with each other: round ones, upright strokes, arches.
int shape_of(char c) {
  static constexpr std::string_view kShapes[] = {"aceopqgdbs", "iljtf", "nuhmr"};
  for (std::size_t shape = 0; shape < std::size(kShapes); ++shape)
    if (kShapes[shape].find(c) != std::string_view::npos) return static_cast<int>(shape) + 1;
  return 0;
}

// Whether `word` is the month name misread: one letter of the same shape changed ("jen" for
// "jan", "see" for "sep"), or, for a name of seven letters or more, which its first five letters
// tell apart from every other month, those five read with at most one such letter and the rest
// worn beyond that ("tebruam" for "februari"), the length within two of the name's.
bool is_misread_name(std::string_view word, std::string_view name) {
  if (word.size() == name.size() && shape_differences(word, name, word.size()) == std::size_t{1}) return true;
  constexpr std::size_t kTellingLetters = 5;
  if (name.size() < 7 || word.size() + 2 < name.size() || word.size() > name.size() + 2) return false;
  const std::optional<std::size_t> differences = shape_differences(word, name, kTellingLetters);
  return differences && *differences <= 1;
}

// The month a misread name stands for, when no other month is as near.
std::optional<unsigned> month_of_misread(std::string_view word) {
  if (word.size() < 3) return std::nullopt;
  std::optional<unsigned> found;
  for (const MonthName& name : kMonthNames) {
    if (!is_misread_name(word, name.name)) continue;
    if (found && *found != name.month) return std::nullopt;
    found = name.month;
  }
  return found;
}

// A whole word of letters at `p` that names a month, in any case, or one misread.
std::optional<MonthAt> month_name_at(std::string_view text, std::size_t p) {
  if (p >= text.size() || !is_letter(text[p]) || (p > 0 && is_letter(text[p - 1]))) return std::nullopt;
  std::size_t end = p;
  std::string word;
  while (end < text.size() && is_letter(text[end]) && word.size() <= 9) word.push_back(lower(text[end++]));
  if (end < text.size() && is_letter(text[end])) return std::nullopt;
  std::optional<unsigned> month;
  for (const MonthName& name : kMonthNames)
    if (word == name.name) month = name.month;
  if (!month) month = month_of_misread(word);
  if (!month) return std::nullopt;
  if (end < text.size() && text[end] == '.') ++end;
  return MonthAt{*month, end};
}

// Up to three characters of `allowed` at `p`; nothing when fewer than `least` are there.
std::optional<std::size_t> skip_gap(std::string_view text, std::size_t p, std::string_view allowed, std::size_t least) {
  std::size_t end = p;
  while (end < text.size() && end - p < 3 && allowed.find(text[end]) != std::string_view::npos) ++end;
  if (end - p < least) return std::nullopt;
  return end;
}

// "17 dec 2026", "17-dec-26", "17 december 2026", "17.dec.2026".
std::optional<DateAt> day_month_name_at(std::string_view text, std::size_t p) {
  auto day = read_digit_run(text, p, 1, 2);
  if (!day) return std::nullopt;
  auto gap = skip_gap(text, day->end, " -./", 0);
  auto month = gap ? month_name_at(text, *gap) : std::nullopt;
  if (!month) return std::nullopt;
  auto before_year = skip_gap(text, month->end, " -./,:", 1);  // a colon for the point of "12 maa. 2025"
  auto year = before_year ? read_digit_run(text, *before_year, 2, 4) : std::nullopt;
  if (!year || year->end - *before_year == 3) return std::nullopt;
  return valid_date(full_year(*year), month->month, day->value, year->end);
}

// "dec 17, 2026", "December 17 2026".
std::optional<DateAt> month_name_day_at(std::string_view text, std::size_t p) {
  auto month = month_name_at(text, p);
  if (!month) return std::nullopt;
  auto before_day = skip_gap(text, month->end, " -", 1);
  auto day = before_day ? read_digit_run(text, *before_day, 1, 2) : std::nullopt;
  if (!day) return std::nullopt;
  auto before_year = skip_gap(text, day->end, " ,", 1);
  auto year = before_year ? read_digit_run(text, *before_year, 4, 4) : std::nullopt;
  if (!year) return std::nullopt;
  return valid_date(year->value, month->month, day->value, year->end);
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// `word` at the start of a word of `text` ("due date", not "residue").
bool has_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at == 0 || !is_letter(text[at - 1])) return true;
  }
  return false;
}

// "voor" as the last word before the date: "betalen voor 31-12-2026", not "bedankt voor ...".
bool ends_with_voor(std::string_view before) {
  while (!before.empty() && !is_letter(before.back())) before.remove_suffix(1);
  return before.ends_with("voor") && (before.size() == 4 || !is_letter(before[before.size() - 5]));
}

// The edits that turn `a` into `b` (letters put in, left out or changed).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

struct KnownLabel {
  std::string_view letters;  // lower case, spaces left out
  DateLabel label;
};

// The date labels a misread one is measured against. The order, delivery and due dates and the
// payment date are here so that a misread one of them is never taken for the invoice date.
constexpr KnownLabel kKnownLabels[] = {
    {"factuurdatum", DateLabel::invoice_date},
    {"invoicedate", DateLabel::invoice_date},
    {"besteldatum", DateLabel::order},
    {"orderdatum", DateLabel::order},
    {"orderdate", DateLabel::order},
    {"leverdatum", DateLabel::order},
    {"leveringsdatum", DateLabel::order},
    {"deliverydate", DateLabel::order},
    {"bezorgdatum", DateLabel::order},
    {"verzenddatum", DateLabel::order},
    {"vervaldatum", DateLabel::due},
    {"duedate", DateLabel::due},
    {"betaaldatum", DateLabel::date},
    {"betaldatum", DateLabel::date},
    {"datum", DateLabel::date},
    {"date", DateLabel::date},
};

// The known label nearest to `word` when it is within a quarter of that label's letters
// ("mactuurdalum" for "factuurdatum") and no label of another kind is as near.
std::optional<DateLabel> nearest_known_label(std::string_view word) {
  std::optional<DateLabel> found;
  std::size_t best = SIZE_MAX;
  bool ambiguous = false;
  for (const KnownLabel& known : kKnownLabels) {
    const std::size_t distance = edit_distance(word, known.letters);
    if (distance > known.letters.size() / 4) continue;
    if (distance < best) {
      best = distance;
      found = known.label;
      ambiguous = false;
    } else if (distance == best && found != known.label) {
      ambiguous = true;
    }
  }
  if (ambiguous) return std::nullopt;
  return found;
}

// The kind of a known label that recognition misread, in one word or split over two ("factuur dalum",
// "Bosteldatum"): the invoice date's before the others, since a line may hold both.
std::optional<DateLabel> misread_label(std::string_view before) {
  std::vector<std::string_view> words;
  for (std::size_t p = 0; p < before.size();) {
    std::size_t end = p;
    while (end < before.size() && is_letter(before[end])) ++end;
    if (end > p) words.push_back(before.substr(p, end - p));
    p = end + 1;
  }
  std::optional<DateLabel> found;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word(words[i]);
    const std::string with_next = i + 1 < words.size() ? word + std::string(words[i + 1]) : std::string();
    for (const std::string& letters : {word, with_next}) {
      const std::optional<DateLabel> label = letters.empty() ? std::nullopt : nearest_known_label(letters);
      if (label && *label != DateLabel::date && (!found || *label < *found)) found = label;
    }
  }
  return found;
}

// A date labelled as the order's, the delivery's or the shipment's: the invoice may be of another day.
bool order_label(std::string_view before) {
  for (std::string_view label : {"besteldatum", "bestel datum", "orderdatum", "order datum", "order date", "leverdatum",
                                 "lever datum", "leveringsdatum", "delivery date", "bezorgdatum", "verzenddatum"}) {
    if (contains(before, label)) return true;
  }
  return false;
}

// What the words between the previous date and this one say of it; `before` is lower-cased.
DateLabel label_of(std::string_view before) {
  if (contains(before, "verval") || contains(before, "uiterlijk") || has_word(before, "due") ||
      ends_with_voor(before)) {
    return DateLabel::due;
  }
  if (contains(before, "factuurdatum") || contains(before, "factuur datum") || contains(before, "invoice date")) {
    return DateLabel::invoice_date;
  }
  if (order_label(before)) return DateLabel::order;
  // A parking ticket is paid at its exit; its entry may be the day before.
  for (std::string_view word : {"uitrit", "uitrij", "vertrek", "exit", "departure"}) {
    if (has_word(before, word)) return DateLabel::exit;
  }
  for (std::string_view word : {"inrit", "inrij", "aankomst", "binnenkomst", "entry", "arrival"}) {
    if (has_word(before, word)) return DateLabel::entry;
  }
  if (auto misread = misread_label(before)) return *misread;
  if (contains(before, "datum") || has_word(before, "date")) return DateLabel::date;
  return DateLabel::none;
}

// Whether `before` ends in a word that labels a date, followed by at most a colon, a point or spaces
// ("Datum: ", "Invoice date ").
bool ends_with_label(std::string_view before) {
  std::size_t end = before.size();
  while (end > 0 && end + 4 > before.size() &&
         (before[end - 1] == ' ' || before[end - 1] == ':' || before[end - 1] == '.')) {
    --end;
  }
  std::size_t start = end;
  while (start > 0 && is_letter(before[start - 1])) --start;
  if (start == end) return false;
  const std::string_view word = before.substr(start, end - start);
  return label_of(word) != DateLabel::none || (word.size() >= 6 && nearest_known_label(word));
}

// "11 12 2026" as a fax shows "11-12-2026" whose separators fell between its rows, or "07-02. 2025"
// with a separator misread: a day, a month and a year of this century apart by one to three spaces
// or separators, with no figure after it but a time ("11:36", "11-36").
// Read only right after a date label, so that no amount, phone number, IBAN or postcode is taken.
std::optional<DateAt> spaced_date_at(std::string_view text, std::size_t p) {
  auto day = read_digit_run(text, p, 1, 2);
  auto before_month = day ? skip_gap(text, day->end, " -./", 1) : std::nullopt;
  auto month = before_month ? read_digit_run(text, *before_month, 1, 2) : std::nullopt;
  auto before_year = month ? skip_gap(text, month->end, " -./", 1) : std::nullopt;
  auto year = before_year ? read_digit_run(text, *before_year, 4, 4) : std::nullopt;
  if (!year || year->value < 2000 || year->value > 2099) return std::nullopt;
  std::size_t after = year->end;
  while (after < text.size() && text[after] == ' ') ++after;
  if (after < text.size() && is_digit(text[after])) {
    auto hour = after > year->end ? read_digit_run(text, after, 1, 2) : std::nullopt;
    if (!hour || hour->end >= text.size() || (text[hour->end] != ':' && text[hour->end] != '-')) return std::nullopt;
  }
  return valid_date(year->value, month->value, day->value, year->end);
}

std::optional<DateAt> date_at(std::string_view line, std::size_t p) {
  if (is_digit(line[p])) {
    if (auto date = day_first_at(line, p)) return date;
    if (auto date = year_first_at(line, p)) return date;
    return day_month_name_at(line, p);
  }
  return month_name_day_at(line, p);
}

bool digits_at(std::string_view text, std::size_t p, std::size_t count) {
  if (p + count > text.size()) return false;
  for (std::size_t i = p; i < p + count; ++i)
    if (!is_digit(text[i])) return false;
  return true;
}

// The date at `p` as a dot-matrix font is misread: "0370572025" for "03/05/2025" (the slash read
// as a 7), a zero read as 6, 8 or 9 where only a zero gives a day, a month or a year of this
// century ("89/04/2025", "21-68-2026", "11 sep 2925"), or as 4 where the separators were read
// ("16/49/2026"). Taken only when the mended text is a valid date, right after a date label also
// with its separators apart ("67-62. 2025").
std::optional<DateAt> misread_date_at(std::string_view line, std::size_t p, bool labelled) {
  std::string mended(line);
  bool slashes_mended = false;
  auto zero_for = [&](std::size_t at) {
    if (at < mended.size() && zero_misread_as(mended[at]) && (mended[at] != '4' || !slashes_mended)) mended[at] = '0';
  };
  const bool whole_run = digits_at(line, p, 10) && (p + 10 == line.size() || !is_digit(line[p + 10]));
  if (whole_run && line[p + 2] == '7' && line[p + 5] == '7') {
    mended[p + 2] = mended[p + 5] = '/';
    slashes_mended = true;
  }
  std::size_t at = p;
  while (at < mended.size() && at < p + 2 && is_digit(mended[at])) ++at;
  const bool separated = at < mended.size() && (mended[at] == '-' || mended[at] == '.' || mended[at] == '/');
  if (separated && at == p + 2) zero_for(p);  // the day's tens: "89/04/2025"
  if (separated && digits_at(mended, at + 1, 2)) zero_for(at + 1);
  // A year beyond 2100 ("2925", "2625") read its zero as another figure.
  for (std::size_t year = p; year + 4 <= mended.size() && year < p + 16; ++year) {
    if (mended[year] == '2' && digits_at(mended, year, 4) && (year == 0 || !is_digit(mended[year - 1])) &&
        (year + 4 == mended.size() || !is_digit(mended[year + 4]))) {
      zero_for(year + 1);
      break;
    }
  }
  if (mended == line) return std::nullopt;
  if (auto date = date_at(mended, p)) return date;
  return labelled ? spaced_date_at(mended, p) : std::nullopt;
}

}  // namespace

bool zero_misread_as(char read) {
  return read == '8' || read == '6' || read == '9' || read == '4';
}

std::optional<std::size_t> shape_differences(std::string_view word, std::string_view known, std::size_t count) {
  if (word.size() < count || known.size() < count) return std::nullopt;
  std::size_t differences = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (word[i] == known[i]) continue;
    if (shape_of(word[i]) == 0 || shape_of(word[i]) != shape_of(known[i])) return std::nullopt;
    ++differences;
  }
  return differences;
}

std::size_t misread_cost(std::string_view word, std::string_view known) {
  constexpr std::size_t kOtherLetter = 2;
  // A thin stroke lost beside another, or added beside one, costs what a letter of the same shape
  // does: the gap between them closed or opened ("Izerwaren" for "IJzerwaren").
  constexpr int kThin = 2;
  const auto thin_beside_thin = [](std::string_view text, std::size_t at) {
    return shape_of(text[at]) == kThin &&
           ((at > 0 && shape_of(text[at - 1]) == kThin) || (at + 1 < text.size() && shape_of(text[at + 1]) == kThin));
  };
  // cost[i][j]: what reading known's first j letters as the word's first i letters takes.
  std::vector<std::vector<std::size_t>> cost(word.size() + 1, std::vector<std::size_t>(known.size() + 1));
  for (std::size_t i = 0; i <= word.size(); ++i) {
    for (std::size_t j = 0; j <= known.size(); ++j) {
      if (i == 0 || j == 0) {
        cost[i][j] = (i + j) * kOtherLetter;
        continue;
      }
      const char read = word[i - 1], printed = known[j - 1];
      const std::size_t swap = read == printed                                              ? 0
                               : shape_of(read) != 0 && shape_of(read) == shape_of(printed) ? 1
                                                                                            : kOtherLetter;
      const std::size_t added = thin_beside_thin(word, i - 1) ? 1 : kOtherLetter;
      const std::size_t lost = thin_beside_thin(known, j - 1) ? 1 : kOtherLetter;
      std::size_t best = std::min({cost[i - 1][j - 1] + swap, cost[i - 1][j] + added, cost[i][j - 1] + lost});
      // Two letters run together into one ("nw" read as "m") or one read as two ("w" as "ns").
      if (j >= 2) best = std::min(best, cost[i - 1][j - 2] + kOtherLetter);
      if (i >= 2) best = std::min(best, cost[i - 2][j - 1] + kOtherLetter);
      cost[i][j] = best;
    }
  }
  return cost[word.size()][known.size()];
}

std::vector<LabelledDate> dates_in_line(std::string_view line) {
  std::vector<LabelledDate> dates;
  std::string lowered(line);
  for (char& c : lowered) c = lower(c);
  std::size_t label_start = 0;
  std::size_t p = 0;
  while (p < line.size()) {
    if (!is_digit(line[p]) && !is_letter(line[p])) {
      ++p;
      continue;
    }
    const bool labelled =
        is_digit(line[p]) && ends_with_label(std::string_view(lowered).substr(label_start, p - label_start));
    std::optional<DateAt> date = date_at(line, p);
    if (!date && is_digit(line[p])) date = misread_date_at(line, p, labelled);
    if (!date && labelled) date = spaced_date_at(line, p);
    if (date) {
      dates.push_back({date->iso, label_of(std::string_view(lowered).substr(label_start, p - label_start))});
      label_start = p = date->end;
      continue;
    }
    // Past the whole run of digits or letters: a date starts only at the start of one.
    const bool digits = is_digit(line[p]);
    while (p < line.size() && (digits ? is_digit(line[p]) : is_letter(line[p]))) ++p;
  }
  return dates;
}

std::optional<std::string> document_date(const std::vector<std::string_view>& lines) {
  std::optional<LabelledDate> best;
  for (std::string_view line : lines) {
    for (LabelledDate& date : dates_in_line(line)) {
      if (date.label == DateLabel::due || (best && best->label <= date.label)) continue;
      best = std::move(date);
    }
  }
  if (!best) return std::nullopt;
  return best->iso;
}

}  // namespace mendavor::ocr_client
