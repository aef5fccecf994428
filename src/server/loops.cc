// The background loops and their cycles.
#include "server/loops.h"

#include "backup/backup_monitor.h"
#include "backup/backup_writer.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/numbers.h"
#include "integrations/scheduler.h"
#include "ledger/balance_check.h"
#include "mail/send_email.h"
#include "mail/weekly_summary.h"
#include "mailbox/poll.h"
#include "storage/file_check.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "storage/statistics.h"
#include "templates/recurring.h"

namespace mendavor::server {
namespace {

using namespace std::chrono_literals;
using Context = integrations::IntegrationsContext;

std::string setting(storage::Pool& pool, std::string_view key, std::string_view fallback = "") {
  return storage::get_setting(pool, "default", key, fallback);
}

void backup_loop(const Context& context, const std::filesystem::path& database_path, StopSignal& stop) {
  while (stop.wait_for(backup_cycle(context, database_path))) {
  }
}

void recurring_loop(const Context& context, StopSignal& stop) {
  if (!stop.wait_for(10s)) return;
  do {
    templates::run_recurring_bookings(context);
  } while (stop.wait_for(1h));
}

void session_cleanup_loop(storage::Pool& pool, StopSignal& stop) {
  while (stop.wait_for(1h)) session_cleanup_cycle(pool);
}

void notification_loop(const Context& context, StopSignal& stop) {
  if (!stop.wait_for(5min)) return;
  do {
    notification_cycle(context);
  } while (stop.wait_for(6h));
}

void mailbox_loop(const Context& context, StopSignal& stop) {
  if (!stop.wait_for(60s)) return;
  for (;;) {
    std::int64_t minutes = std::max<std::int64_t>(mailbox::poll_all_mailboxes(context), 1);
    if (!stop.wait_for(std::chrono::minutes(minutes))) return;
  }
}

void integrity_loop(storage::Pool& pool, StopSignal& stop) {
  if (!stop.wait_for(5min)) return;
  do {
    storage::check_database_pages(pool);  // the file's pages first: the books' checks read through them
    integrity_cycle(pool);
    storage::refresh_statistics(pool);  // the daily refresh of the planner's statistics
  } while (stop.wait_for(24h));
}

void weekly_summary_loop(const Context& context, StopSignal& stop) {
  if (!stop.wait_for(5min)) return;
  do {
    mail::send_due_weekly_summaries(context);
  } while (stop.wait_for(1h));
}

void integrations_loop(const Context& context, StopSignal& stop) {
  if (!stop.wait_for(60s)) return;
  do {
    integrations::run_due_integration_syncs(context);
  } while (stop.wait_for(5min));
}

Date quarter_deadline(int year, int quarter) {
  switch (quarter) {
    case 1: return Date{std::chrono::year{year}, std::chrono::April, std::chrono::day{30}};
    case 2: return Date{std::chrono::year{year}, std::chrono::July, std::chrono::day{31}};
    case 3: return Date{std::chrono::year{year}, std::chrono::October, std::chrono::day{31}};
    default: return Date{std::chrono::year{year + 1}, std::chrono::January, std::chrono::day{31}};
  }
}

}  // namespace

void start_background_loops(Supervisor& supervisor, std::shared_ptr<const Context> context,
                            std::filesystem::path database_path) {
  auto pool = context->pool.pool_handle();
  supervisor.supervise_loop("backup_loop",
                            [context, database_path](StopSignal& stop) { backup_loop(*context, database_path, stop); });
  supervisor.supervise_loop("recurring_loop", [context](StopSignal& stop) { recurring_loop(*context, stop); });
  supervisor.supervise_loop("session_cleanup_loop", [pool](StopSignal& stop) { session_cleanup_loop(*pool, stop); });
  supervisor.supervise_loop("notification_loop", [context](StopSignal& stop) { notification_loop(*context, stop); });
  supervisor.supervise_loop("mailbox_loop", [context](StopSignal& stop) { mailbox_loop(*context, stop); });
  supervisor.supervise_loop("integrity_loop", [pool](StopSignal& stop) { integrity_loop(*pool, stop); });
  supervisor.supervise_loop("weekly_summary_loop",
                            [context](StopSignal& stop) { weekly_summary_loop(*context, stop); });
  supervisor.supervise_loop("integrations_loop", [context](StopSignal& stop) { integrations_loop(*context, stop); });
}

std::uint64_t parse_interval_hours(std::string_view text) {
  // A zero interval would run backups back to back; an absurd one is capped at ten years.
  return std::clamp<std::uint64_t>(parse_unsigned(text).value_or(24), 1, 24 * 3650);
}

std::chrono::seconds backup_cycle(const Context& context, const std::filesystem::path& database_path) {
  storage::Pool& pool = context.pool.pool();
  bool enabled = setting(pool, "backup_enabled", "false") == "true";
  auto wait = std::chrono::hours(parse_interval_hours(setting(pool, "backup_interval_hours", "24")));
  if (!enabled) return wait;

  auto started = std::chrono::steady_clock::now();
  bool encrypted = !setting(pool, "backup_encryption_password").empty();
  std::expected<backup::BackupWritten, std::string> written;
  auto settings = backup::read_backup_settings(pool, database_path, context.master_key);
  if (settings) {
    written = backup::write_backup(database_path, settings->folder, settings->keep_count, settings->password);
  } else {
    // A password that cannot be opened must not silently give an unencrypted backup.
    written = std::unexpected(settings.error().message());
  }
  auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  backup::record_backup_result(pool, written ? written->bytes : 0, static_cast<std::uint64_t>(duration.count()),
                               written.has_value(), encrypted);

  std::string recipient = setting(pool, "notification_email");
  if (written) {
    if (setting(pool, "backup_notify_success", "false") == "true" && !recipient.empty()) {
      auto sent = mail::send_email(pool, context.master_key, recipient, "Mendavor - Backup geslaagd",
                                   fmt::format("Backup aangemaakt: {} ({} bytes)", written->file_name, written->bytes));
      if (!sent) log::warn("Failed to send backup success email: {}", sent.error().detail);
    }
  } else if (!recipient.empty()) {
    auto sent = mail::send_email(
        pool, context.master_key, recipient, "Mendavor - Backup mislukt",
        fmt::format("De automatische backup is mislukt: {}\n\nControleer de backup instellingen.", written.error()));
    if (!sent) log::warn("Failed to send backup failure email: {}", sent.error().detail);
  }
  return wait;
}

std::optional<DueQuarter> quarter_due_for_reminder(const Date& today) {
  int year = static_cast<int>(today.year());
  // The previous year's fourth quarter falls due in January; the others within their own year.
  const std::pair<int, int> candidates[] = {{year - 1, 4}, {year, 1}, {year, 2}, {year, 3}};
  for (auto [quarter_year, quarter] : candidates) {
    Date deadline = quarter_deadline(quarter_year, quarter);
    std::int64_t days = to_epoch_days(deadline) - to_epoch_days(today);
    if (days >= 0 && days <= 30) return DueQuarter{quarter_year, quarter, deadline, days};
  }
  return std::nullopt;
}

bool notification_cycle(const Context& context) {
  storage::Pool& pool = context.pool.pool();
  std::string recipient = setting(pool, "notification_email");
  if (recipient.empty()) return false;
  if (setting(pool, "smtp_host").empty()) return false;
  auto due = quarter_due_for_reminder(clock::today_local());
  if (!due) return false;
  std::string flag = fmt::format("ob_deadline_notified_{}_Q{}", due->year, due->quarter);
  if (setting(pool, flag, "false") == "true") return false;

  auto deadline = format_date(due->deadline);  // YYYY-MM-DD, shown as DD-MM-YYYY
  std::string shown = deadline.substr(8, 2) + "-" + deadline.substr(5, 2) + "-" + deadline.substr(0, 4);
  auto sent = mail::send_email(
      pool, context.master_key, recipient,
      fmt::format("Mendavor - OB-aangifte deadline Q{} {}", due->quarter, due->year),
      fmt::format(
          "De deadline voor de OB-aangifte Q{} {} is over {} dagen ({}).\n\nLog in om de aangifte te controleren.",
          due->quarter, due->year, due->days, shown));
  if (!sent) {
    log::error("Failed to send OB deadline email: {}", sent.error().detail);
    return false;
  }
  log::info("OB deadline reminder sent to {}", recipient);
  (void)storage::save_setting_row(pool, "default", flag, "true", std::string("Auto-set by notification"));
  return true;
}

std::int64_t session_cleanup_cycle(storage::Pool& pool) {
  // expires_at holds RFC 3339 UTC text of one form, so text order is time order.
  auto removed = pool.execute("DELETE FROM sessions WHERE expires_at < ?1", {clock::now_rfc3339()});
  if (!removed) return 0;
  if (*removed > 0) log::info("Cleaned up {} expired sessions", *removed);
  return *removed;
}

std::size_t integrity_cycle(storage::Pool& pool) {
  constexpr std::string_view kTarget = "mendavor_api::routes::integrity";
  auto companies = pool.fetch_all("SELECT id FROM companies WHERE unfinished IS NULL");
  if (!companies) {
    log::at(log::Level::warn, kTarget, "Integrity check: failed to list companies: {}", companies.error().message());
    return 0;
  }
  std::size_t checked = 0;
  for (const auto& row : *companies) {
    auto id = row.lenient_text("id");
    if (!id) continue;  // an id that is not text cannot be checked
    auto result = ledger::check_company_balance(pool, *id);
    if (!result) {
      log::at(log::Level::warn, kTarget, "Integrity check failed for company '{}': {}", *id, result.error().text());
      continue;
    }
    ++checked;
  }
  return checked;
}

}  // namespace mendavor::server
