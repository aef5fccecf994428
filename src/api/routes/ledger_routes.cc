// The routes of the ledger accounts under /api/v1/ledger: the paged account list, one account, the
// balance of one account for a fiscal year and its posted entries. The read routes write nothing
// and no permission key guards them (read-only users may use them); the changes (create, update,
// delete) pass the approval gate for changes of master data in master_data/ledger_account_admin.h.
#include "api/entity_change.h"
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "fiscal/booking_period.h"
#include "json/record.h"
#include "ledger/account_reads.h"
#include "ledger/books.h"
#include "ledger/ledger_entries.h"
#include "ledger/paging.h"
#include "master_data/ledger_account_admin.h"
#include "records/domain_records.h"
#include "storage/pool.h"

// The query records live in a named namespace so that their codecs have ordinary linkage.
namespace mendavor::api::ledger {

// Query records: every field optional; the handlers apply the defaults.
struct LedgerListQuery {
  std::optional<std::string> search;
  std::optional<std::string> account_type;
  std::optional<std::string> category;
  std::optional<std::uint32_t> page;
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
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
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
};

constexpr std::uint32_t kLedgerPerPage = 100;

}  // namespace mendavor::api::ledger

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::ledger::LedgerListQuery);
MENDAVOR_JSON_RECORD(api::ledger::LedgerBalanceQuery);
MENDAVOR_JSON_RECORD(api::ledger::LedgerEntriesQuery);
MENDAVOR_JSON_RECORD(mendavor::ledger::LedgerEntry);
// The answer of the balance route: the account's debit, credit and balance.
MENDAVOR_JSON_RECORD(mendavor::ledger::AccountBalance);

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<mendavor::ledger::AccountBalance> kAccountBalanceFields[] = {
    field<&mendavor::ledger::AccountBalance::account_id>("account_id"),
    field<&mendavor::ledger::AccountBalance::description>("description"),
    field<&mendavor::ledger::AccountBalance::account_type>("account_type"),
    field<&mendavor::ledger::AccountBalance::debit>("debit"),
    field<&mendavor::ledger::AccountBalance::credit>("credit"),
    field<&mendavor::ledger::AccountBalance::balance>("balance"),
};
MENDAVOR_JSON_FIELDS(mendavor::ledger::AccountBalance, kAccountBalanceFields)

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

// `date` and `tx_description` are the booking's, `description` is the line's own.
constexpr FieldDef<mendavor::ledger::LedgerEntry> kLedgerEntryFields[] = {
    field<&mendavor::ledger::LedgerEntry::transaction_id>("transaction_id"),
    field<&mendavor::ledger::LedgerEntry::line_nr>("line_nr"),
    field<&mendavor::ledger::LedgerEntry::journal_id>("journal_id"),
    field<&mendavor::ledger::LedgerEntry::date>("date"),
    field<&mendavor::ledger::LedgerEntry::tx_description>("tx_description"),
    field<&mendavor::ledger::LedgerEntry::description>("description"),
    field<&mendavor::ledger::LedgerEntry::amount>("amount"),
    field<&mendavor::ledger::LedgerEntry::debit_credit>("debit_credit"),
    field<&mendavor::ledger::LedgerEntry::relation_id>("relation_id"),
    field<&mendavor::ledger::LedgerEntry::doc_ref>("doc_ref"),
};
MENDAVOR_JSON_FIELDS(mendavor::ledger::LedgerEntry, kLedgerEntryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using namespace ledger;  // NOLINT(google-build-using-namespace): this module's own records

Reply list_ledger_accounts(RequestContext& ctx);
Reply get_ledger_account(RequestContext& ctx);
Reply get_ledger_balance(RequestContext& ctx);
Reply list_ledger_entries(RequestContext& ctx);
Reply create_ledger_account(RequestContext& ctx);
Reply update_ledger_account(RequestContext& ctx);
Reply delete_ledger_account(RequestContext& ctx);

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

// GET /: the company's accounts matching the filters, one page of them, with the total count.
Reply list_ledger_accounts(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerListQuery>());
  query.page = TRY(checked_page_number(query.page));
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::uint32_t per_page = TRY(checked_page_size(query.per_page, kLedgerPerPage, "per_page"));
  PageRequest page = mendavor::ledger::page_request(query.page, per_page, kLedgerPerPage);
  TRY(check_sort_fields(query.sort_by, query.sort_dir, {"id", "account_type", "description"}));
  TRY(checked_optional_choice(query.account_type, "account_type", {"Balance", "ProfitLoss", "B", "P"}));
  page.sort_by = query.sort_by;
  page.sort_dir = query.sort_dir;
  const mendavor::ledger::AccountSearch search{query.search, query.account_type, query.category};
  return json_response(TRY(mendavor::ledger::search_accounts(ctx.storage(), company, search, page)));
}

