// The backup and restore handlers of the settings module: read the request, check
// `admin.settings`, call the backup room, answer JSON or the file.
#include "api/routes/settings/backup_routes.h"

#include <chrono>
#include <cstring>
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
#include "backup/backup_catalog.h"
#include "backup/backup_crypto.h"
#include "backup/backup_files.h"
#include "backup/backup_monitor.h"
#include "backup/backup_preview.h"
#include "backup/backup_writer.h"
#include "backup/database_image.h"
#include "backup/restore_image.h"
#include "backup/scenario_restore.h"
#include "core/clock.h"
#include "core/log.h"
#include "http/multipart.h"
#include "json/writer.h"
#include "secrets/secrets.h"
#include "storage/audit_log.h"

namespace mendavor::api::settings {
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

Result<fs::path> backup_folder(RequestContext& ctx) {
  return backup::resolve_backup_dir(ctx.pool(), TRY(backup::live_database_path(ctx.pool())));
}

// An empty password counts as none, as an absent one does.
std::optional<std::string> given_password(const std::optional<std::string>& password) {
  if (!password || password->empty()) return std::nullopt;
  return password;
}

// The stored backup `name`, read and validated: the plain image.
Result<std::vector<std::uint8_t>> stored_image(RequestContext& ctx, std::string_view name,
                                               const std::optional<std::string>& password, fs::path* path_out) {
  auto path = TRY(backup::resolve_backup_file(TRY(backup_folder(ctx)), name));
  auto bytes = TRY(backup::read_whole_file(path, "read backup: "));
  if (path_out) *path_out = path;
  return backup::validate_backup_image(std::move(bytes), given_password(password), ctx.pool(), *TRY(ctx.master_key()));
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
  json::Writer w;
  w.begin_object();
  w.string_member("status", "pending");
  w.string_member("filename", filename);
  w.key("bytes");
  w.unsigned_integer(bytes);
  w.string_member("pending_path", pending.string());
  w.string_member("instruction", kRestoreInstruction);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

// POST /backup-now: one backup at once, as the scheduled loop makes it, recorded for the monitor.
Reply backup_now(RequestContext& ctx) {
  TRY(require_backup_admin(ctx));
  const auto started = std::chrono::steady_clock::now();
  const fs::path database = TRY(backup::live_database_path(ctx.pool()));
  auto settings = TRY(backup::read_backup_settings(ctx.pool(), database, *TRY(ctx.master_key())));
  auto written = backup::write_backup(database, settings.folder, settings.keep_count, settings.password);
  if (!written) return fail(DomainError::storage(written.error()));
  const fs::path file = settings.folder / written->file_name;
  log::info("Manual backup created: {}", file.string());
  const auto duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  const bool encrypted = settings.password.has_value();
  backup::record_backup_result(ctx.pool(), written->bytes, duration_ms, true, encrypted);
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.string_member("file", file.string());
  w.key("bytes");
  w.unsigned_integer(written->bytes);
  w.key("encrypted");
  w.boolean(encrypted);
  w.key("duration_ms");
  w.unsigned_integer(duration_ms);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /backup/list: {"backup_dir", "items"}, newest first.
Reply list_backups(RequestContext& ctx) {
  TRY(require_backup_admin(ctx));
  const fs::path folder = TRY(backup_folder(ctx));
  auto items = TRY(backup::list_backup_files(folder));
  json::Writer w;
  w.begin_object();
  w.string_member("backup_dir", folder.string());
  w.key("items");
  w.begin_array();
  for (const auto& item : items) {
    w.begin_object();
    w.string_member("filename", item.filename);
    w.string_member("path", item.path.string());
    w.key("bytes");
    w.unsigned_integer(item.bytes);
    w.string_member("modified", item.modified);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /backup/download?filename=: a stored backup, or without a name a consistent image of the
// live database ("mendavor_live_{local time}.db"); sealed on the way out while a backup password
// is set (".enc" added), so no plain image leaves then.
Reply download_backup(RequestContext& ctx) {
  auto query = TRY(ctx.query<BackupDownloadQuery>());
  TRY(require_backup_admin(ctx));
  std::vector<std::uint8_t> image;
  std::string name;
  if (query.filename) {
    const fs::path path = TRY(backup::download_file_path(TRY(backup_folder(ctx)), *query.filename));
    auto bytes = backup::read_whole_file(path, "");
    if (!bytes) {
      // The answer names the file as asked; where it lives and why it failed are the log's.
      log::warn("backup download of {} failed: {}", path.string(), bytes.error().text());
      return fail(DomainError::not_found("Backup file", *query.filename));
    }
    image = std::move(*bytes);
    name = *query.filename;
  } else {
    auto snapshot = backup::live_database_image(ctx.pool());
    if (!snapshot) return fail(DomainError::storage("snapshot failed: " + snapshot.error().text()));
    image = std::move(*snapshot);
    name = fmt::format("mendavor_live_{}.db", backup::format_time(clock::now(), "%Y-%m-%d_%H-%M-%S"));
  }
  auto password = TRY(
      secrets::read_secret_setting(ctx.pool(), *TRY(ctx.master_key()), "default", "backup_encryption_password", ""));
  const bool sealed = image.size() >= backup::kBackupMagic.size() &&
                      std::memcmp(image.data(), backup::kBackupMagic.data(), backup::kBackupMagic.size()) == 0;
  if (!password.empty() && !sealed) {
    auto encrypted = backup::encrypt_backup(image, password);
    if (!encrypted) return fail(DomainError::storage("backup encrypt: " + encrypted.error().message()));
    image = std::move(*encrypted);
    name += ".enc";
  }
  return file_download(std::move(image), std::move(name));
}

// POST /backup/restore (multipart): the uploaded image, validated, becomes the hand-over file.
// Every part other than `password` is content, appended in order; the last one names the file.
Reply restore_backup_upload(RequestContext& ctx) {
  auto boundary = http::multipart_boundary(ctx.request().header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  TRY(require_backup_admin(ctx));
  const std::string unreadable(http::kMultipartRefusal);
  if (ctx.request().body_over_limit) return fail(DomainError::import_error("read: " + unreadable));
  http::MultipartReader reader(ctx.request().body, std::move(*boundary));
  std::vector<std::uint8_t> upload;
  std::string filename;
  std::optional<std::string> password;
  while (auto part = reader.next()) {
    if (part->name == "password") {
      std::string text = part_text(part->body, charset_of(part->content_type));
      if (!text.empty()) password = std::move(text);
      continue;
    }
    filename = part->filename.value_or("");
    upload.insert(upload.end(), part->body.begin(), part->body.end());
  }
  if (reader.failed()) return fail(DomainError::import_error("Upload error: " + unreadable));
  if (upload.empty()) return fail(DomainError::validation("Geen bestand ontvangen"));
  auto image = TRY(backup::validate_backup_image(std::move(upload), password, ctx.pool(), *TRY(ctx.master_key())));
  auto pending = TRY(backup::write_pending_restore(image, TRY(backup::live_database_path(ctx.pool()))));
  return restore_answer(filename, image.size(), pending);
}

// POST /backup/delete {"filename"}: removes one backup file of the folder.
Reply delete_backup(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  auto path = TRY(backup::resolve_backup_file(TRY(backup_folder(ctx)), body.filename));
  std::error_code ec;
  if (!fs::remove(path, ec) || ec) {
    return fail(DomainError::storage("delete failed: " + (ec ? ec.message() : std::string("not removed"))));
  }
  json::Writer w;
  w.begin_object();
  w.string_member("status", "deleted");
  w.string_member("filename", body.filename);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /backup/restore-from-list {"filename","password"}: the stored backup, validated, becomes
// the hand-over file.
Reply restore_backup_from_list(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  auto image = TRY(stored_image(ctx, body.filename, body.password, nullptr));
  auto pending = TRY(backup::write_pending_restore(image, TRY(backup::live_database_path(ctx.pool()))));
  return restore_answer(body.filename, image.size(), pending);
}

// POST /backup/preview {"filename","password"}: what the backup holds against the live database.
Reply preview_backup(RequestContext& ctx) {
  auto body = TRY(ctx.body<BackupFileBody>());
  TRY(require_backup_admin(ctx));
  fs::path path;
  auto image = TRY(stored_image(ctx, body.filename, body.password, &path));
  auto preview = TRY(backup::preview_backup_image(image, ctx.pool()));
  std::error_code ec;
  auto modified = fs::last_write_time(path, ec);

  auto years = [](json::Writer& w, const std::vector<backup::FiscalYearTotal>& totals) {
    w.begin_array();
    for (const auto& total : totals) {
      w.begin_array();
      w.integer(total.fiscal_year);
      w.number(total.total);
      w.end_array();
    }
    w.end_array();
  };
  json::Writer w;
  w.begin_object();
  w.string_member("filename", body.filename);
  w.key("bytes");
  w.unsigned_integer(image.size());
  w.key("modified");
  if (ec) {
    w.null();
  } else {
    w.string(clock::to_rfc3339(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(modified))));
  }
  w.key("tables");
  w.begin_array();
  for (const auto& row : preview.tables) {
    w.begin_object();
    w.string_member("table", row.table);
    w.key("backup");
    w.integer(row.backup);
    w.key("current");
    w.integer(row.current);
    w.key("delta");
    w.integer(row.current - row.backup);
    w.end_object();
  }
  w.end_array();
  w.key("fiscal_years_backup");
  years(w, preview.fiscal_years_backup);
  w.key("fiscal_years_current");
  years(w, preview.fiscal_years_current);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /backup/restore-as-scenario {"filename","password","source_company_id"}: one company of the
// stored backup copied into a new scenario company of the live database.
Reply restore_backup_as_scenario(RequestContext& ctx) {
  auto body = TRY(ctx.body<RestoreAsScenarioBody>());
  TRY(require_backup_admin(ctx));
  const std::string source = body.source_company_id.value_or("default");
  auto image = TRY(stored_image(ctx, body.filename, body.password, nullptr));
  auto restored = TRY(backup::restore_backup_as_scenario(ctx.pool(), image, source, body.filename));
  insert_audit_log(ctx.pool(), source, "backup_restore_as_scenario", "company", restored.scenario_id,
                   fmt::format("from={} src_company={}", body.filename, source));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "created");
  w.string_member("scenario_id", restored.scenario_id);
  w.string_member("parent_company_id", source);
  w.string_member("label", restored.label);
  w.string_member("source_company_in_backup", source);
  w.key("rows_copied");
  w.begin_object();
  for (const auto& [table, rows] : restored.rows_copied) {
    w.key(table);
    w.integer(rows);
  }
  w.end_object();
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::settings
