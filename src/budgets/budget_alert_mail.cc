// The budget-overrun mail.
#include "budgets/budget_alert_mail.h"

#include <array>

#include <fmt/format.h>

namespace mendavor::budgets {
namespace {

// Turns alert rows into a finished Dutch mail in memory; nothing here sends it. The builder writes
// subject and opening from the month name and year, then appends one line per row in the order
// received. Each line passes through the helpers that cut, pad and format its columns, which count
// UTF-8 characters rather than bytes so that accented descriptions still align.
constexpr std::array<std::string_view, 12> kMonthNames = {"januari",   "februari", "maart",    "april",
                                                          "mei",       "juni",     "juli",     "augustus",
                                                          "september", "oktober",  "november", "december"};

// In UTF-8 each byte after the first of a multi-byte character has 10 as its top two bits; the
// mask 0xC0 keeps just those two.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += is_continuation_byte(c) ? 0 : 1;
  return count;
}

// The first `limit` code points of `text`.
std::string_view first_code_points(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Cuts at the first byte of character limit + 1, so a multi-byte character is never split.
    // With limit 2, "Één" stops at the "n" and keeps the four bytes of "Éé".
    if (seen++ == limit) return text.substr(0, i);
  }
  return text;
}

// Padding counts code points, not bytes: "Één" is three characters wide.
std::string padded_right(std::string_view text, std::size_t width) {
  std::string out(text);
  if (std::size_t n = code_points(text); n < width) out.append(width - n, ' ');
  return out;
}

// Exactly two fraction digits, padded in the text so that no coefficient can overflow.
std::string two_decimals(const Decimal& value) {
  std::string text = value.round_dp(2).to_string();
  const std::size_t point = text.find('.');
  // Rounding first leaves at most two decimals, so 2 - decimals below cannot wrap around. "12.5"
  // has one and gains one zero; "3000" has no point and becomes "3000.00".
  const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (point == std::string::npos) text += '.';
  text.append(2 - decimals, '0');
  return text;
}

std::string row_line(const BudgetAlertRow& row) {
  // The description is cut before it is padded, as padding alone would let a long one push the
  // amounts out of line.
  return fmt::format("  {}  {}  {}% gebruikt  (begroot € {:>10}, werkelijk € {:>10})\n",
                     padded_right(row.account_id, 8), padded_right(first_code_points(row.description, 40), 40),
                     row.pct_used.to_string(), two_decimals(row.budget), two_decimals(row.actual));
}

}  // namespace

std::string_view dutch_month_name(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[static_cast<std::size_t>(month - 1)] : "?";
}

AlertMail build_budget_alert_mail(std::int32_t year, int month, std::span<const BudgetAlertRow> rows) {
  const std::string_view name = dutch_month_name(month);
  AlertMail mail;
  mail.subject = fmt::format("Mendavor - Budget-overschrijding t/m {} {}", name, year);
  mail.body = fmt::format(
      "Beste,\n\nHieronder staan de rekeningen die YTD t/m {} {} over de ingestelde budget-drempel zijn:\n\n", name,
      year);
  for (const BudgetAlertRow& row : rows) mail.body += row_line(row);
  mail.body += "\n\nBekijk de volledige variantie-tabel op /budget.html in je Mendavor-installatie.\n";
  return mail;
}

}  // namespace mendavor::budgets
