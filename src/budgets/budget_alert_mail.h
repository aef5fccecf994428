// The budget-overrun mail: its Dutch subject and its plain-text body with one aligned line per
// alerted account.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "budgets/budget_alert_rows.h"

namespace mendavor::budgets {

struct AlertMail {
  std::string subject;
  std::string body;  // lines end in a single line feed, the last one too; no carriage returns
};

// The Dutch name of month 1..12 ("januari" .. "december"); "?" for any other number.
std::string_view dutch_month_name(int month);

// Subject "Mendavor - Budget-overschrijding t/m {maand} {jaar}" and the body listing `rows` in
// their order: per row the account number padded to 8 characters, the first 40 characters of the
// description padded to 40, the percentage, and budget and actual with exactly two decimals
// right-aligned in 10 characters (longer values are written whole). Characters are Unicode code
// points. Pure; never fails.
AlertMail build_budget_alert_mail(std::int32_t year, int month, std::span<const BudgetAlertRow> rows);

}  // namespace mendavor::budgets
