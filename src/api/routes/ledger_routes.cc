// The routes of the ledger accounts under /api/v1/ledger: the paged account list, one account, the
// balance of one account for a fiscal year and its posted entries. The read routes write nothing
// and no permission key guards them (read-only users may use them); the change routes (create,
// update, delete through the approval gate) are in ledger_changes_routes.cc.
#include "api/routes/mounts.h"

#include "api/records/domain_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/ledger_changes_routes.h"
#include "coa/ledger_entries.h"
#include "coa/paging.h"
#include "json/record.h"
#include "storage/pool.h"

// The query records live in a named namespace so that their codecs have ordinary linkage.
namespace mendavor::api::ledger {

// Query records: every field optional; the handlers apply the defaults.
struct LedgerListQuery {
  std::optional<std::string> search;
  std::optional<std::string> account_type;
  std::optional<std::string> category;
  std::optional<std::uint32_t> page;
  std::optional<std::uint32_t> per_page;
  std::optional<std::string> company_id;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
};

struct LedgerBalanceQuery {
  std::optional<std::string> id;
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::uint8_t> up_to_period;
};

struct LedgerEntriesQuery {
  std::optional<std::string> id;
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::uint32_t> page;
  std::optional<std::uint32_t> per_page;
};

// A fixed year, not the current one: a client that names no year always sees the same figures.
constexpr std::int32_t kDefaultFiscalYear = 2025;
constexpr std::uint32_t kDefaultPerPage = 100;

}  // namespace mendavor::api::ledger

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ledger::LedgerListQuery);
MENDAVOR_JSON_RECORD(api::ledger::LedgerBalanceQuery);
MENDAVOR_JSON_RECORD(api::ledger::LedgerEntriesQuery);

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<api::ledger::LedgerListQuery> kLedgerListQueryFields[] = {
    field<&api::ledger::LedgerListQuery::search>("search", kOptional),
    field<&api::ledger::LedgerListQuery::account_type>("account_type", kOptional),
    field<&api::ledger::LedgerListQuery::category>("category", kOptional),
    field<&api::ledger::LedgerListQuery::page>("page", kOptional),
    field<&api::ledger::LedgerListQuery::per_page>("per_page", kOptional),
    field<&api::ledger::LedgerListQuery::company_id>("company_id", kOptional),
    field<&api::ledger::LedgerListQuery::sort_by>("sort_by", kOptional),
    field<&api::ledger::LedgerListQuery::sort_dir>("sort_dir", kOptional),
};
MENDAVOR_JSON_FIELDS(api::ledger::LedgerListQuery, kLedgerListQueryFields)

constexpr FieldDef<api::ledger::LedgerBalanceQuery> kLedgerBalanceQueryFields[] = {
    field<&api::ledger::LedgerBalanceQuery::id>("id", kOptional),
    field<&api::ledger::LedgerBalanceQuery::company_id>("company_id", kOptional),
    field<&api::ledger::LedgerBalanceQuery::fiscal_year>("fiscal_year", kOptional),
    field<&api::ledger::LedgerBalanceQuery::up_to_period>("up_to_period", kOptional),
};
MENDAVOR_JSON_FIELDS(api::ledger::LedgerBalanceQuery, kLedgerBalanceQueryFields)

constexpr FieldDef<api::ledger::LedgerEntriesQuery> kLedgerEntriesQueryFields[] = {
    field<&api::ledger::LedgerEntriesQuery::id>("id", kOptional),
    field<&api::ledger::LedgerEntriesQuery::company_id>("company_id", kOptional),
    field<&api::ledger::LedgerEntriesQuery::fiscal_year>("fiscal_year", kOptional),
    field<&api::ledger::LedgerEntriesQuery::page>("page", kOptional),
    field<&api::ledger::LedgerEntriesQuery::per_page>("per_page", kOptional),
};
MENDAVOR_JSON_FIELDS(api::ledger::LedgerEntriesQuery, kLedgerEntriesQueryFields)

