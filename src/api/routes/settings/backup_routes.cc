// The backup and restore handlers of the settings module: read the request, check
// `admin.settings`, call the backup room, answer JSON or the file.
#include "api/routes/settings/backup_routes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "api/records/settings_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "backup/backup_admin.h"
#include "backup/restore_image.h"
#include "backup/scenario_restore.h"
#include "core/clock.h"
#include "http/multipart.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::api::backup_routes {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAdminSettings = "admin.settings";
constexpr std::string_view kRestoreInstruction =
    "Sluit de applicatie en start opnieuw. Bij opstart wordt de backup geactiveerd.";

// The backups hand out and replace every company's books: installation administrators only.
Result<void> require_backup_admin(RequestContext& ctx) {
  TRY(ctx.require_global_permission(kAdminSettings));
  note_acted_company(ctx.request(), "default");
  return {};
}

http::Response file_download(std::vector<std::uint8_t> image, std::string name) {
  std::erase(name, '"');
  std::string disposition = fmt::format("attachment; filename=\"{}\"", name);
  for (unsigned char c : disposition) {
    if ((c < 32 && c != '\t') || c == 127) {
      disposition = "attachment";
      break;
    }
  }
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "application/octet-stream");
  response.headers.set("content-disposition", disposition);
  response.body.assign(image.begin(), image.end());
  return response;
}

// The `charset` parameter of a part's content type; empty when there is none.
std::string charset_of(const std::optional<std::string>& content_type) {
  if (!content_type) return {};
  std::string lowered = *content_type;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = content_type->substr(at + 8);
  value = value.substr(0, value.find(';'));
  std::erase(value, '"');
  std::erase(value, ' ');
  return value;
}

// A form field's text: decoded with its content type's character set (UTF-8 when it names none or
// one ICU does not know); a byte-order mark chooses the encoding and is dropped; ill-formed bytes
// become U+FFFD.
std::string part_text(std::string_view bytes, const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t signature = 0;
  const char* marked =
      ucnv_detectUnicodeSignature(bytes.data(), static_cast<int32_t>(bytes.size()), &signature, &status);
  std::string encoding = charset.empty() ? "UTF-8" : charset;
  if (U_SUCCESS(status) && marked != nullptr) {
    encoding = marked;
    bytes.remove_prefix(static_cast<std::size_t>(signature));
  }
  status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    converter = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status)) return std::string(bytes);
  }
  std::vector<UChar> wide(bytes.size() + 1);
  int32_t length = ucnv_toUChars(converter, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return {};
  std::string text(static_cast<std::size_t>(length) * 3 + 1, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &written, wide.data(), length, 0xFFFD, nullptr,
                     &status);
  if (U_FAILURE(status)) return {};
  text.resize(static_cast<std::size_t>(written));
  return text;
}

Reply restore_answer(std::string_view filename, std::size_t bytes, const fs::path& pending) {
  return object_response({{"status", "pending"},
                          {"filename", filename},
                          {"bytes", bytes},
                          {"pending_path", pending.filename().string()},  // where the server keeps its files is its own
                          {"instruction", kRestoreInstruction}});
}

// [[year, total], ...]
json::Value year_totals(const std::vector<backup::FiscalYearTotal>& totals) {
  json::Value::Array years;
  for (const auto& total : totals) years.emplace_back(json::Value::Array{total.fiscal_year, total.total});
  return years;
}

}  // namespace

// POST /backup-now: one backup at once, as the scheduled loop makes it, recorded for the monitor.
// The answer names the file within the backup folder: the machine's paths stay out of answers.
Reply backup_now(RequestContext& ctx) {
  TRY(require_backup_admin(ctx));
  auto backup = TRY(backup::backup_now(ctx.pool(), *TRY(ctx.master_key())));
  return object_response({{"status", "ok"},
                          {"file", backup.file.filename().string()},
                          {"bytes", backup.bytes},
                          {"encrypted", backup.encrypted},
                          {"duration_ms", backup.duration_ms}});
}

// GET /backup/list: {"backup_dir", "items"}, newest first.
Reply list_backups(RequestContext& ctx) {
  TRY(require_backup_admin(ctx));
  const fs::path folder = TRY(backup::live_backup_folder(ctx.pool()));
  return json_response(BackupListAnswer{folder.string(), TRY(backup::list_backup_files(folder))});
}

