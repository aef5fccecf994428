// The routes of the audit trail under /api/v1/audit: one page of a company's entries, and the
// whole trail as a CSV file. Both need "admin.audit" in the company the caller reaches; the
// export is guarded by the operation limiter.
#include "api/routes/mounts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/request_context.h"
#include "api/router.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "exports/audit_csv.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::api {
namespace {

Reply list_audit_log(RequestContext& ctx);
Reply export_audit_log(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/", list_audit_log},
    {"GET", "/export", export_audit_log},
};

constexpr std::string_view kAdminAudit = "admin.audit";

}  // namespace

// The query records of the routes (a named namespace: their codecs have external linkage).
namespace audit_routes {

struct AuditListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::uint32_t> page;
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
};

struct AuditExportQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> format;  // "csv", the one form of the answer; another is refused
};

// One page of the list, with the total that passes the filter.
struct AuditPage {
  std::vector<storage::AuditEntry> items;
  std::int64_t total = 0;
  std::uint32_t page = 0;
  std::uint32_t per_page = 0;
};

}  // namespace audit_routes
}  // namespace mendavor::api

namespace mendavor::json {

namespace {
using api::audit_routes::AuditExportQuery;
using api::audit_routes::AuditListQuery;
using api::audit_routes::AuditPage;
using storage::AuditEntry;
constexpr Presence kOptional = Presence::Optional;
}  // namespace

MENDAVOR_JSON_RECORD(AuditListQuery);
MENDAVOR_JSON_RECORD(AuditExportQuery);
MENDAVOR_JSON_RECORD(AuditEntry);
MENDAVOR_JSON_RECORD(AuditPage);

constexpr FieldDef<AuditListQuery> kAuditListQueryFields[] = {
    field<&AuditListQuery::company_id>("company_id", kOptional),
    field<&AuditListQuery::entity_type>("entity_type", kOptional),
    field<&AuditListQuery::entity_id>("entity_id", kOptional),
    field<&AuditListQuery::page>("page", kOptional),
    field<&AuditListQuery::per_page>("per_page", kOptional),
};
MENDAVOR_JSON_FIELDS(AuditListQuery, kAuditListQueryFields)

constexpr FieldDef<AuditExportQuery> kAuditExportQueryFields[] = {
    field<&AuditExportQuery::company_id>("company_id", kOptional),
    field<&AuditExportQuery::format>("format", kOptional),
};
MENDAVOR_JSON_FIELDS(AuditExportQuery, kAuditExportQueryFields)

// An item of the list: user_id, username, display_name and details are null when absent.
constexpr FieldDef<AuditEntry> kAuditEntryFields[] = {
    field<&AuditEntry::id>("id"),
    field<&AuditEntry::timestamp>("timestamp"),
    field<&AuditEntry::user_id>("user_id", kOptional),
    field<&AuditEntry::username>("username", kOptional),
    field<&AuditEntry::display_name>("display_name", kOptional),
    field<&AuditEntry::action>("action"),
    field<&AuditEntry::entity_type>("entity_type"),
    field<&AuditEntry::entity_id>("entity_id"),
    field<&AuditEntry::details>("details", kOptional),
};
MENDAVOR_JSON_FIELDS(AuditEntry, kAuditEntryFields)

constexpr FieldDef<AuditPage> kAuditPageFields[] = {
    field<&AuditPage::items>("items"),
    field<&AuditPage::total>("total"),
    field<&AuditPage::page>("page"),
    field<&AuditPage::per_page>("per_page"),
};
MENDAVOR_JSON_FIELDS(AuditPage, kAuditPageFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using audit_routes::AuditExportQuery;
using audit_routes::AuditListQuery;
using audit_routes::AuditPage;

// GET /?company_id=&entity_type=&entity_id=&page=&per_page=: one page, newest first, with the
// total that passes the filter.
Reply list_audit_log(RequestContext& ctx) {
  auto query = TRY(ctx.query<AuditListQuery>());
  const std::uint32_t page = TRY(checked_page_number(query.page));
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminAudit));
  const std::uint32_t per_page = TRY(checked_page_size(query.per_page, 50, "per_page"));
  const std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * per_page;
  const storage::AuditFilter filter{.entity_type = query.entity_type, .entity_id = query.entity_id};

  const std::int64_t total = TRY(count_audit_entries(ctx.pool(), company, filter));
  auto items = TRY(list_audit_entries(ctx.pool(), company, filter, per_page, offset));
  return json_response(AuditPage{std::move(items), total, page, per_page});
}

// GET /export?company_id=: the company's whole trail, newest first, as audit_log.csv.
Reply export_audit_log(RequestContext& ctx) {
  auto query = TRY(ctx.query<AuditExportQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminAudit));
  TRY(checked_optional_choice(query.format, "format", {"csv"}));
  TRY(ctx.limit_operation(scopes::kAuditExport));
  auto entries = TRY(all_audit_entries(ctx.pool(), company));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "text/csv; charset=utf-8");
  response.headers.set("content-disposition", "attachment; filename=\"audit_log.csv\"");
  response.body = exports::audit_csv(entries);
  return response;
}

}  // namespace

void mount_audit(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
