// Reading a trial-balance workbook and proposing the opening bookings from it.
#include "bookings/opening_balance_sheet.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <map>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/text_case.h"
#include "xlsx/workbook.h"

namespace mendavor::bookings {
namespace {

// Reads a trial-balance sheet into account rows and proposes up to two opening entries from them.
// Opening the workbook yields a grid of its first sheet; the analysis then finds the year, the
// header row with its amount columns, and the account column, in that order, since data rows are
// counted from the header. Each account row keeps the amounts of the found columns as text. The
// proposal step picks one of those columns per entry, turns signed amounts into debit and credit
// lines, and adds a closing line where needed. Doubtful results become warnings, while an unusable
// sheet is an error.
constexpr std::size_t kYearRows = 8;
// A header further down than this many rows is not found, and the analysis then fails.
constexpr std::size_t kHeaderRows = 20;

// A fixed set that ignores the locale and takes any char, where std::isspace is undefined for
// negative values.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Returns a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// A number as the file writes it, plain ("1234.5") or in exponent notation ("1.5E3"), read
// exactly. Nothing when it does not fit a Decimal.
std::optional<Decimal> exact_number(std::string_view text) {
  // Without an exponent mark this is npos, and substr(0, npos) then hands the whole text to the
  // parse.
  std::size_t e = text.find_first_of("eE");
  auto mantissa = Decimal::parse(text.substr(0, e));
  if (!mantissa) return std::nullopt;
  if (e == std::string_view::npos) return *mantissa;
  std::string_view exponent_text = text.substr(e + 1);
  bool negative = !exponent_text.empty() && exponent_text.front() == '-';
  if (!exponent_text.empty() && (exponent_text.front() == '-' || exponent_text.front() == '+')) {
    exponent_text.remove_prefix(1);
  }
  // At most three digits keeps the stoi below from overflowing and the loop under 1000 steps.
  if (exponent_text.empty() || exponent_text.size() > 3 ||
      !std::all_of(exponent_text.begin(), exponent_text.end(), is_digit)) {
    return std::nullopt;
  }
  int exponent = std::stoi(std::string(exponent_text));
  Decimal value = *mantissa;
  // For "1.5E3" the mantissa 1.5 is multiplied by ten three times: 15, 150, 1500. A step that does
  // not fit gives up the whole number.
  for (int i = 0; i < exponent; ++i) {
    auto next = negative ? value.checked_div(Decimal(10)) : value.checked_mul(Decimal(10));
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

// The cell's text as the detection steps see it; nullopt for kinds without one.
std::optional<std::string> cell_text(const xlsx::Cell& cell) {
  switch (cell.kind) {
    case xlsx::CellKind::Text: return std::string(trim(cell.text));
    case xlsx::CellKind::Boolean: return std::string(cell.boolean ? "true" : "false");
    case xlsx::CellKind::Number: {
      if (auto exact = exact_number(cell.text)) return exact->normalized().to_string();
      // A number too large for a Decimal still has a text, the one written in the file.
      return cell.text;
    }
    default: return std::nullopt;
  }
}

// Takes the first fitting word, row by row and left to right. Non-digits are stripped from both
// ends of a word, so "(2023)" and "FY2023:" give 2023, but "31-12-2023" keeps its inner dashes, is
// ten characters long and is passed over.
std::optional<std::int32_t> find_year(const xlsx::Grid& grid) {
  for (std::size_t r = 0; r < std::min(grid.rows(), kYearRows); ++r) {
    for (const xlsx::Cell& cell : grid.row(r)) {
      auto text = cell_text(cell);
      if (!text) continue;
      std::string_view rest = *text;
      while (!rest.empty()) {
        while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && !is_ascii_space(rest[end])) ++end;
        std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        std::size_t first = 0;
        while (first < word.size() && !is_digit(word[first])) ++first;
        std::size_t last = word.size();
        while (last > first && !is_digit(word[last - 1])) --last;
        std::string_view digits = word.substr(first, last - first);
        if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), is_digit)) continue;
        int year = std::stoi(std::string(digits));
        // The range keeps other four-digit figures, such as 4000, from being taken for a year.
        if (year >= 1990 && year <= 2100) return year;
      }
    }
  }
  return std::nullopt;
}