// GET /backup/download?filename=: a stored backup, or without a name a consistent image of the
// live database ("mendavor_live_{local time}.db"); sealed on the way out while a backup password
// is set (".enc" added), so no plain image leaves then.
Reply download_backup(RequestContext& ctx) {
  auto query = TRY(ctx.query<BackupDownloadQuery>());
  TRY(require_backup_admin(ctx));
  auto download = TRY(backup::backup_download(ctx.pool(), *TRY(ctx.master_key()), query.filename));
  return file_download(std::move(download.image), std::move(download.name));
}

// POST /backup/restore (multipart): the uploaded image, validated, becomes the hand-over file.
// Every part other than `password` is content, appended in order; the last one names the file.
Reply restore_backup_upload(RequestContext& ctx) {
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  TRY(require_backup_admin(ctx));
  const std::string unreadable(http::kMultipartRefusal);
  if (ctx.request().body_over_limit) return fail(DomainError::import_error("read: " + unreadable));
  std::vector<std::uint8_t> upload;
  std::string filename;
  std::optional<std::string> password;
  auto read = http::for_each_part(ctx.request().body, std::move(boundary), [&](const http::MultipartPart& part) {
    if (part.name == "password") {
      std::string text = part_text(part.body, charset_of(part.content_type));
      if (!text.empty()) password = std::move(text);
    } else {
      filename = part.filename.value_or("");
      upload.insert(upload.end(), part.body.begin(), part.body.end());
    }
    return http::PartStep::read_on;
  });
  if (!read) return fail(DomainError::import_error("Upload error: " + unreadable));
  if (upload.empty()) return fail(DomainError::validation("Geen bestand ontvangen"));
  auto image = TRY(backup::validate_backup_image(std::move(upload), password, ctx.pool(), *TRY(ctx.master_key())));
  auto pending = TRY(backup::hand_over_restore(ctx.pool(), image));
  return restore_answer(filename, image.size(), pending);
}

// POST /backup/delete {"filename"}: removes one backup file of the folder.
Reply delete_backup(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  TRY(backup::delete_backup_file(ctx.pool(), body.filename));
  return object_response({{"status", "deleted"}, {"filename", body.filename}});
}

// POST /backup/restore-from-list {"filename","password"}: the stored backup, validated, becomes
// the hand-over file.
Reply restore_backup_from_list(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  auto stored = TRY(backup::read_stored_backup(ctx.pool(), *TRY(ctx.master_key()), body.filename, body.password));
  auto pending = TRY(backup::hand_over_restore(ctx.pool(), stored.image));
  return restore_answer(body.filename, stored.image.size(), pending);
}

// POST /backup/preview {"filename","password"}: what the backup holds against the live database.
Reply preview_backup(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  auto preview = TRY(backup::preview_stored_backup(ctx.pool(), *TRY(ctx.master_key()), body.filename, body.password));
  std::optional<std::string> modified;
  if (preview.modified) modified = clock::to_rfc3339(*preview.modified);
  return json_response(BackupPreviewAnswer{body.filename, preview.bytes, std::move(modified), std::move(preview.tables),
                                           year_totals(preview.fiscal_years_backup),
                                           year_totals(preview.fiscal_years_current)});
}

// POST /backup/restore-as-scenario {"filename","password","source_company_id"}: one company of the
// stored backup copied into a new scenario company of the live database.
Reply restore_backup_as_scenario(RequestContext& ctx) {
  auto body = TRY(ctx.body<RestoreAsScenarioBody>());
  TRY(require_backup_admin(ctx));
  const std::string source = body.source_company_id.value_or("default");
  // A whole company's books copied in: a costly operation of the caller, and a scenario of the
  // parent within its cap.
  TRY(ctx.limit_operation(scopes::kScenarioRestore));
  TRY(companies::refuse_past_scenario_cap(ctx.pool(), source));
  auto stored = TRY(backup::read_stored_backup(ctx.pool(), *TRY(ctx.master_key()), body.filename, body.password));
  auto restored = TRY(backup::restore_backup_as_scenario(ctx.pool(), stored.image, source, body.filename));
  insert_audit_log(ctx.pool(), source, "backup_restore_as_scenario", "company", restored.scenario_id,
                   fmt::format("from={} src_company={}", body.filename, source));
  json::Value::Object rows_copied;
  for (const auto& [table, rows] : restored.rows_copied) rows_copied.emplace_back(std::string(table), rows);
  return object_response({{"status", "created"},
                          {"scenario_id", restored.scenario_id},
                          {"parent_company_id", source},
                          {"label", restored.label},
                          {"source_company_in_backup", source},
                          {"rows_copied", std::move(rows_copied)}});
}

}  // namespace mendavor::api::backup_routes
