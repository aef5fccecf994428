// The SQL of the stakeholders, profit shares, capital mutations and the year-end corrections,
// with bound parameters only.
#include "annual_report/stakeholder_store.h"

#include <fmt/format.h>

#include "annual_report/decimal_field.h"
#include "annual_report/year_end_corrections.h"
#include "core/amounts.h"
#include "core/validation.h"
#include "core/value_checks.h"
#include "crypto/random.h"
#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "ledger/reference_checks.h"
#include "posting/post_booking.h"
#include "storage/row.h"
#include "storage/settings.h"

namespace mendavor::annual_report::store {
namespace {

namespace ar = mendavor::annual_report;
using storage::Row;

constexpr std::string_view kStakeholderColumns =
    "SELECT id, company_id, name, role, share_pct, capital_account_id, current_account_id, interest_rate_pct, "
    "sort_order FROM stakeholders ";

constexpr std::string_view kProfitShareColumns =
    "SELECT id, stakeholder_id, fiscal_year, share_pct, fixed_interest_amount, notes FROM partner_profit_shares ";

constexpr std::string_view kUpsertProfitShare =
    "INSERT INTO partner_profit_shares (company_id, stakeholder_id, fiscal_year, share_pct, fixed_interest_amount, "
    "notes, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now')) "
    "ON CONFLICT(company_id, stakeholder_id, fiscal_year) DO UPDATE SET share_pct = excluded.share_pct, "
    "fixed_interest_amount = excluded.fixed_interest_amount, notes = excluded.notes, updated_at = datetime('now') "
    "RETURNING id";

// The year's bookings (less period 0 and opening journals) first, then their lines by the booking
// key, then each line's account: the join order is pinned so the plan does not hang on statistics.
constexpr std::string_view kNetResultLines =
    "SELECT visit_rows(tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND t.period_number <> 0 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening') AND la.account_type = 'ProfitLoss'";

// A stakeholder's few accounts first (idx_tl_account), then each line's booking by its key: the
// cost follows the lines on those accounts, not the size of the year.
constexpr std::string_view kMovementLines =
    "SELECT visit_rows(tl.debit_credit, COALESCE(tl.base_amount, tl.amount), t.period_number, j.journal_type) "
    "FROM transaction_lines tl CROSS JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE tl.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND tl.account_id IN ({})";

constexpr std::string_view kEnsureOpeningJournal =
    "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
    "VALUES (?1, ?2, 'Opening balance', 'Opening')";
constexpr std::string_view kEnsureMemoJournal =
    "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES (?1, ?2, 'Memoriaal', "
    "'Memorial')";

constexpr std::string_view kInsertStakeholder =
    "INSERT INTO stakeholders (id, company_id, name, role, share_pct, capital_account_id, current_account_id, "
    "interest_rate_pct, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

storage::Params stakeholder_params(const Stakeholder& s) {
  return {s.id,
          s.company_id,
          s.name,
          s.role,
          s.share_pct,
          s.capital_account_id,
          s.current_account_id,
          s.interest_rate_pct,
          s.sort_order};
}

Result<Stakeholder> stakeholder_from_row(const Row& row) {
  return Stakeholder{
      .id = TRY(row.text("id")),
      .company_id = TRY(row.text("company_id")),
      .name = TRY(row.text("name")),
      .role = TRY(row.text("role")),
      .share_pct = TRY(row.text("share_pct")),
      .capital_account_id = TRY(row.optional_text("capital_account_id")),
      .current_account_id = TRY(row.optional_text("current_account_id")),
      .interest_rate_pct = TRY(row.optional_text("interest_rate_pct")),
      .sort_order = TRY(row.int64("sort_order")),
  };
}

template <class Db>
Result<std::optional<Stakeholder>> find_stakeholder(Db& db, std::string_view company_id, std::string_view id) {
  auto row =
      TRY(db.fetch_optional(std::string(kStakeholderColumns) + "WHERE id = ?1 AND company_id = ?2", {id, company_id}));
  if (!row) return std::optional<Stakeholder>{};
  return std::optional<Stakeholder>(TRY(stakeholder_from_row(*row)));
}

template <class Db>
Result<AccountMovements> movements_of(Db& db, std::string_view company_id, std::int32_t fiscal_year,
                                      std::span<const std::string> account_ids) {
  ar::MovementFold fold;
  if (account_ids.empty()) return fold.result();
  std::string placeholders;
  storage::Params params = {company_id, fiscal_year};
  for (const auto& account : account_ids) {
    if (!placeholders.empty()) placeholders += ", ";
    placeholders += fmt::format("?{}", params.size() + 1);
    params.emplace_back(account);
  }
  std::optional<DomainError> failure;
  TRY(db.visit_rows(fmt::format(fmt::runtime(kMovementLines), placeholders), params, [&](const storage::RowView& row) {
    auto added = fold.add(row.text(0).value_or(""), row.text(1).value_or(""), row.int64(2), row.text(3));
    if (!added) failure = std::move(added).error();
    return !failure;
  }));
  if (failure) return fail(std::move(*failure));
  return fold.result();
}

// target - current; Validation kAmountOutOfRange when it leaves the decimal range.
Result<Decimal> correction_amount(const Decimal& target, const Decimal& current) {
  auto difference = target.checked_sub(current);
  if (!difference) return fail(DomainError::validation(std::string(ar::kAmountOutOfRange)));
  return *difference;
}

// Writes the correction in `tx` once its period is open and its journal exists (made by
// `ensure_journal` when missing; an existing journal stays as it is), and commits; the number.
// A correction like an earlier one (unless `force`) gives the warning and is not committed: the
// caller drops `tx`, which takes the journal back as well.
Result<std::variant<posting::DuplicateWarning, std::int64_t>> book_correction(storage::DbTransaction& tx,
                                                                              const Transaction& booking,
                                                                              std::string_view ensure_journal,
                                                                              bool force) {
  (void)tx.execute(ensure_journal, {booking.company_id, booking.journal_id});  // its failure is no reason to stop
  auto written = TRY(posting::write(tx, booking, posting::Source::Capital, force));
  if (std::holds_alternative<std::int64_t>(written)) TRY(tx.commit());
  return written;
}

// The capital and current accounts that `named` (the new stakeholder, or the fields an update
// sets) names are accounts of the company.
template <class Named>
Result<void> require_stakeholder_accounts(storage::DbTransaction& tx, std::string_view company_id, const Named& named) {
  return ledger::require_ledger_accounts(tx, company_id, {named.capital_account_id, named.current_account_id});
}

// A percentage a stakeholder's row stores: a plain decimal from 0 to 100.
Result<void> check_percentage_text(std::string_view text, std::string_view field) {
  TRY(ar::parse_decimal_field(text, field));
  return require_percentage(field, TRY(require_decimal(field, text)));
}

}  // namespace

// ---------------------------------------------------------------- stakeholders

Result<std::vector<Stakeholder>> list_stakeholders(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(std::string(kStakeholderColumns) + "WHERE company_id = ?1 ORDER BY sort_order, name",
                                 {company_id}));
  std::vector<Stakeholder> stakeholders;
  stakeholders.reserve(rows.size());
  for (const Row& row : rows) stakeholders.push_back(TRY(stakeholder_from_row(row)));
  return stakeholders;
}

