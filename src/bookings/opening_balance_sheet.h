// The trial-balance spreadsheet (a "saldibalans" or "brugstaat") read into account rows, and the
// opening bookings proposed from it: a correction of the opening balance and the year-end items
// (VJP's). Nothing here touches the database or books anything; the client reviews the proposal
// and books it through the ordinary booking routes.
//
//   auto sheet = bookings::read_trial_balance_sheet(file_bytes);
//   if (!sheet) return parse_error(sheet.error());
//   auto proposal = bookings::build_opening_proposal(*sheet, config);
//
// Amounts stay exact decimals throughout: text cells are read as decimal text, number cells from
// the number's text in the file, never through floating point. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/cell.h"

namespace mendavor::bookings {

// Columns of the sheet (0-based within the used range) holding each kind of figure.
struct ColumnMapping {
  std::optional<std::uint64_t> account_col;
  std::optional<std::uint64_t> interne_col;
  std::optional<std::uint64_t> correctie_begin_col;
  std::optional<std::uint64_t> vjp_col;
  std::optional<std::uint64_t> jaarrekening_col;
  std::optional<std::uint64_t> header_row;
};

// One account of the sheet with its figures as exact decimal texts ("1234.50").
struct AccountRow {
  std::uint64_t source_row = 0;  // 1-based row within the used range
  std::string account_id;
  std::string description;
  std::optional<std::string> interne;
  std::optional<std::string> correctie_begin;
  std::optional<std::string> vjp;
  std::optional<std::string> jaarrekening;
};

struct TrialBalanceSheet {
  ColumnMapping mapping;
  std::vector<AccountRow> rows;
  std::vector<std::string> warnings;
  std::optional<std::int32_t> year;
};

// A switch that is on unless the request says otherwise.
struct OnByDefault {
  bool on = true;
};

struct ProposalConfig {
  std::int32_t fiscal_year = 0;
  std::optional<std::string> journal_id;
  std::optional<std::string> tegen_rek_correctie;
  std::optional<std::string> tegen_rek_vjp;
  std::optional<std::string> date_correctie;
  std::optional<std::string> date_vjp;
  std::optional<std::uint64_t> correctie_col_override;
  std::optional<std::uint64_t> vjp_col_override;
  OnByDefault include_correctie;
  OnByDefault include_vjp;
};

struct ProposedLine {
  std::string account_id;
  std::optional<std::string> debit;
  std::optional<std::string> credit;
  std::string description;
};

struct ProposedEntry {
  std::string journal_id;
  std::string date;
  std::string description;
  std::vector<ProposedLine> lines;
};

struct Proposal {
  std::vector<ProposedEntry> entries;
  std::vector<std::string> warnings;
};

// Reads the first worksheet of an xlsx file. Failure: a Dutch text for the user, one of
// "kan xlsx niet openen: ..." (not a workbook, damaged, or beyond the reader's size caps),
// "geen sheets in xlsx", "kan sheet niet lezen: ...", the missing-header text and
// "geen kolom met rekeningnummers gevonden".
std::expected<TrialBalanceSheet, std::string> read_trial_balance_sheet(std::string_view bytes);

// The analysis of an already read grid (the steps after opening the workbook).
std::expected<TrialBalanceSheet, std::string> analyse_trial_balance_rows(const xlsx::Grid& grid);

// The role of a lower-cased header text; used by the header search.
enum class ColumnRole { None, Correction, YearEnd, AnnualAccounts, Internal };
ColumnRole classify_trial_balance_header(std::string_view lower_text);

// "0100 Gebouwen" -> {"0100", "Gebouwen"}; nullopt for anything else.
struct AccountCell {
  std::string account_id;
  std::string description;
};
std::optional<AccountCell> parse_account_cell(std::string_view text);

// The amount of a cell as exact decimal text; nullopt when the cell gives none.
std::optional<std::string> parse_amount_cell(const xlsx::Cell& cell);

// Up to two proposed entries with their warnings. Cannot fail.
Proposal build_opening_proposal(const TrialBalanceSheet& sheet, const ProposalConfig& config);

// The year of a proposal asked without a configuration: the sheet's, else last year (local time).
std::int32_t default_proposal_year(const TrialBalanceSheet& sheet);

// The configuration as the answer shows it: an absent value as the default it stood for (a blank
// one is shown as sent).
struct ProposalConfigEcho {
  std::int32_t fiscal_year = 0;
  std::string tegen_rek_correctie;
  std::string tegen_rek_vjp;
  std::string date_correctie;
  std::string date_vjp;
  bool include_correctie = true;
  bool include_vjp = true;
};
ProposalConfigEcho echo_proposal_config(const ProposalConfig& config);

}  // namespace mendavor::bookings
