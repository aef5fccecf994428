// The routes of the settings module under /api/v1/settings. A company's settings are read only by
// callers who reach that company (so a key bound to another company never reads `default`'s), and
// secret values are never shown; saving a setting needs `ledger.manage` in the company, and
// `admin.settings` in `default` for the installation-wide keys; the test mail, the restart and
// every backup route (settings/backup_routes.h) are installation administration (`admin.settings`
// in `default`; the restart also `admin.users`).
#include "api/routes/mounts.h"

#include <algorithm>

#include "api/permissions.h"
#include "api/records/settings_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/email_routes.h"
#include "api/routes/settings/backup_routes.h"
#include "api/routes/settings/config_env_sync.h"
#include "api/routes/settings/country_profile.h"
#include "api/routes/settings/setting_keys.h"
#include "api/routes/settings/update_check.h"
#include "core/log.h"
#include "core/text_case.h"
#include "core/validation.h"
#include "core/version.h"
#include "json/optional_member.h"
#include "json/record.h"
#include "mail/send_email.h"
#include "secrets/secrets.h"
#include "storage/settings.h"

namespace mendavor::api {
namespace {

Reply list_settings(RequestContext& ctx);
Reply save_setting(RequestContext& ctx);
Reply read_setting(RequestContext& ctx);
Reply restart_app(RequestContext& ctx);
Reply send_test_email(RequestContext& ctx);
Reply check_for_update(RequestContext& ctx);
Reply get_version(RequestContext& ctx);
Reply get_country_profile(RequestContext& ctx);

constexpr std::string_view kAdminSettings = "admin.settings";

constexpr Permission kInstallationAdmin = key_in_default(kAdminSettings);

const Route kRoutes[] = {
    {"GET", "/", list_settings},
    {"POST", "/", save_setting, key_in_company("ledger.manage")},
    {"GET", "/get", read_setting},
    {"POST", "/backup-now", settings::backup_now, kInstallationAdmin},
    {"GET", "/backup/list", settings::list_backups},
    {"GET", "/backup/download", settings::download_backup},
    {"POST", "/backup/restore", settings::restore_backup_upload, kInstallationAdmin, settings::kRestoreUploadLimit},
    {"POST", "/backup/delete", settings::delete_backup, kInstallationAdmin},
    {"POST", "/backup/restore-from-list", settings::restore_backup_from_list, kInstallationAdmin},
    {"POST", "/backup/preview", settings::preview_backup, kInstallationAdmin},
    {"POST", "/backup/restore-as-scenario", settings::restore_backup_as_scenario, kInstallationAdmin},
    {"POST", "/restart", restart_app, key_in_default(kAdminSettings)},
    {"POST", "/send-test-email", send_test_email, key_in_default(kAdminSettings)},
    {"GET", "/version-check", check_for_update},
    {"GET", "/version", get_version},
    {"GET", "/country-profile", get_country_profile},
};

constexpr std::string_view kTestMailSubject = "Mendavor - Test Email";
constexpr std::string_view kTestMailBody =
    "Dit is een test email van uw Mendavor applicatie.\n\nAls u dit bericht ontvangt, is de SMTP configuratie "
    "correct.";
constexpr std::string_view kRestartMessage =
    "Server-proces sluit af; zelf-respawn-helper is gestart. UI ververst zichzelf zodra de server weer reageert.";

std::string shown_value(std::string_view key, std::string value) {
  return settings::is_secret_setting_key(key) ? std::string() : std::move(value);
}

Reply single_value(RequestContext& ctx, std::string_view company, std::string_view key) {
  json::Writer w;
  w.begin_object();
  w.string_member("key", key);
  w.string_member("value", shown_value(key, storage::get_setting(ctx.pool(), company, key, "")));
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /?company_id=&key=: every setting of the company (with `default`'s behind it), or the one
// value of `key` when the query names one (an empty one too).
Reply list_settings(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  if (query.key) return single_value(ctx, company, *query.key);
  auto items = TRY(storage::list_company_settings(ctx.pool(), company));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (auto& item : items) {
    w.begin_object();
    w.string_member("key", item.key);
    w.string_member("value", shown_value(item.key, std::move(item.value)));
    json::optional_member(w, "description", item.description);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /get?company_id=&key=: one value; a missing key, company or row gives the empty text.
Reply read_setting(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  return single_value(ctx, company, query.key.value_or(""));
}

// POST /: one row written whole, {"status":"saved","key":...}. The company is the body's when not
// blank, else the query's. Secrets are stored sealed; `browser_path` is mirrored into config.env.
Reply save_setting(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  auto body = TRY(ctx.body<SaveSettingBody>());
  std::optional<std::string_view> named;
  if (body.company_id && !is_blank(*body.company_id)) {
    named = *body.company_id;
  } else if (query.company_id && !is_blank(*query.company_id)) {
    named = *query.company_id;
  }
  auto company = TRY(ctx.require_company_access(named));
  if (settings::is_admin_setting_key(body.key)) TRY(ctx.require_global_permission(kAdminSettings));
  // The master key lives outside the database; a row holding another key would stop the next start.
  if (body.key == secrets::kMasterKeySetting) {
    return fail(validation_error("error.settings.master_key_external"));
  }
  std::string stored = body.value;
  if (settings::is_secret_setting_key(body.key)) {
    stored = TRY(secrets::seal_setting_value(*TRY(ctx.master_key()), body.key, body.value));
  }
  TRY(storage::save_setting_row(ctx.pool(), company, body.key, stored, body.description));
  if (body.key == "browser_path") {
    if (auto synced = settings::sync_to_config_env(body.key, body.value); !synced) {
      log::warn("Could not sync {} to config.env: {}", body.key, synced.error());
    }
  }
  json::Writer w;
  w.begin_object();
  w.string_member("status", "saved");
  w.string_member("key", body.key);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /restart: answers at once; the process ends 500 ms later and a detached helper starts it
// again (settings/restart.h).
Reply restart_app(RequestContext& ctx) {
  TRY(ctx.require_global_permission("admin.users"));
  TRY(ctx.require_global_permission(kAdminSettings));
  note_acted_company(ctx.request(), "default");
  log::info("restart_app: admin requested process restart");
  if (ctx.state().restart_process) ctx.state().restart_process();
  json::Writer w;
  w.begin_object();
  w.string_member("status", "restarting");
  w.string_member("message", kRestartMessage);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /send-test-email {"to"}: one fixed mail through the installation's SMTP settings.
Reply send_test_email(RequestContext& ctx) {
  auto body = TRY(ctx.body<TestEmailBody>());
  TRY(ctx.require_global_permission(kAdminSettings));
  note_acted_company(ctx.request(), "default");
  if (!body.to || body.to->empty()) return fail(validation_error("Email address is required"));
  auto sent = mail::send_email(ctx.pool(), *TRY(ctx.master_key()), *body.to, kTestMailSubject, kTestMailBody);
  if (!sent) return fail(email_send_failed(sent.error()));
  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  w.string_member("message", "Test email sent successfully");
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /version-check: the running version against the release manifest; always 200.
Reply check_for_update(RequestContext& ctx) {
  const settings::UpdateCheck check = settings::check_for_update(ctx.pool());
  json::Writer w;
  w.begin_object();
  w.string_member("current", kProgramVersion);
  if (!check.enabled) {
    w.key("enabled");
    w.boolean(false);
    w.key("update_available");
    w.boolean(false);
  } else if (check.manifest) {
    w.string_member("latest", check.manifest->latest);
    json::optional_member(w, "released_at", check.manifest->released_at);
    json::optional_member(w, "download_url", check.manifest->download_url);
    json::optional_member(w, "notes", check.manifest->notes);
    w.key("update_available");
    w.boolean(check.manifest->update_available);
    w.key("enabled");
    w.boolean(true);
    w.string_member("source", check.source);
  } else {
    w.key("enabled");
    w.boolean(true);
    w.key("update_available");
    w.boolean(false);
    w.key("check_failed");
    w.boolean(true);
    w.string_member("reason", check.failure);
    w.string_member("source", check.source);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /version (public): {"current": the running version}.
Reply get_version(RequestContext&) {
  json::Writer w;
  w.begin_object();
  w.string_member("current", kProgramVersion);
  w.end_object();
  return json_text_response(std::move(w).take());
}

void write_profile(json::Writer& w, const settings::CountryProfile& profile) {
  w.begin_object();
  w.string_member("country_code", profile.country_code);
  w.string_member("country_name", profile.country_name);
  w.string_member("currency", profile.currency);
  w.string_member("locale_default", profile.locale_default);
  w.string_member("tax_module", profile.tax_module);
  w.string_member("tax_module_status", profile.tax_module_status);
  w.string_member("audit_export", profile.audit_export);
  w.string_member("audit_export_status", profile.audit_export_status);
  w.key("legal_forms");
  w.begin_array();
  for (const auto& form : profile.legal_forms) w.string(form);
  w.end_array();
  w.string_member("account_code_preset", profile.account_code_preset);
  w.end_object();
}

// GET /country-profile?company_id=: the company's country (its `country_code`, else `default`'s,
// else NL), its profile and the countries a client may offer.
Reply get_country_profile(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string value = storage::get_setting(ctx.pool(), company, "country_code", "NL");
  json::Writer w;
  w.begin_object();
  w.string_member("company_id", company);
  w.string_member("active_country_code", upper_case_unicode(value));
  w.key("profile");
  write_profile(w, settings::country_profile(value));
  w.key("available");
  w.begin_array();
  for (const auto& country : settings::available_countries()) {
    w.begin_object();
    w.string_member("code", country.code);
    w.string_member("name", country.name);
    w.string_member("status", country.status);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_settings(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