Result<void> insert_stakeholder(storage::DbTransaction& tx, const Stakeholder& s) {
  TRY(tx.execute(kInsertStakeholder, stakeholder_params(s)));
  return {};
}

Result<std::string> create_stakeholder(storage::Pool& pool, std::string_view company_id,
                                       const CreateStakeholderBody& body) {
  if (is_blank(body.name)) return fail(DomainError::validation("error.annual_report.name_required"));
  Stakeholder stakeholder{.id = {},
                          .company_id = std::string(company_id),
                          .name = body.name,
                          .role = body.role.value_or("partner"),
                          .share_pct = body.share_pct.value_or("100.00"),
                          .capital_account_id = body.capital_account_id,
                          .current_account_id = body.current_account_id,
                          .interest_rate_pct = body.interest_rate_pct.value_or("0"),
                          .sort_order = body.sort_order.value_or(0)};
  TRY(ar::validate_stakeholder_role(stakeholder.role));
  TRY(check_percentage_text(stakeholder.share_pct, "share_pct"));
  TRY(check_percentage_text(*stakeholder.interest_rate_pct, "interest_rate_pct"));
  stakeholder.id = TRY(crypto::new_uuid_v4());
  auto tx = TRY(pool.begin_immediate());
  TRY(require_stakeholder_accounts(tx, company_id, body));
  TRY(insert_stakeholder(tx, stakeholder));
  TRY(tx.commit());
  return stakeholder.id;
}