// Only written: `date` and `tx_description` are the booking's, `description` is the line's own.
template <>
struct Codec<coa::LedgerEntry> {
  static void write(Writer& w, const coa::LedgerEntry& in) {
    w.begin_object();
    w.key("transaction_id");
    w.integer(in.transaction_id);
    w.key("line_nr");
    w.integer(in.line_nr);
    w.key("journal_id");
    w.string(in.journal_id);
    w.key("date");
    w.string(in.date);
    w.key("tx_description");
    w.string(in.tx_description);
    w.key("description");
    w.string(in.description);
    w.key("amount");
    w.string(in.amount);
    w.key("debit_credit");
    w.string(in.debit_credit);
    w.key("relation_id");
    Codec<std::optional<std::string>>::write(w, in.relation_id);
    w.key("doc_ref");
    Codec<std::optional<std::string>>::write(w, in.doc_ref);
    w.end_object();
  }
};

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using namespace ledger;  // NOLINT(google-build-using-namespace): this module's own records

Reply list_ledger_accounts(RequestContext& ctx);
Reply get_ledger_account(RequestContext& ctx);
Reply get_ledger_balance(RequestContext& ctx);
Reply list_ledger_entries(RequestContext& ctx);

constexpr Permission kManageLedger = key_in_company("ledger.manage");

const Route kRoutes[] = {
    {"GET", "/", list_ledger_accounts},
    {"POST", "/", create_ledger_account, kManageLedger},
    {"GET", "/get", get_ledger_account},
    {"PUT", "/update", update_ledger_account, kManageLedger},
    {"DELETE", "/delete", delete_ledger_account, kManageLedger},
    {"GET", "/balance", get_ledger_balance},
    {"GET", "/entries", list_ledger_entries},
};

// Exactly "Balance"/"B" or "ProfitLoss"/"P" filter by type; any other text (case differs, empty)
// lists both kinds.
std::optional<AccountType> account_type_filter(const std::optional<std::string>& text) {
  if (text == "Balance" || text == "B") return AccountType::Balance;
  if (text == "ProfitLoss" || text == "P") return AccountType::ProfitLoss;
  return std::nullopt;
}

// Pages count from 1; page 0 is read as the first page and answered as page 1.
PageRequest page_request(std::optional<std::uint32_t> page, std::optional<std::uint32_t> per_page) {
  PageRequest request;
  request.page = std::max<std::uint32_t>(page.value_or(1), 1);
  request.per_page = per_page.value_or(kDefaultPerPage);
  return request;
}

// GET /: the company's accounts matching the filters, one page of them, with the total count.
Reply list_ledger_accounts(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  PageRequest page = page_request(query.page, query.per_page);
  page.sort_by = query.sort_by;
  page.sort_dir = query.sort_dir;
  storage::LedgerAccountFilter filter{query.search, account_type_filter(query.account_type), query.category};
  auto result = TRY(ctx.storage().search_ledger_accounts(company, coa::bounded_page(page), filter));
  result.page = page.page;
  return json_response(result);
}

// GET /get: one account; 404 NotFound("LedgerAccount", id) when the company has none with the id.
Reply get_ledger_account(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::string>>>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  auto account = TRY(ctx.storage().get_ledger_account(company, id));
  if (!account) return std::unexpected(DomainError::not_found("LedgerAccount", std::move(id)));
  return json_response(*account);
}

// GET /balance: debit, credit and balance of the account's posted lines in the fiscal year (up to
// a period when given).
Reply get_ledger_balance(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerBalanceQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return json_response(TRY(ctx.storage().get_balance(
      company, query.id.value_or(""), query.fiscal_year.value_or(kDefaultFiscalYear), query.up_to_period)));
}

// GET /entries: one page of the account's posted lines of the fiscal year; an unknown account has
// none.
Reply list_ledger_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerEntriesQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return json_response(TRY(coa::ledger_entries(ctx.pool(), company, query.id.value_or(""),
                                               query.fiscal_year.value_or(kDefaultFiscalYear),
                                               page_request(query.page, query.per_page))));
}

}  // namespace

void mount_ledger(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
