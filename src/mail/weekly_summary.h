// The weekly summary mail: one company's figures of the previous Monday-to-Sunday week (bookings,
// receipts in the mailbox, revenue, costs and result), sent by the hourly pass of the
// weekly_summary_loop to every company that asked for it on its day, and by the route POST
// /api/v1/email/send-weekly-summary at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "mail/report_text.h"
#include "secrets/context.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mail {

struct WeeklySummaryData {
  std::string company_id;
  std::int64_t transaction_count = 0;  // bookings dated in the week
  Decimal total_debit;                 // their Debit lines
  std::int64_t mailbox_received = 0;   // mailbox messages received in the week
  std::int64_t mailbox_pending = 0;    // mailbox messages still pending, of any date
  Decimal revenue;                     // Credit lines on ProfitLoss accounts in the week
  Decimal costs;                       // Debit lines on ProfitLoss accounts in the week
  Decimal result;                      // revenue - costs
  Date week_start;                     // a Monday
  Date week_end;                       // the Sunday after it
};

// The last complete Monday-to-Sunday week before the week of `today`: {start, end}, both
// inclusive. Pure.
std::pair<Date, Date> summary_week(Date today);

// The figures of the week before the week of `today` (summary_week): bookings dated in the week
// and their Debit lines, mailbox messages received in it (received_at compared as text up to
// "{week end}T23:59:59") and pending ones of any date, and the week's lines on ProfitLoss accounts
// (Credit: revenue, Debit: costs). Amounts are base-currency amounts where a line has one, trimmed;
// empty or unreadable ones count as zero. Opening journals count in none of the figures; unposted
// bookings and those whose journal is missing do. Failure: "Storage error: {text}" when the
// mailbox or profit-and-loss figures cannot be read (the bookings' count and debit total count as
// zero instead). Thread-safe.
std::expected<WeeklySummaryData, std::string> collect_weekly_summary(storage::Pool& pool, std::string_view company_id,
                                                                     Date today);

// Subject "Weekoverzicht {dd-mm} t/m {dd-mm-yyyy} — {company name}" and the 21 lines of the body,
// the colons of the labels in column 27. Pure.
MailText build_weekly_summary_text(std::string_view company_name, const WeeklySummaryData& data);

// Mails the summary (collect_weekly_summary) of the week before the week of `today` (a local
// date) of `company_id` to `to` when it is given and not empty, else to the setting
// `weekly_summary_recipient`, else to `accountant_email`; after a successful send the company's
// setting `weekly_summary_last_sent_at` becomes now (UTC, RFC 3339; a failure to write it is
// ignored). Blocks for the SMTP conversation. Success: the address the mail went to. Failure:
// NoRecipient "error.weekly_summary.no_recipient" (nothing read or sent); figures_unreadable with
// collect_weekly_summary's text; send_email's failure. Thread-safe.
std::expected<std::string, MailFailure> send_weekly_summary_email(storage::Pool& pool,
                                                                  const secrets::MasterKey& master_key,
                                                                  std::string_view company_id,
                                                                  std::optional<std::string_view> to, Date today);

// One pass at `now`: when company default's `smtp_host` is set, sends the summary of every
// company (scenario companies left out) whose `weekly_summary_enabled` is exactly "true", whose
// `weekly_summary_day` (lower-cased; anything but an English day name means monday) is the local
// weekday of `now`, and whose own `weekly_summary_last_sent_at` (never company default's) is not
// within the 23 hours before `now` (or after it). Logs each send and each failure; never fails.
void send_due_weekly_summaries(const secrets::SecretsContext& context, clock::TimePoint now);
// The same at clock::now().
void send_due_weekly_summaries(const secrets::SecretsContext& context);

}  // namespace mendavor::mail