Result<void> update_stakeholder(storage::Pool& pool, std::string_view company_id,
                                const UpdateStakeholderBody& changes) {
  auto tx = TRY(pool.begin_immediate());
  auto stored = TRY(find_stakeholder(tx, company_id, changes.id));
  if (!stored) return fail(DomainError::not_found("Stakeholder", changes.id));
  Stakeholder s = std::move(*stored);
  if (changes.name) s.name = *changes.name;
  if (is_blank(s.name)) return fail(DomainError::validation("error.annual_report.name_required"));
  if (changes.role) {
    TRY(ar::validate_stakeholder_role(*changes.role));
    s.role = *changes.role;
  }
  if (changes.share_pct) {
    TRY(check_percentage_text(*changes.share_pct, "share_pct"));
    s.share_pct = *changes.share_pct;
  }
  if (changes.interest_rate_pct) {
    TRY(check_percentage_text(*changes.interest_rate_pct, "interest_rate_pct"));
    s.interest_rate_pct = *changes.interest_rate_pct;
  }
  TRY(require_stakeholder_accounts(tx, company_id, changes));
  if (changes.capital_account_id) s.capital_account_id = *changes.capital_account_id;
  if (changes.current_account_id) s.current_account_id = *changes.current_account_id;
  if (changes.sort_order) s.sort_order = *changes.sort_order;
  TRY(tx.execute(
      "UPDATE stakeholders SET name = ?1, role = ?2, share_pct = ?3, capital_account_id = ?4, current_account_id = ?5, "
      "interest_rate_pct = ?6, sort_order = ?7 WHERE id = ?8 AND company_id = ?9",
      {s.name, s.role, s.share_pct, s.capital_account_id, s.current_account_id, s.interest_rate_pct, s.sort_order,
       changes.id, company_id}));
  return tx.commit();
}

Result<bool> delete_stakeholder(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return TRY(pool.execute("DELETE FROM stakeholders WHERE id = ?1 AND company_id = ?2", {id, company_id})) > 0;
}

// ---------------------------------------------------------------- profit shares

Result<std::vector<ProfitShareRow>> list_profit_shares(storage::Pool& pool, std::string_view company_id,
                                                       std::optional<std::int32_t> fiscal_year) {
  std::string sql(kProfitShareColumns);
  storage::Params params = {company_id};
  if (fiscal_year) {
    sql += "WHERE company_id = ?1 AND fiscal_year = ?2 ORDER BY stakeholder_id";
    params.emplace_back(*fiscal_year);
  } else {
    sql += "WHERE company_id = ?1 ORDER BY fiscal_year DESC, stakeholder_id";
  }
  auto rows = TRY(pool.fetch_all(sql, params));
  std::vector<ProfitShareRow> shares;
  shares.reserve(rows.size());
  for (const Row& row : rows) {
    shares.push_back(ProfitShareRow{
        .id = TRY(row.int64("id")),
        .company_id = std::string(company_id),
        .stakeholder_id = TRY(row.text("stakeholder_id")),
        .fiscal_year = static_cast<std::int32_t>(TRY(row.int64("fiscal_year"))),
        .share_pct = TRY(row.text("share_pct")),
        .fixed_interest_amount = TRY(row.text("fixed_interest_amount")),
        .notes = TRY(row.optional_text("notes")),
    });
  }
  return shares;
}

Result<std::int64_t> save_profit_share(storage::Pool& pool, std::string_view company_id, const ProfitShareRow& row) {
  if (is_blank(row.stakeholder_id)) return fail(DomainError::validation("stakeholder_id is verplicht"));
  const std::string interest = row.fixed_interest_amount.value_or("0");
  if (!Decimal::parse(row.share_pct)) {
    return fail(DomainError::validation(fmt::format("share_pct '{}' is geen geldig getal", row.share_pct)));
  }
  if (!Decimal::parse(interest)) {
    return fail(DomainError::validation(fmt::format("fixed_interest_amount '{}' is geen geldig getal", interest)));
  }
  TRY(require_book_year("fiscal_year", row.fiscal_year));
  TRY(require_percentage("share_pct", *Decimal::parse(row.share_pct)));
  auto tx = TRY(pool.begin_immediate());
  const std::int64_t id = TRY(save_profit_share(tx, company_id, row));
  TRY(tx.commit());
  return id;
}