// The parsed amount of an optional decimal text; nullopt when absent or unreadable.
std::optional<Decimal> read_amount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = Decimal::parse(*text);
  if (!value) return std::nullopt;
  return *value;
}

// What distinguishes one proposed entry from the other: its source column, date, texts and the
// account that takes a difference. The label is a view, used in warnings, so the text behind it
// must outlive the settings.
struct EntrySettings {
  bool wanted = false;
  std::optional<std::uint64_t> column;
  std::string date;
  std::string description;
  std::string counter_account;
  std::string_view label;
};

// The entry's lines from the rows, its closing line when unbalanced, and its warning.
void add_entry(const TrialBalanceSheet& sheet, const EntrySettings& settings, const std::string& journal,
               Proposal& proposal) {
  // An entry that is switched off, or whose column was neither found nor given, is left out
  // without a warning.
  if (!settings.wanted || !settings.column) return;
  const ColumnMapping& m = sheet.mapping;
  // Rows keep only the figures of the found columns, so the source column picks one of them.
  std::optional<std::string> AccountRow::*field = nullptr;
  // A column given by the caller works only if it is one of the four found in the header; for
  // another one no figures were kept and no entry is proposed.
  if (m.correctie_begin_col == settings.column) {
    field = &AccountRow::correctie_begin;
  } else if (m.vjp_col == settings.column) {
    field = &AccountRow::vjp;
  } else if (m.interne_col == settings.column) {
    field = &AccountRow::interne;
  } else if (m.jaarrekening_col == settings.column) {
    field = &AccountRow::jaarrekening;
  }
  if (field == nullptr) return;

  ProposedEntry entry{journal, settings.date, settings.description, {}};
  // Signed sum: debits count as positive, credits as negative, so zero means balanced.
  Decimal total;
  bool overflow = false;
  for (const AccountRow& row : sheet.rows) {
    auto amount = read_amount(row.*field);
    // Absent, unreadable and zero amounts make no line.
    if (!amount || amount->is_zero()) continue;
    ProposedLine line{row.account_id, std::nullopt, std::nullopt,
                      fmt::format("{} ({})", settings.description, row.description)};
    if (amount->is_positive()) {
      line.debit = amount->to_string();
    } else {
      // The side carries the sign, so the amount is written without it: -250 becomes a credit of
      // 250.
      line.credit = amount->abs().to_string();
    }
    entry.lines.push_back(std::move(line));
    if (auto sum = total.checked_add(*amount)) {
      total = *sum;
    } else {
      // The lines are still collected, but the total is now unusable, so no closing line is made
      // from it below.
      overflow = true;
    }
  }
  if (entry.lines.empty()) return;
  if (overflow) {
    proposal.warnings.push_back(
        fmt::format("Kolom '{}' kon niet worden opgeteld (bedragen te groot) — controleer de bron.", settings.label));
  } else if (!total.is_zero()) {
    // When the counter account already has a line of its own, a difference is only reported, not
    // closed with a second line on that account.
    bool has_counter = std::any_of(entry.lines.begin(), entry.lines.end(), [&](const ProposedLine& line) {
      return line.account_id == settings.counter_account;
    });
    if (has_counter) {
      proposal.warnings.push_back(fmt::format(
          "Kolom '{}' is niet in balans (delta: {}) ondanks dat sluitrekening {} al voorkomt — controleer de bron.",
          settings.label, total.to_string(), settings.counter_account));
    } else {
      ProposedLine closing{settings.counter_account, std::nullopt, std::nullopt,
                           fmt::format("{} (sluitpost)", settings.description)};
      // The closing line goes on the opposite side of the total. With a debit of 100 and a credit
      // of 250 the total is -150, and a closing debit of 150 brings both sides to 250.
      if (total.is_negative()) {
        closing.debit = total.abs().to_string();
      } else {
        closing.credit = total.to_string();
      }
      entry.lines.push_back(std::move(closing));
      proposal.warnings.push_back(
          fmt::format("Kolom '{}' had een delta van {}; automatisch sluitpost toegevoegd op {}.", settings.label,
                      total.to_string(), settings.counter_account));
    }
  }
  // Reached with an overflow or an open difference too; the warning is then the only sign that the
  // entry needs attention.
  proposal.entries.push_back(std::move(entry));
}

