// The monthly profit-and-loss mail: one query for the month's lines, folded per account in
// memory, written in fixed columns and sent with send_email.
#include "mail/monthly_pl_email.h"

#include <array>
#include <map>

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/domain_error.h"
#include "mail/send_email.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::mail {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"januari",   "februari", "maart",    "april",
                                                          "mei",       "juni",     "juli",     "augustus",
                                                          "september", "oktober",  "november", "december"};

// The period's bookings first, by their period index, then their lines by the booking key: the
// cost follows the month, not the books (the planner would otherwise walk all the company's lines).
constexpr std::string_view kMonthLinesSql =
    "SELECT visit_rows(la.id, la.description, tl.debit_credit, COALESCE(tl.base_amount, tl.amount)) "
    "FROM transactions t INDEXED BY idx_transactions_period_dates "
    "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id "
    "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.period_number = ?3 AND la.account_type = 'ProfitLoss' "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

constexpr std::string_view kTooLarge = "the month's amounts are too large to add up";

std::string_view month_name(std::uint8_t month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view("?");
}

// One account's lines of the month, added up as they are read.
struct AccountSums {
  std::string description;  // from its first line
  Decimal debit;
  Decimal credit;
};

std::string account_line(const MonthlyPlLine& line) {
  return fmt::format("  {}  {}  € {}\n", pad_right(line.account_id, 8),
                     pad_right(truncate_description(line.description), 40),
                     pad_left(format_amount_nl(line.amount), 12));
}

std::string total_line(std::string_view label, const Decimal& amount) {
  return fmt::format("  {}  € {}\n", pad_right(label, 50), pad_left(format_amount_nl(amount), 12));
}

}  // namespace

std::string truncate_description(std::string_view text) {
  if (character_count(text) <= 40) return std::string(text);
  std::size_t characters = 0;
  std::size_t end = 0;
  // The byte where the 40th character starts is where the cut goes.
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && ++characters == 40) break;
  }
  return std::string(text.substr(0, end)) + "…";
}

std::expected<MonthlyPlData, std::string> collect_monthly_pl(storage::Pool& pool, std::string_view company_id,
                                                             std::int32_t fiscal_year, std::uint8_t month) {
  // Ordered by the account id's bytes ("10000" before "8000").
  std::map<std::string, AccountSums, std::less<>> accounts;
  bool too_large = false;
  auto read = pool.visit_rows(
      kMonthLinesSql, {company_id, fiscal_year, static_cast<int>(month)}, [&](const storage::RowView& row) {
        const std::string_view account_id = row.text(0).value_or("");
        auto account = accounts.find(account_id);
        if (account == accounts.end()) {
          account =
              accounts.emplace(std::string(account_id), AccountSums{std::string(row.text(1).value_or("")), {}, {}})
                  .first;
        }
        const std::string_view side = row.text(2).value_or("");
        Decimal* total = side == "Debit"    ? &account->second.debit
                         : side == "Credit" ? &account->second.credit
                                            : nullptr;
        if (!total) return true;
        auto sum = total->checked_add(amount_or_zero(row.text(3).value_or("")));
        if (!sum) {
          too_large = true;
          return false;
        }
        *total = *sum;
        return true;
      });
  if (!read) return std::unexpected(read.error().message());
  if (too_large) return std::unexpected(std::string(kTooLarge));

  MonthlyPlData data{.company_id = std::string(company_id), .year = fiscal_year, .month = month};
  for (auto& [account_id, account] : accounts) {
    auto net = account.credit.checked_sub(account.debit);
    if (!net) return std::unexpected(std::string(kTooLarge));
    if (net->is_zero()) continue;
    const bool revenue = net->is_positive();
    MonthlyPlLine line{account_id, std::move(account.description), revenue ? *net : -*net};
    Decimal& total = revenue ? data.total_revenue : data.total_costs;
    auto sum = total.checked_add(line.amount);
    if (!sum) return std::unexpected(std::string(kTooLarge));
    total = *sum;
    (revenue ? data.revenue : data.costs).push_back(std::move(line));
  }
  auto result = data.total_revenue.checked_sub(data.total_costs);
  if (!result) return std::unexpected(std::string(kTooLarge));
  data.result = *result;
  return data;
}

MailText build_monthly_pl_text(std::string_view company_name, const MonthlyPlData& data) {
  const std::string_view month = month_name(data.month);
  MailText mail;
  mail.subject = fmt::format("Winst & Verlies {} {} — {}", month, data.year, company_name);

  std::string& body = mail.body;
  body += "Beste,\n\n";
  body += fmt::format("Hierbij de Winst & Verliesrekening voor {} {}.\n\n", month, data.year);
  body += "OPBRENGSTEN\n-----------\n";
  for (const MonthlyPlLine& line : data.revenue) body += account_line(line);
  body += total_line("Totaal opbrengsten", data.total_revenue);
  body += "\nKOSTEN\n------\n";
  for (const MonthlyPlLine& line : data.costs) body += account_line(line);
  body += total_line("Totaal kosten", data.total_costs);
  body += "\n";
  body += fmt::format("RESULTAAT {}  € {}\n", pad_right(data.result.is_negative() ? "(verlies)" : "(winst)", 40),
                      pad_left(format_amount_nl(data.result), 12));
  body += "\n\nAutomatisch verzonden door Mendavor.\n";
  return mail;
}

std::expected<std::string, MailFailure> send_monthly_pl_email(storage::Pool& pool, const secrets::MasterKey& master_key,
                                                              std::string_view company_id, std::int32_t fiscal_year,
                                                              std::uint8_t month,
                                                              std::optional<std::string_view> recipient) {
  std::string to = recipient && !recipient->empty() ? std::string(*recipient)
                                                    : storage::get_setting(pool, company_id, "accountant_email", "");
  if (to.empty())
    return std::unexpected(report_mail_failure(MailProblem::NoRecipient, "accountant_email is not configured"));
  const std::string company_name = storage::get_setting(pool, company_id, "company_name", company_id);
  if (month == 0 || month > 12) {
    return std::unexpected(
        report_mail_failure(MailProblem::BadRequest, fmt::format("error.invalid_month|month={}", month)));
  }
  auto data = collect_monthly_pl(pool, company_id, fiscal_year, month);
  if (!data) return std::unexpected(figures_unreadable(data.error()));
  const MailText mail = build_monthly_pl_text(company_name, *data);
  auto sent = send_email(pool, master_key, to, mail.subject, mail.body);
  if (!sent) return std::unexpected(sent.error());
  return to;
}

}  // namespace mendavor::mail