Result<std::int64_t> save_profit_share(storage::DbTransaction& tx, std::string_view company_id,
                                       const ProfitShareRow& row) {
  // The foreign key alone would take a stakeholder of any company, whose deletion would then
  // remove this company's row.
  if (!TRY(tx.fetch_optional("SELECT 1 FROM stakeholders WHERE id = ?1 AND company_id = ?2",
                             {row.stakeholder_id, company_id}))) {
    return fail(DomainError::not_found("Stakeholder", row.stakeholder_id));
  }
  const std::int64_t id =
      TRY(tx.fetch_int(kUpsertProfitShare, {company_id, row.stakeholder_id, row.fiscal_year, row.share_pct,
                                            row.fixed_interest_amount.value_or("0"), row.notes}));
  return id;
}

Result<bool> delete_profit_share(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  return TRY(pool.execute("DELETE FROM partner_profit_shares WHERE id = ?1 AND company_id = ?2", {id, company_id})) > 0;
}

// ---------------------------------------------------------------- capital mutations

Result<Decimal> year_net_result(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  Decimal debit, credit;
  std::optional<DomainError> failure;
  TRY(pool.visit_rows(kNetResultLines, {company_id, fiscal_year}, [&](const storage::RowView& row) {
    auto added = ar::add_to_side(debit, credit, row.text(0).value_or(""), row.text(1).value_or(""));
    if (!added) failure = std::move(added).error();
    return !failure;
  }));
  if (failure) return fail(std::move(*failure));
  return correction_amount(credit, debit);
}

Result<std::unordered_map<std::string, ProfitShareOverride>> profit_share_overrides(storage::Pool& pool,
                                                                                    std::string_view company_id,
                                                                                    std::int32_t fiscal_year) {
  auto rows =
      TRY(pool.fetch_all("SELECT stakeholder_id, share_pct, fixed_interest_amount FROM partner_profit_shares "
                         "WHERE company_id = ?1 AND fiscal_year = ?2",
                         {company_id, fiscal_year}));
  std::unordered_map<std::string, ProfitShareOverride> overrides;
  for (const Row& row : rows) {
    overrides[TRY(row.text("stakeholder_id"))] = {
        .share_pct = amount_or_zero(row.lenient_text("share_pct").value_or("")),
        .fixed_interest_amount = amount_or_zero(row.lenient_text("fixed_interest_amount").value_or("")),
    };
  }
  return overrides;
}

Result<AccountMovements> stakeholder_account_movements(storage::Pool& pool, std::string_view company_id,
                                                       std::int32_t fiscal_year,
                                                       std::span<const std::string> account_ids) {
  return movements_of(pool, company_id, fiscal_year, account_ids);
}

Result<AccountMovements> stakeholder_account_movements(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year,
                                                       std::span<const std::string> account_ids) {
  return movements_of(db, company_id, fiscal_year, account_ids);
}

Result<CapitalMutationOverview> capital_mutation_overview(storage::Pool& pool, std::string_view company_id,
                                                          std::int32_t fiscal_year) {
  CapitalMutationOverview overview{.net_result = TRY(year_net_result(pool, company_id, fiscal_year)), .partners = {}};
  const auto overrides = TRY(profit_share_overrides(pool, company_id, fiscal_year));
  for (auto& stakeholder : TRY(list_stakeholders(pool, company_id))) {
    CapitalMutationItem item{.stakeholder = std::move(stakeholder), .share_pct = {}, .figures = {}};
    Decimal interest;
    if (auto found = overrides.find(item.stakeholder.id); found != overrides.end()) {
      item.share_pct = found->second.share_pct;
      interest = found->second.fixed_interest_amount;
    } else {
      item.share_pct = amount_or_zero(item.stakeholder.share_pct);
    }
    const auto accounts = item.stakeholder.account_ids();
    if (!accounts.empty()) {
      auto movements = TRY(stakeholder_account_movements(pool, company_id, fiscal_year, accounts));
      auto share = TRY(ar::capital_share(overview.net_result, item.share_pct, interest, movements));
      item.figures = CapitalMutationItem::Figures{.movements = movements,
                                                  .interest_allowance = interest,
                                                  .profit_share = share.profit_share,
                                                  .closing_balance = share.closing_balance};
    }
    overview.partners.push_back(std::move(item));
  }
  return overview;
}