// The given text is returned untrimmed; trimming serves only to see whether anything is in it.
std::string non_blank_or(const std::optional<std::string>& text, std::string_view fallback) {
  if (text && !trim(*text).empty()) return *text;
  return std::string(fallback);
}

std::string non_empty_or(const std::optional<std::string>& text, std::string fallback) {
  if (text && !text->empty()) return *text;
  return fallback;
}

}  // namespace

// Expects lower-case text, as the matching is case-sensitive. The order of the tests decides when
// several fit: "interne balans jaarrekening" is AnnualAccounts because that test comes before
// Internal.
ColumnRole classify_trial_balance_header(std::string_view text) {
  auto has = [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; };
  if (has("correctie") && (has("begin") || has("balans"))) return ColumnRole::Correction;
  if (has("vjp") || has("year-end") || has("jaarend") || has("nog te ontvangen") || has("nog te betalen")) {
    return ColumnRole::YearEnd;
  }
  if (has("jaarrekening")) return ColumnRole::AnnualAccounts;
  if (has("intern") && (has("saldi") || has("balans"))) return ColumnRole::Internal;
  return ColumnRole::None;
}

// Splits at the first white space: "0100 Inventaris" gives code "0100", its leading zero kept, and
// description "Inventaris". A code alone, without a description, is not an account cell.
std::optional<AccountCell> parse_account_cell(std::string_view text) {
  text = trim(text);
  std::size_t space = 0;
  while (space < text.size() && !is_ascii_space(text[space])) ++space;
  if (space == text.size()) return std::nullopt;
  std::string_view code = text.substr(0, space);
  std::string_view rest = trim(text.substr(space));
  if (code.size() < 2 || code.size() > 8 || !std::all_of(code.begin(), code.end(), is_digit)) return std::nullopt;
  if (rest.empty()) return std::nullopt;
  return AccountCell{std::string(code), std::string(rest)};
}

