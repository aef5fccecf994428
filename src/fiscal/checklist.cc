// The year-end checklist: the step rules, the verdicts, and the read and update of the steps.
#include "fiscal/checklist.h"

#include <algorithm>

#include "core/clock.h"
#include "fiscal/checklist_store.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::fiscal {
namespace {

using Counted = std::optional<std::int64_t>;

Figure figure(const Counted& count) {
  return count ? Figure(*count) : Figure();
}

// A verdict on one count: unknown when the count is.
std::optional<bool> none_left(const Counted& count) {
  if (!count) return std::nullopt;
  return *count == 0;
}

// Four quarters or twelve months filed; false only when both counts are known and short.
std::optional<bool> returns_filed(const ChecklistFigures& f) {
  if ((f.quarters_filed && *f.quarters_filed >= 4) || (f.months_filed && *f.months_filed >= 12)) return true;
  if (!f.quarters_filed || !f.months_filed) return std::nullopt;
  return false;
}

// A year without periods has nothing closed; otherwise all its periods must be.
std::optional<bool> periods_closed(const ChecklistFigures& f) {
  if (f.all_periods == 0) return false;
  if (!f.all_periods || !f.closed_periods) return std::nullopt;
  return *f.closed_periods >= *f.all_periods;
}

void add_automatic_side(ChecklistStep& step, const ChecklistFigures& f) {
  using Detail = std::vector<DetailFigure>;
  const std::string_view key = step.key;
  if (key == "bank_imported") {
    step.auto_status = none_left(f.unbooked_bank_lines);
    step.auto_detail = Detail{{"pending", figure(f.unbooked_bank_lines)}};
  } else if (key == "invoices_booked") {
    step.auto_status = none_left(f.pending_messages);
    step.auto_detail = Detail{{"pending", figure(f.pending_messages)}};
  } else if (key == "private_drawings") {
    step.auto_detail = Detail{{"account_balance", f.drawings_balance ? Figure(*f.drawings_balance) : Figure()}};
  } else if (key == "depreciation") {
    if (f.depreciable_assets == 0) {
      step.auto_detail = Detail{{"no_assets", true}};
    } else {
      if (f.depreciable_assets) step.auto_status = none_left(f.assets_missing_depreciation);
      step.auto_detail = Detail{{"assets_total", figure(f.depreciable_assets)},
                                {"assets_missing_depreciation", figure(f.assets_missing_depreciation)}};
    }
  } else if (key == "vat_returns_filed") {
    step.auto_status = returns_filed(f);
    step.auto_detail = Detail{{"quarters_filed", figure(f.quarters_filed)}, {"months_filed", figure(f.months_filed)}};
  } else if (key == "periods_closed") {
    step.auto_status = periods_closed(f);
    step.auto_detail = Detail{{"closed", figure(f.closed_periods)}, {"total", figure(f.all_periods)}};
  }
}

}  // namespace

Result<void> require_checklist_step(std::string_view key) {
  if (std::ranges::find(kChecklistSteps, key) == kChecklistSteps.end()) {
    return fail(DomainError::validation("error.invalid_step_key"));
  }
  return {};
}

StepDecision apply_step_change(StepDecision decision, const StepChange& change, const std::optional<std::string>& user,
                               std::string_view now) {
  if (change.marked_na) {
    decision.marked_na = *change.marked_na;
    if (decision.marked_na) {
      decision.completed_at.reset();
      decision.completed_by.reset();
    }
  }
  if (change.completed == true) {
    decision.completed_at = std::string(now);
    decision.completed_by = user;
    decision.marked_na = false;
  } else if (change.completed == false) {
    decision.completed_at.reset();
    decision.completed_by.reset();
  }
  if (change.notes) decision.notes = change.notes;
  return decision;
}

std::optional<std::string> completer_name(const std::optional<std::string>& completed_by,
                                          const std::optional<std::string>& display_name,
                                          const std::optional<std::string>& username) {
  if (!completed_by) return std::nullopt;
  if (display_name) return display_name;
  if (username) return username;
  return completed_by;
}

std::vector<ChecklistStep> checklist_steps(const std::map<std::string, StoredStep, std::less<>>& stored,
                                           const ChecklistFigures& figures) {
  std::vector<ChecklistStep> steps;
  steps.reserve(kChecklistSteps.size());
  for (std::string_view key : kChecklistSteps) {
    ChecklistStep step{key, {}, std::nullopt, std::nullopt};
    if (auto it = stored.find(key); it != stored.end()) step.stored = it->second;
    add_automatic_side(step, figures);
    steps.push_back(std::move(step));
  }
  return steps;
}

Result<std::vector<ChecklistStep>> read_checklist(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year) {
  auto db = TRY(pool.begin());
  auto stored = TRY(load_step_decisions(db, company_id, fiscal_year));
  const std::string drawings_account = storage::get_setting(db, company_id, "private_drawings_account", "21000");
  const ChecklistFigures figures = load_checklist_figures(db, company_id, fiscal_year, drawings_account);
  TRY(db.commit());
  return checklist_steps(stored, figures);
}

Result<StoredStep> update_checklist_step(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                         std::string_view step_key, const StepChange& change,
                                         const std::optional<std::string>& user) {
  TRY(require_checklist_step(step_key));
  auto db = TRY(pool.begin_immediate());
  StepDecision current = TRY(load_step_decision(db, company_id, fiscal_year, step_key)).value_or(StepDecision{});
  StepDecision updated = apply_step_change(std::move(current), change, user, clock::to_sql_datetime(clock::now()));
  TRY(store_step_decision(db, company_id, fiscal_year, step_key, updated));
  std::optional<std::string> name = user_display_name(db, updated.completed_by);
  TRY(db.commit());
  return StoredStep{std::move(updated), std::move(name)};
}

}  // namespace mendavor::fiscal