// ---------------------------------------------------------------- the year-end corrections

Result<std::variant<posting::DuplicateWarning, CapitalCorrectionOutcome>> book_capital_correction(
    storage::Pool& pool, const CapitalCorrectionRequest& r) {
  // The write lock first: the opening balance read here is the one the booking corrects.
  auto tx = TRY(pool.begin_immediate());
  auto stakeholder = TRY(find_stakeholder(tx, r.company_id, r.stakeholder_id));
  if (!stakeholder) return fail(DomainError::not_found("Stakeholder", r.stakeholder_id));
  std::optional<std::string> target = r.target_account_id ? r.target_account_id : stakeholder->capital_account_id;
  if (!target) {
    return fail(DomainError::validation("Geen target_account_id opgegeven en vennoot heeft geen capital_account_id"));
  }
  if (*target == r.offset_account_id) {
    return fail(DomainError::validation("target_account_id en offset_account_id moeten verschillend zijn"));
  }
  auto summed = stakeholder->account_ids();
  if (summed.empty()) summed.push_back(*target);
  const auto movements = TRY(stakeholder_account_movements(tx, r.company_id, r.fiscal_year, summed));
  CapitalCorrectionOutcome outcome{
      .transaction_id = {},
      .current_opening_balance = movements.opening_balance,
      .correction = TRY(correction_amount(r.target_opening_balance, movements.opening_balance)),
      .target_account_id = *target};
  if (outcome.correction.is_zero()) return outcome;

  const Date date = TRY(ledger::fiscal_year_first_day(tx, r.company_id, r.fiscal_year)).date;
  const std::string journal =
      r.journal_id ? *r.journal_id : storage::get_setting(tx, r.company_id, "opening_journal", "BEGIN");
  const auto booking = ar::capital_correction_booking(
      {.company_id = r.company_id,
       .journal_id = journal,
       .description = r.description.value_or(ar::capital_correction_description(stakeholder->name, r.fiscal_year)),
       .fiscal_year = r.fiscal_year,
       .target_account_id = *target,
       .offset_account_id = r.offset_account_id,
       .stakeholder_name = stakeholder->name,
       .difference = outcome.correction},
      date);
  auto written = TRY(book_correction(tx, booking, kEnsureOpeningJournal, r.force));
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);
  outcome.transaction_id = std::get<std::int64_t>(written);
  return outcome;
}

Result<std::variant<posting::DuplicateWarning, InventoryMutationOutcome>> book_inventory_mutation(
    storage::Pool& pool, const InventoryMutationRequest& r) {
  // The write lock first: the balance read here is the one the booking moves to the target.
  auto tx = TRY(pool.begin_immediate());
  InventoryMutationOutcome outcome;
  if (r.mutation_amount) {
    outcome.mutation = *r.mutation_amount;
  } else {
    auto balance = TRY(ledger::get_balance(tx, r.company_id, r.voorraad_account_id, r.fiscal_year, std::nullopt));
    outcome.current_closing_balance = balance.balance;
    outcome.mutation = TRY(correction_amount(r.target_closing_balance.value_or(Decimal{}), balance.balance));
  }
  if (outcome.mutation.is_zero()) return outcome;

  TRY(ar::require_inventory_year(r.fiscal_year, r.period_number));
  const ledger::PeriodDays days =
      TRY(ledger::period_days(tx, r.company_id, r.fiscal_year, ar::inventory_dating_period(r.period_number)));
  const Date date = ar::inventory_mutation_date(days, r.period_number);
  const std::string journal =
      r.journal_id ? *r.journal_id : storage::get_setting(tx, r.company_id, "memo_journal", "MEMO");
  const auto booking = ar::inventory_mutation_booking(
      {.company_id = r.company_id,
       .journal_id = journal,
       .description = r.description.value_or(ar::inventory_mutation_description(r.fiscal_year)),
       .fiscal_year = r.fiscal_year,
       .period_number = r.period_number,
       .voorraad_account_id = r.voorraad_account_id,
       .kostprijs_account_id = r.kostprijs_account_id,
       .mutation = outcome.mutation},
      date);
  auto written = TRY(book_correction(tx, booking, kEnsureMemoJournal, r.force));
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);
  outcome.transaction_id = std::get<std::int64_t>(written);
  return outcome;
}

}  // namespace mendavor::annual_report::store
