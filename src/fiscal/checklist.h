// The year-end checklist: nine fixed steps that prepare a year's close. Per company, year and
// step the human decision is stored (completed by whom and when, not applicable, notes); the
// automatic side (a verdict and the figures behind it) is worked out from the books on every read
// and never stored. The server combines neither side into an overall verdict.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::fiscal {

// The steps in answer order; the only keys a step update accepts (case included).
inline constexpr std::array<std::string_view, 9> kChecklistSteps = {
    "bank_imported",           // verdict: no unbooked bank lines of the year
    "invoices_booked",         // verdict: no pending mailbox messages of the year
    "inventory",               //
    "private_drawings",        // figure: the private drawings account's balance
    "depreciation",            // verdict: every depreciable asset has its expense booked
    "prepayments",             //
    "vat_returns_filed",       // verdict: four quarters or twelve months filed
    "annual_report_approved",  //
    "periods_closed",          // verdict: every period of the year closed
};

// Ok for a catalogue key; Validation "error.invalid_step_key" otherwise.
Result<void> require_checklist_step(std::string_view key);

// The stored decision on a step. Open: neither completed nor not applicable; completed:
// `completed_at` set ("%Y-%m-%d %H:%M:%S", UTC); not applicable: `marked_na` and not completed.
struct StepDecision {
  std::optional<std::string> completed_at;
  std::optional<std::string> completed_by;  // a user id
  bool marked_na = false;
  std::optional<std::string> notes;

  friend bool operator==(const StepDecision&, const StepDecision&) = default;
};

// A decision with the display name of whoever completed it: the user's display name, else the
// user name, else the stored id itself (a user who no longer exists); none when nobody did.
struct StoredStep {
  StepDecision decision;
  std::optional<std::string> completed_by_name;
};

// What a step update asks; an absent member leaves its part of the decision as it is.
struct StepChange {
  std::optional<bool> completed;
  std::optional<bool> marked_na;
  std::optional<std::string> notes;
};

// The decision after `change`, applied in this order: `marked_na` (true also clears the
// completion), then `completed` (true: completed `now` by `user`, and applicable again; false:
// not completed, `marked_na` kept), then `notes`.
StepDecision apply_step_change(StepDecision decision, const StepChange& change, const std::optional<std::string>& user,
                               std::string_view now);

std::optional<std::string> completer_name(const std::optional<std::string>& completed_by,
                                          const std::optional<std::string>& display_name,
                                          const std::optional<std::string>& username);

// The figures of the automatic side; an empty one is a figure whose query failed (logged).
struct ChecklistFigures {
  std::optional<std::int64_t> unbooked_bank_lines;
  std::optional<std::int64_t> pending_messages;
  std::optional<std::int64_t> assets_missing_depreciation;
  std::optional<std::int64_t> depreciable_assets;
  std::optional<std::int64_t> quarters_filed;
  std::optional<std::int64_t> months_filed;
  std::optional<std::int64_t> closed_periods;
  std::optional<std::int64_t> all_periods;
  std::optional<Decimal> drawings_balance;  // debit minus credit on the private drawings account
};

// One figure behind a verdict: a count, an amount, a flag, or unknown (its query failed).
using Figure = std::variant<std::monostate, std::int64_t, Decimal, bool>;
struct DetailFigure {
  std::string_view name;
  Figure value;
};

struct ChecklistStep {
  std::string_view key;
  StoredStep stored;
  std::optional<bool> auto_status;                       // none: the step has no verdict, or it is unknown
  std::optional<std::vector<DetailFigure>> auto_detail;  // none: the step has no figures
};

// The nine steps from the stored decisions (by key; keys outside the catalogue are ignored) and
// the figures. A verdict that rests on an unknown figure is unknown, never a success.
std::vector<ChecklistStep> checklist_steps(const std::map<std::string, StoredStep, std::less<>>& stored,
                                           const ChecklistFigures& figures);

// The checklist of `fiscal_year`, read in one snapshot. Failure: Storage when the stored
// decisions cannot be read (a failing figure is only unknown).
Result<std::vector<ChecklistStep>> read_checklist(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year);

// Applies `change` to the step's decision (a step without a row starts open) and stores it, the
// read and the write under one write lock, so two updates of one step cannot undo each other.
// The row is written even when nothing changes. Failure: Validation "error.invalid_step_key";
// Storage (the row stays as it was).
Result<StoredStep> update_checklist_step(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                         std::string_view step_key, const StepChange& change,
                                         const std::optional<std::string>& user);

}  // namespace mendavor::fiscal
