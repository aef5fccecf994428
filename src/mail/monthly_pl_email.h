// The monthly profit-and-loss mail: one period's revenue and cost accounts, their totals and the
// result, as plain Dutch text in fixed columns, mailed to the accountant. Sent by the route POST
// /api/v1/email/send-monthly-pl and by the period close (fiscal/period_close.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "mail/report_text.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mail {

// One account line of the mail.
struct MonthlyPlLine {
  std::string account_id;
  std::string description;
  Decimal amount;  // the size of the account's net movement, above zero
};

struct MonthlyPlData {
  std::string company_id;
  std::vector<MonthlyPlLine> revenue;  // by account id, in byte order
  std::vector<MonthlyPlLine> costs;    // by account id, in byte order
  Decimal total_revenue;
  Decimal total_costs;
  Decimal result;  // total_revenue - total_costs
  std::int32_t year = 0;
  std::uint8_t month = 1;  // 1 to 12
};

// The month's figures: every line on a ProfitLoss account of a booking of `fiscal_year` labelled
// with period `month` (posted or not; lines of Opening journals left out, lines whose journal is
// missing kept), with the base-currency amount where the line has one. Per account: net = credits
// - debits (amounts trimmed; empty or unreadable ones count as zero); a positive net is revenue,
// a negative one a cost of its size, zero leaves the account out.
// REQUIRES: 1 <= month <= 12. Failure: "Storage error: {database's text}", or a text saying that
// the amounts are too large to add up. Thread-safe.
std::expected<MonthlyPlData, std::string> collect_monthly_pl(storage::Pool& pool, std::string_view company_id,
                                                             std::int32_t fiscal_year, std::uint8_t month);

// Subject "Winst & Verlies {month name} {year} — {company name}" and the body: the revenue
// section, the costs section (each with its total line) and the result line, in fixed columns.
// Pure.
MailText build_monthly_pl_text(std::string_view company_name, const MonthlyPlData& data);

// `text` when it has at most 40 characters, else its first 39 characters and "…". Pure.
std::string truncate_description(std::string_view text);

// Mails the month's summary of `company_id` to `recipient` when it is given and not empty, else
// to the setting `accountant_email`; the setting `company_name` (default the company id) names
// the company in the subject. Sent with send_email (`master_key` opens the sealed SMTP password);
// blocks for the SMTP conversation. Success: the address the mail went to. Failure, checked in
// this order: NoRecipient "accountant_email is not configured"; BadRequest
// "error.invalid_month|month={m}" for a month outside 1 to 12; figures_unreadable with
// collect_monthly_pl's text; send_email's failure unchanged. Writes nothing. Thread-safe.
std::expected<std::string, MailFailure> send_monthly_pl_email(storage::Pool& pool, const secrets::MasterKey& master_key,
                                                              std::string_view company_id, std::int32_t fiscal_year,
                                                              std::uint8_t month,
                                                              std::optional<std::string_view> recipient);

}  // namespace mendavor::mail
