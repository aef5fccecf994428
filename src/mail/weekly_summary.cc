// The weekly summary: the week's figures from four statements, the text, the send and the record
// of the send; and the hourly pass that decides which companies are due.
#include "mail/weekly_summary.h"

#include <ctime>

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/log.h"
#include "ledger/books.h"
#include "mail/send_email.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::mail {
namespace {

using namespace std::chrono_literals;

// The three booking statements leave out Opening journals and keep bookings whose journal row is
// missing; the posting state plays no part. Those that read lines start from the week's bookings
// (their date index) and reach the lines by the booking key, so the cost follows the week.
constexpr std::string_view kBookingCountSql =
    "SELECT COUNT(DISTINCT t.id) FROM transactions t "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

constexpr std::string_view kDebitAmountsSql =
    "SELECT COALESCE(tl.base_amount, tl.amount) AS amount FROM transactions t "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 AND tl.debit_credit = 'Debit' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

// `received_at` is compared as text with the week's last second: a longer text with the same
// beginning (a fraction of that second) sorts after it.
constexpr std::string_view kMailboxSql =
    "SELECT (SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND received_at >= ?2 "
    "AND received_at <= ?3 || 'T23:59:59') AS received, "
    "(SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND status = 'pending') AS pending";

constexpr std::string_view kProfitLossSql =
    "SELECT tl.debit_credit AS side, COALESCE(tl.base_amount, tl.amount) AS amount FROM transactions t "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.date >= ?2 AND t.date <= ?3 AND la.account_type = 'ProfitLoss' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

// A summary sent less than this long ago (by the pass or the route) holds the pass back.
constexpr auto kResendGuard = 82800s;

// Monday 0 ... Sunday 6.
unsigned weekday_index(Date date) {
  return std::chrono::weekday{std::chrono::sys_days{date}}.iso_encoding() - 1;
}

// An English day name as a weekday index; anything else (padded, Dutch, empty) is Monday.
unsigned summary_day_index(std::string day) {
  for (char& c : day) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                               "friday", "saturday", "sunday"};
  for (unsigned i = 0; i < 7; ++i) {
    if (day == kDays[i]) return i;
  }
  return 0;
}

