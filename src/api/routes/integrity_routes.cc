// The routes of the ledger integrity check under /api/v1/integrity: the stored outcome of the last
// check of a company, and the check run at once. The check itself is the daily loop's
// (ledger::check_company_balance), so both write the same settings rows. `balanced` keeps its
// meaning (debit equals credit over the lines' own amounts); `sound` says whether the books also
// balance in base-currency amounts, hold no row naming what is missing, and that the database file
// passed its last quick check (`database_check`: "ok", SQLite's first finding, or null before the
// first check; the file is one for every company).
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "ledger/balance_check.h"
#include "storage/file_check.h"
#include "users/user_admin_store.h"

namespace mendavor::api {
namespace {

Reply integrity_status(RequestContext& ctx);
Reply check_integrity_now(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/status", integrity_status},
    {"POST", "/check-now", check_integrity_now, key_in_default("admin.audit")},
};

// The ids that rows name without a row of their own, as [{"id", `count_name`}], by id.
json::Value missing_ids(const ledger::MissingReferences& missing, std::string_view count_name) {
  json::Value::Array ids;
  for (const ledger::MissingReference& reference : missing.listed) {
    ids.emplace_back(json::Value::Object{{"id", reference.id}, {std::string(count_name), reference.count}});
  }
  return ids;
}

// [["DUPUSER","dupuser"], ...]: the usernames that only letter case tells apart.
json::Value name_sets(const std::vector<std::vector<std::string>>& sets) {
  json::Value::Array listed;
  for (const std::vector<std::string>& set : sets) {
    json::Value::Array names(set.begin(), set.end());
    listed.emplace_back(std::move(names));
  }
  return listed;
}

// GET /status: {"company_id","last_check","off_amount","balanced","base_off_amount",
// "lines_without_account","bookings_without_journal","lines_without_relation","database_check",
// "sound"} from the company's own rows (ledger::last_balance_check) and the file's last check.
Reply integrity_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto last = ledger::last_balance_check(ctx.pool(), company);
  std::string file = storage::last_database_check(ctx.pool());
  return object_response({{"company_id", company},
                          {"last_check", last.last_check},
                          {"off_amount", last.off_amount},
                          {"balanced", last.balanced},
                          {"base_off_amount", last.base_off_amount},
                          {"lines_without_account", last.lines_without_account},
                          {"bookings_without_journal", last.bookings_without_journal},
                          {"lines_without_relation", last.lines_without_relation},
                          {"database_check", file.empty() ? json::Value() : json::Value(file)},
                          {"sound", last.sound && storage::database_file_sound(file)}});
}

// POST /check-now: runs the check of the company and answers {"company_id","off_amount",
// "balanced","base_off_amount","lines_without_account","accounts_without_row",
// "bookings_without_journal","journals_without_row","lines_without_relation",
// "relations_without_row","usernames_differing_only_in_case","database_check","sound"}: the counts of rows naming
// what is missing, with the first 50 ids by id, and the usernames of the whole installation that
// differ only in case (made before such names were refused; they do not make the books unsound). Administrators only
// (admin.audit in company `default`), on a company they reach, and at most 20 checks per client in 5 minutes: each one
// reads every line of the company. Refused callers do not use up an attempt.
Reply check_integrity_now(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.limit_operation(scopes::kIntegrityCheckNow));
  auto balance = TRY(ledger::check_company_balance(ctx.pool(), company));
  auto name_pairs = TRY(users::usernames_differing_only_in_case(ctx.pool()));
  std::string file = storage::check_database_pages(ctx.pool());
  return object_response({{"company_id", company},
                          {"off_amount", balance.difference.to_string()},
                          {"balanced", balance.difference.is_zero()},
                          {"base_off_amount", balance.base_difference.to_string()},
                          {"lines_without_account", balance.lines_without_account.count},
                          {"accounts_without_row", missing_ids(balance.lines_without_account, "lines")},
                          {"bookings_without_journal", balance.bookings_without_journal.count},
                          {"journals_without_row", missing_ids(balance.bookings_without_journal, "bookings")},
                          {"lines_without_relation", balance.lines_without_relation.count},
                          {"relations_without_row", missing_ids(balance.lines_without_relation, "lines")},
                          {"usernames_differing_only_in_case", name_sets(name_pairs)},
                          {"database_check", file},
                          {"sound", balance.sound() && storage::database_file_sound(file)}});
}

}  // namespace

void mount_integrity(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
