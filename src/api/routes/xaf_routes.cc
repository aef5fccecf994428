// The routes of the audit-file module under /api/v1/xaf. Every handler first asks the operation
// limiter under its own scope, so exports, imports and peeks of one client are counted apart.
#include "api/routes/xaf_routes.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "xaf/xaf_export.h"

namespace mendavor::api {
namespace {

Reply export_audit_file(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/export", export_audit_file},
};

using XafExportQuery = YearQuery<std::optional<std::int32_t>>;

constexpr std::int32_t kDefaultExportYear = 2025;

// The company id as a file name inside a quoted header parameter: a double quote, a backslash or
// a control character (CR and LF above all) would end the quoted text or the header, so each
// becomes "_".
std::string file_name_part(std::string_view company) {
  std::string out(company);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') c = '_';
  }
  return out;
}

// GET /export?company_id=&year=: the file for download, "{company}_{year}.xaf". The file is
// complete in memory before the answer starts.
Reply export_audit_file(RequestContext& ctx) {
  auto query = TRY(ctx.query<XafExportQuery>());
  TRY(ctx.limit_operation(scopes::kXafExport));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  std::int32_t year = query.year.value_or(kDefaultExportYear);
  auto file = TRY(xaf::build_xaf_export(ctx.storage(), company, year));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/xml; charset=utf-8");
  response.headers.set("content-disposition",
                       fmt::format("attachment; filename=\"{}_{}.xaf\"", file_name_part(company), year));
  response.body = std::move(file);
  return response;
}

}  // namespace

void mount_xaf(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