// GET /get: one account; 404 NotFound("LedgerAccount", id) when the company has none with the id.
Reply get_ledger_account(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::string>>>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return json_response(TRY(mendavor::ledger::load_account(ctx.storage(), company, query.id.value_or(""))));
}

// GET /balance: debit, credit and balance of the account's posted lines in the fiscal year (up to
// a period when given).
Reply get_ledger_balance(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerBalanceQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(TRY(ctx.storage().get_balance(company, query.id.value_or(""), year, query.up_to_period)));
}

// GET /entries: one page of the account's posted lines of the fiscal year; an unknown account has
// none.
Reply list_ledger_entries(RequestContext& ctx) {
  auto query = TRY(ctx.query<LedgerEntriesQuery>());
  query.page = TRY(checked_page_number(query.page));
  auto company = TRY(ctx.require_company_access(query.company_id));
  const std::uint32_t per_page = TRY(checked_page_size(query.per_page, kLedgerPerPage, "per_page"));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(
      TRY(mendavor::ledger::ledger_entries(ctx.pool(), company, query.id.value_or(""), year,
                                           mendavor::ledger::page_request(query.page, per_page, kLedgerPerPage))));
}

// {"status":...} with the id of a created account, or held: {"status":"pending_approval",...}.
http::Response ledger_change_answer(const approvals::GatedChange& outcome, std::string_view status,
                                    std::optional<std::string_view> id = std::nullopt) {
  if (outcome.held) return pending_approval_answer(outcome.pending_change_id);
  return change_status_answer(status, id);
}

Reply create_ledger_account(RequestContext& ctx) {
  auto account = TRY(ctx.body<LedgerAccount>());
  account.company_id = TRY(ctx.require_company_access(account.company_id));
  auto outcome = TRY(master_data::create_ledger_account(ctx.storage(), account, approval_requester(ctx)));
  return ledger_change_answer(outcome, "created", account.id);
}

// 404 NotFound("LedgerAccount", id) for an account the company does not have, before anything is
// held for approval.
Reply update_ledger_account(RequestContext& ctx) {
  auto account = TRY(ctx.body<LedgerAccount>());
  account.company_id = TRY(ctx.require_company_access(account.company_id));
  TRY(mendavor::ledger::load_account(ctx.storage(), account.company_id, account.id));
  auto outcome = TRY(master_data::update_ledger_account(ctx.storage(), account, approval_requester(ctx)));
  return ledger_change_answer(outcome, "updated");
}

// The held payload is the account as stored, so the approver sees what goes; 400 while booking
// lines use the account, 409 while other rows name it (ledger/master_data_delete.h).
Reply delete_ledger_account(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::string>>>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto account = TRY(mendavor::ledger::load_account(ctx.storage(), company, query.id.value_or("")));
  auto outcome = TRY(master_data::delete_ledger_account(ctx.storage(), account, approval_requester(ctx)));
  return ledger_change_answer(outcome, "deleted");
}

}  // namespace

void mount_ledger(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
