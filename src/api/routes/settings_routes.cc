// The routes of the settings module under /api/v1/settings. A company's settings are read only by
// callers who reach that company (so a key bound to another company never reads `default`'s), and
// secret values are never shown; saving a setting needs `ledger.manage` in the company, and
// `admin.settings` in `default` for the installation-wide keys; the test mail, the restart and
// every backup route (settings/backup_routes.h) are installation administration (`admin.settings`
// in `default`; the restart also `admin.users`).
#include "api/routes/mounts.h"

#include "api/permissions.h"
#include "api/records/settings_records.h"
#include "api/request_audit.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/email_routes.h"
#include "api/routes/settings/backup_routes.h"
#include "core/log.h"
#include "core/validation.h"
#include "core/version.h"
#include "json/record.h"
#include "mail/send_email.h"
#include "settings/country_profile.h"
#include "settings/setting_keys.h"
#include "settings/setting_values.h"
#include "settings/update_check.h"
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
    {"POST", "/backup-now", backup_routes::backup_now, kInstallationAdmin},
    {"GET", "/backup/list", backup_routes::list_backups},
    {"GET", "/backup/download", backup_routes::download_backup},
    {"POST", "/backup/restore", backup_routes::restore_backup_upload, kInstallationAdmin,
     backup_routes::kRestoreUploadLimit},
    {"POST", "/backup/delete", backup_routes::delete_backup, kInstallationAdmin},
    {"POST", "/backup/restore-from-list", backup_routes::restore_backup_from_list, kInstallationAdmin},
    {"POST", "/backup/preview", backup_routes::preview_backup, kInstallationAdmin},
    {"POST", "/backup/restore-as-scenario", backup_routes::restore_backup_as_scenario, kInstallationAdmin},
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

Reply single_value(RequestContext& ctx, std::string_view company, std::string_view key) {
  return object_response(
      {{"key", key}, {"value", settings::shown_value(key, storage::get_setting(ctx.pool(), company, key, ""))}});
}

// GET /?company_id=&key=: every setting of the company (with `default`'s behind it), or the one
// value of `key` when the query names one (an empty one too).
Reply list_settings(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  if (query.key) return single_value(ctx, company, *query.key);
  return items_response(TRY(settings::shown_company_settings(ctx.pool(), company)));
}

// GET /get?company_id=&key=: one value; a missing key, company or row gives the empty text.
Reply read_setting(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  return single_value(ctx, company, query.key.value_or(""));
}

// POST /: one row written whole, {"status":"saved","key":...}. The company is the body's when not
// blank, else the query's.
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
  TRY(settings::save_setting(ctx.pool(), [&ctx] { return ctx.master_key(); }, company,
                             {body.key, body.value, body.description}));
  return object_response({{"status", "saved"}, {"key", body.key}});
}

// POST /restart: answers at once; the process ends 500 ms later and a detached helper starts it
// again (settings/restart.h).
Reply restart_app(RequestContext& ctx) {
  TRY(ctx.require_global_permission("admin.users"));
  TRY(ctx.require_global_permission(kAdminSettings));
  note_acted_company(ctx.request(), "default");
  log::info("restart_app: admin requested process restart");
  if (ctx.state().restart_process) ctx.state().restart_process();
  return object_response({{"status", "restarting"}, {"message", kRestartMessage}});
}

// POST /send-test-email {"to"}: one fixed mail through the installation's SMTP settings.
Reply send_test_email(RequestContext& ctx) {
  auto body = TRY(ctx.body<TestEmailBody>());
  TRY(ctx.require_global_permission(kAdminSettings));
  note_acted_company(ctx.request(), "default");
  if (!body.to || body.to->empty()) return fail(validation_error("Email address is required"));
  auto slot = TRY(ctx.enter_peer_call());
  auto sent = mail::send_email(ctx.pool(), *TRY(ctx.master_key()), *body.to, kTestMailSubject, kTestMailBody);
  if (!sent) return fail(email_send_failed(sent.error()));
  return object_response({{"status", "ok"}, {"message", "Test email sent successfully"}});
}

// GET /version-check: the running version against the release manifest; always 200.
Reply check_for_update(RequestContext& ctx) {
  auto slot = TRY(ctx.enter_peer_call());
  settings::UpdateCheck check = settings::check_for_update(ctx.pool());
  if (!check.enabled) {
    return object_response({{"current", kProgramVersion}, {"enabled", false}, {"update_available", false}});
  }
  if (check.manifest) {
    return json_response(
        UpdateFoundAnswer{std::string(kProgramVersion), std::move(*check.manifest), true, check.source});
  }
  return object_response({{"current", kProgramVersion},
                          {"enabled", true},
                          {"update_available", false},
                          {"check_failed", true},
                          {"reason", check.failure},
                          {"source", check.source}});
}

// GET /version (public): {"current": the running version}.
Reply get_version(RequestContext&) {
  return object_response({{"current", kProgramVersion}});
}

// GET /country-profile?company_id=: the company's country (its `country_code`, else `default`'s,
// else NL), its profile and the countries a client may offer.
Reply get_country_profile(RequestContext& ctx) {
  auto query = TRY(ctx.query<SettingsQuery>());
  const std::string company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(settings::company_country(ctx.pool(), company));
}

}  // namespace

void mount_settings(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
