// The routes of the audit trail under /api/v1/audit: one page of a company's entries, and the
// whole trail as a CSV file. Both need "admin.audit" in the company the caller reaches; the
// export is guarded by the operation limiter.
#include "api/routes/mounts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/request_context.h"
#include "api/router.h"
#include "core/csv_cells.h"
#include "json/record.h"
#include "json/writer.h"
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
  std::optional<std::uint32_t> per_page;
};

struct AuditExportQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> format;  // accepted; the answer is always CSV
};

}  // namespace audit_routes
}  // namespace mendavor::api

namespace mendavor::json {

namespace {
using api::audit_routes::AuditExportQuery;
using api::audit_routes::AuditListQuery;
using storage::AuditEntry;
constexpr Presence kOptional = Presence::Optional;
}  // namespace

MENDAVOR_JSON_RECORD(AuditListQuery);
MENDAVOR_JSON_RECORD(AuditExportQuery);
MENDAVOR_JSON_RECORD(AuditEntry);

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

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using audit_routes::AuditExportQuery;
using audit_routes::AuditListQuery;
using storage::AuditEntry;

constexpr std::string_view kCsvHeader =
    "timestamp;user_id;username;display_name;action;entity_type;entity_id;details\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : "";
}

std::string audit_csv(const std::vector<AuditEntry>& entries) {
  std::string csv;
  csv.append(kUtf8Bom).append(kCsvHeader);
  for (const AuditEntry& entry : entries) {
    const std::string_view fields[] = {
        entry.timestamp, or_empty(entry.user_id), or_empty(entry.username), or_empty(entry.display_name),
        entry.action,    entry.entity_type,       entry.entity_id,          or_empty(entry.details),
    };
    bool first = true;
    for (std::string_view field : fields) {
      if (!first) csv.push_back(';');
      first = false;
      append_quoted_csv_cell(csv, field);
    }
    csv.push_back('\n');
  }
  return csv;
}

// GET /?company_id=&entity_type=&entity_id=&page=&per_page=: one page, newest first, with the
// total that passes the filter.
Reply list_audit_log(RequestContext& ctx) {
  auto query = TRY(ctx.query<AuditListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminAudit));
  const std::uint32_t page = query.page.value_or(1);
  const std::uint32_t per_page = query.per_page.value_or(50);
  // Page 0 reads as the first page (the offset is never negative).
  const std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * per_page;
  const storage::AuditFilter filter{.entity_type = query.entity_type, .entity_id = query.entity_id};

  const std::int64_t total = TRY(count_audit_entries(ctx.pool(), company, filter));
  auto items = TRY(list_audit_entries(ctx.pool(), company, filter, per_page, offset));
  json::Writer w;
  w.begin_object();
  w.key("items");
  json::Codec<std::vector<AuditEntry>>::write(w, items);
  w.key("total");
  w.integer(total);
  w.key("page");
  w.unsigned_integer(page);
  w.key("per_page");
  w.unsigned_integer(per_page);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /export?company_id=: the company's whole trail, newest first, as audit_log.csv.
Reply export_audit_log(RequestContext& ctx) {
  auto query = TRY(ctx.query<AuditExportQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminAudit));
  TRY(ctx.limit_operation(scopes::kAuditExport));
  auto entries = TRY(all_audit_entries(ctx.pool(), company));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "text/csv; charset=utf-8");
  response.headers.set("content-disposition", "attachment; filename=\"audit_log.csv\"");
  response.body = audit_csv(entries);
  return response;
}

}  // namespace

void mount_audit(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