std::optional<std::string> parse_amount_cell(const xlsx::Cell& cell) {
  if (cell.kind == xlsx::CellKind::Number) {
    // The number's own text, rounded to cents half away from zero as a bookkeeper would.
    auto exact = exact_number(cell.text);
    if (!exact) return std::nullopt;
    // Gives two decimals: 1234.5 becomes "1234.50" and -2.345 becomes "-2.35". The conversion
    // reports overflow by throwing, which the catch turns into no amount.
    try {
      return exact->round_dp_half_away(2).rescaled(2).to_string();
    } catch (const DecimalOverflow&) {
      return std::nullopt;
    }
  }
  if (cell.kind != xlsx::CellKind::Text) return std::nullopt;
  std::string text(trim(cell.text));
  if (text.empty()) return std::nullopt;
  // Spaces may group thousands: "1 234,56" becomes "1234,56" here and "1234.56" below.
  std::erase(text, ' ');
  std::size_t comma = text.rfind(',');
  std::size_t point = text.rfind('.');
  // With both marks present the last one is the decimal mark and the other only groups, so
  // "1.234,56" and "1,234.56" both become "1234.56". A comma without a point counts as the decimal
  // mark.
  if (comma != std::string::npos && point != std::string::npos) {
    if (point > comma) {
      std::erase(text, ',');
    } else {
      std::erase(text, '.');
      std::replace(text.begin(), text.end(), ',', '.');
    }
  } else if (comma != std::string::npos) {
    std::replace(text.begin(), text.end(), ',', '.');
  }
  // An optional sign, digits and at most one decimal point; nothing else (no currency signs).
  std::string_view body = text;
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  bool digit = false;
  int points = 0;
  for (char c : body) {
    if (is_digit(c)) {
      digit = true;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // Repeated commas became points above, so "1,234,567" arrives as "1.234.567" and is refused
  // here.
  if (!digit || points > 1) return std::nullopt;
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  auto value = Decimal::parse(text);
  if (!value) return std::nullopt;
  // Typed text is not rounded to cents, unlike a number cell.
  return value->to_string();
}

std::expected<TrialBalanceSheet, std::string> analyse_trial_balance_rows(const xlsx::Grid& grid) {
  TrialBalanceSheet sheet;
  sheet.year = find_year(grid);

  const std::size_t columns = grid.columns();
  // A cell without text reads as empty, which classifies as None.
  auto lower_text = [&](std::size_t r, std::size_t c) {
    auto text = cell_text(grid.at(r, c));
    return text ? ascii_lower(*text) : std::string();
  };
  std::optional<std::size_t> header_row;
  // A row is a candidate when one of its own cells names a role. Only then is it read together
  // with the row below, and the search stops at the first row accepted.
  for (std::size_t r = 0; r < std::min(grid.rows(), kHeaderRows) && !header_row; ++r) {
    bool candidate = false;
    for (std::size_t c = 0; c < columns && !candidate; ++c) {
      candidate = classify_trial_balance_header(lower_text(r, c)) != ColumnRole::None;
    }
    if (!candidate) continue;
    ColumnMapping mapping;
    for (std::size_t c = 0; c < columns; ++c) {
      std::string header = lower_text(r, c);
      // Joins a header split over two rows: "correctie" above "beginbalans" becomes "correctie
      // beginbalans", which neither half would match alone.
      if (r + 1 < grid.rows()) {
        std::string below = lower_text(r + 1, c);
        if (!below.empty()) header += " " + below;
      }
      std::string_view trimmed = trim(header);
      if (trimmed.empty()) continue;
      // When several columns have the same role, the leftmost one is used.
      auto keep_first = [&](std::optional<std::uint64_t>& slot) {
        if (!slot) slot = c;
      };
      switch (classify_trial_balance_header(trimmed)) {
        case ColumnRole::Correction: keep_first(mapping.correctie_begin_col); break;
        case ColumnRole::YearEnd: keep_first(mapping.vjp_col); break;
        case ColumnRole::AnnualAccounts: keep_first(mapping.jaarrekening_col); break;
        case ColumnRole::Internal: keep_first(mapping.interne_col); break;
        case ColumnRole::None: break;
      }
    }
    // Only these two columns can feed a proposal by default, so a row with just internal or
    // annual-accounts headers is passed over and the search goes on.
    if (mapping.correctie_begin_col || mapping.vjp_col) {
      header_row = r;
      sheet.mapping = mapping;
    }
  }
  if (!header_row) {
    return std::unexpected("geen 'correctie beginbalans' of 'vjp's' kolom gevonden — is dit echt een brugstaat?");
  }
  // Set after the mapping was copied in whole, and counted from 0, unlike the row numbers stored
  // in the rows.
  sheet.mapping.header_row = *header_row;

  // The row right below the header may hold its second line, so data starts one row later.
  const std::size_t first_data = *header_row + 2;
  // Counts per column the cells that read as a code and a description; the column with the most
  // becomes the account column.
  std::vector<std::size_t> hits(columns, 0);
  for (std::size_t r = first_data; r < grid.rows(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      auto text = cell_text(grid.at(r, c));
      if (text && parse_account_cell(*text)) ++hits[c];
    }
  }
  auto best = std::max_element(hits.begin(), hits.end());  // the leftmost on a tie
  // Two hits are required because a single stray cell such as "31 december" also reads as code and
  // description. The first test covers a grid without columns.
  if (best == hits.end() || *best < 2) return std::unexpected("geen kolom met rekeningnummers gevonden");
  const std::size_t account_col = static_cast<std::size_t>(best - hits.begin());
  sheet.mapping.account_col = account_col;

  auto amount_at = [&](std::size_t r, const std::optional<std::uint64_t>& column) -> std::optional<std::string> {
    if (!column || *column >= columns) return std::nullopt;
    return parse_amount_cell(grid.at(r, *column));
  };
  for (std::size_t r = first_data; r < grid.rows(); ++r) {
    auto text = cell_text(grid.at(r, account_col));
    if (!text) continue;
    auto account = parse_account_cell(*text);
    // Rows without an account cell, such as headings and totals, are skipped.
    if (!account) continue;
    const ColumnMapping& m = sheet.mapping;
    // The row number counts from 1, so grid row 4 is stored as 5.
    sheet.rows.push_back(AccountRow{r + 1, std::move(account->account_id), std::move(account->description),
                                    amount_at(r, m.interne_col), amount_at(r, m.correctie_begin_col),
                                    amount_at(r, m.vjp_col), amount_at(r, m.jaarrekening_col)});
  }
  if (sheet.rows.empty()) sheet.warnings.push_back("geen data-rijen herkend — is de juiste sheet open?");
  return sheet;
}

std::expected<TrialBalanceSheet, std::string> read_trial_balance_sheet(std::string_view bytes) {
  auto reason = [](const DomainError& error) { return error.text().empty() ? error.message() : error.text(); };
  auto workbook = xlsx::Workbook::open(bytes);
  if (!workbook) return std::unexpected("kan xlsx niet openen: " + reason(workbook.error()));
  if (workbook->sheet_names().empty()) return std::unexpected("geen sheets in xlsx");
  // Only the first sheet is read; the check above makes sure that there is one.
  auto grid = workbook->read_sheet(0);
  if (!grid) return std::unexpected("kan sheet niet lezen: " + reason(grid.error()));
  return analyse_trial_balance_rows(*grid);
}

Proposal build_opening_proposal(const TrialBalanceSheet& sheet, const ProposalConfig& config) {
  Proposal proposal;
  proposal.warnings = sheet.warnings;
  const std::string journal = non_blank_or(config.journal_id, "MEMO");
  const std::int32_t year = config.fiscal_year;

  // A column given in the configuration takes precedence over the one found in the header.
  EntrySettings correction{
      config.include_correctie.on,
      config.correctie_col_override ? config.correctie_col_override : sheet.mapping.correctie_begin_col,
      non_empty_or(config.date_correctie, fmt::format("{}-01-01", year)),
      fmt::format("Correctie beginbalans {}", year),
      non_blank_or(config.tegen_rek_correctie, "99997"),
      "correctie beginbalans"};
  EntrySettings year_end{config.include_vjp.on,
                         config.vjp_col_override ? config.vjp_col_override : sheet.mapping.vjp_col,
                         non_empty_or(config.date_vjp, fmt::format("{}-12-31", year)),
                         fmt::format("VJP's {}", year),
                         non_blank_or(config.tegen_rek_vjp, "99998"),
                         "vjp's"};
  // Both calls append to the same proposal, so the correction and its warnings come before the
  // year-end entry.
  add_entry(sheet, correction, journal, proposal);
  add_entry(sheet, year_end, journal, proposal);
  return proposal;
}

std::int32_t default_proposal_year(const TrialBalanceSheet& sheet) {
  if (sheet.year) return *sheet.year;
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock::now()));
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900, and the last subtraction picks the previous year: 125 gives 2024.
  return local.tm_year + 1900 - 1;
}

// Repeats the default accounts and dates of build_opening_proposal, so a default changed there
// must be changed here too.
ProposalConfigEcho echo_proposal_config(const ProposalConfig& config) {
  const std::string year = std::to_string(config.fiscal_year);
  return {config.fiscal_year,
          config.tegen_rek_correctie.value_or("99997"),
          config.tegen_rek_vjp.value_or("99998"),
          config.date_correctie.value_or(year + "-01-01"),
          config.date_vjp.value_or(year + "-12-31"),
          config.include_correctie.on,
          config.include_vjp.on};
}

}  // namespace mendavor::bookings