Date local_date(clock::TimePoint now) {
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  std::tm local{};
  localtime_r(&seconds, &local);
  return Date{std::chrono::year{local.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
              std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string day_month(Date date) {
  return fmt::format("{:02}-{:02}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()));
}
std::string day_month_year(Date date) {
  return fmt::format("{}-{:04}", day_month(date), static_cast<int>(date.year()));
}

// Whether `last_sent_at` holds `now` back: a readable moment less than 23 hours before it, or
// after it.
bool sent_recently(std::string_view last_sent_at, clock::TimePoint now) {
  if (last_sent_at.empty()) return false;
  auto sent = clock::parse_rfc3339(last_sent_at);
  return sent && now - *sent < kResendGuard;
}

}  // namespace

std::pair<Date, Date> summary_week(Date today) {
  const Date start = add_days(today, -static_cast<int>(weekday_index(today) + 7));
  return {start, add_days(start, 6)};
}

std::expected<WeeklySummaryData, std::string> collect_weekly_summary(storage::Pool& pool, std::string_view company_id,
                                                                     Date today) {
  WeeklySummaryData data{.company_id = std::string(company_id)};
  std::tie(data.week_start, data.week_end) = summary_week(today);
  const storage::Params week = {company_id, format_date(data.week_start), format_date(data.week_end)};

  data.transaction_count = pool.fetch_int(kBookingCountSql, week).value_or(0);

  std::vector<SideAmount> debits;
  if (auto rows = pool.fetch_all(kDebitAmountsSql, week)) {
    for (const storage::Row& row : *rows) debits.emplace_back("Debit", row.lenient_text("amount").value_or(""));
  }
  data.total_debit = sum_debit_credit_amounts(debits).debit;

  auto mailbox = pool.fetch_one(kMailboxSql, week);
  if (!mailbox) return std::unexpected(mailbox.error().message());
  data.mailbox_received = mailbox->lenient_int64("received").value_or(0);
  data.mailbox_pending = mailbox->lenient_int64("pending").value_or(0);

  auto rows = pool.fetch_all(kProfitLossSql, week);
  if (!rows) return std::unexpected(rows.error().message());
  std::vector<SideAmount> lines;
  lines.reserve(rows->size());
  for (const storage::Row& row : *rows) {
    lines.emplace_back(row.lenient_text("side").value_or(""), row.lenient_text("amount").value_or(""));
  }
  const DebitCreditTotals totals = sum_debit_credit_amounts(lines);
  data.revenue = totals.credit;
  data.costs = totals.debit;
  // Each total is within the decimal range, so their difference is too unless both are near its
  // ends; then the result shows as the revenue alone rather than a wrapped number.
  data.result = data.revenue.checked_sub(data.costs).value_or(data.revenue);
  return data;
}

MailText build_weekly_summary_text(std::string_view company_name, const WeeklySummaryData& data) {
  MailText mail;
  mail.subject = fmt::format("Weekoverzicht {} t/m {} — {}", day_month(data.week_start), day_month_year(data.week_end),
                             company_name);
  std::string& body = mail.body;
  body += "Beste,\n\n";
  body += fmt::format("Kort weekoverzicht voor {} ({} t/m {}):\n\n", company_name, day_month_year(data.week_start),
                      day_month_year(data.week_end));
  body += "BOEKINGEN\n---------\n";
  body += fmt::format("  Aantal boekingen        : {}\n", data.transaction_count);
  body += fmt::format("  Totaal debet            : € {}\n\n", format_amount_nl(data.total_debit));
  body += "MAILBOX (BONNEN)\n----------------\n";
  body += fmt::format("  Ontvangen deze week     : {}\n", data.mailbox_received);
  body += fmt::format("  Wachtend op verwerking  : {}\n\n", data.mailbox_pending);
  body += "WINST & VERLIES (week)\n----------------------\n";
  body += fmt::format("  Opbrengsten             : € {}\n", format_amount_nl(data.revenue));
  body += fmt::format("  Kosten                  : € {}\n", format_amount_nl(data.costs));
  body += fmt::format("  {} € {}\n\n",
                      data.result.is_negative() ? "Resultaat (verlies)     :" : "Resultaat (winst)       :",
                      format_amount_nl(data.result));
  body += "Automatisch verzonden door Mendavor.\n";
  return mail;
}

std::expected<std::string, MailFailure> send_weekly_summary_email(storage::Pool& pool,
                                                                  const secrets::MasterKey& master_key,
                                                                  std::string_view company_id,
                                                                  std::optional<std::string_view> to, Date today) {
  std::string recipient = to ? std::string(*to) : std::string();
  if (recipient.empty()) recipient = storage::get_setting(pool, company_id, "weekly_summary_recipient", "");
  if (recipient.empty()) recipient = storage::get_setting(pool, company_id, "accountant_email", "");
  if (recipient.empty()) {
    return std::unexpected(report_mail_failure(MailProblem::NoRecipient, "error.weekly_summary.no_recipient"));
  }
  const std::string company_name = storage::get_setting(pool, company_id, "company_name", company_id);

  auto data = collect_weekly_summary(pool, company_id, today);
  if (!data) return std::unexpected(figures_unreadable(data.error()));
  const MailText mail = build_weekly_summary_text(company_name, *data);
  auto sent = send_email(pool, master_key, recipient, mail.subject, mail.body);
  if (!sent) return std::unexpected(sent.error());
  // The mail went out; a failed record only means the pass may send again within the day.
  (void)storage::save_setting_value(pool, company_id, "weekly_summary_last_sent_at", clock::to_rfc3339(clock::now()),
                                    "Last weekly summary send (ISO timestamp)");
  return recipient;
}

void send_due_weekly_summaries(const secrets::SecretsContext& context) {
  send_due_weekly_summaries(context, clock::now());
}

void send_due_weekly_summaries(const secrets::SecretsContext& context, clock::TimePoint now) {
  storage::Pool& pool = context.pool.pool();
  if (storage::get_setting(pool, "default", "smtp_host", "").empty()) return;
  // Scenario companies are what-if copies that carry their parent's settings: no mail of theirs.
  auto companies = pool.fetch_all("SELECT id FROM companies WHERE is_scenario <> 1 AND unfinished IS NULL");
  if (!companies) {
    log::warn("weekly_summary_loop: failed to list companies: {}", companies.error().text());
    return;
  }
  const Date today = local_date(now);
  const unsigned weekday = weekday_index(today);
  for (const storage::Row& row : *companies) {
    const std::string company = row.lenient_text("id").value_or("");
    if (storage::get_setting(pool, company, "weekly_summary_enabled", "false") != "true") continue;
    if (summary_day_index(storage::get_setting(pool, company, "weekly_summary_day", "monday")) != weekday) continue;
    // The company's own record only: company default's would hold back every company that has
    // none, since each send writes the sender's own row.
    if (sent_recently(storage::get_own_setting(pool, company, "weekly_summary_last_sent_at", ""), now)) continue;
    auto sent = send_weekly_summary_email(pool, context.master_key, company, std::nullopt, today);
    if (sent) {
      log::info("weekly_summary_loop: company={} sent to {}", company, *sent);
    } else {
      log::warn("weekly_summary_loop: company={} send failed: {}", company, sent.error().detail);
    }
  }
}

}  // namespace mendavor::mail
