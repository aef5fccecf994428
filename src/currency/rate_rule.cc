// The exchange-rate rule.
#include "currency/rate_rule.h"

#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor::currency {
namespace {

bool digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int number(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

bool is_valid_rate_text(std::string_view rate) {
  auto parsed = Decimal::parse(rate);
  return parsed && parsed->is_positive();
}

bool is_iso_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  std::string_view year = date.substr(0, 4), month = date.substr(5, 2), day = date.substr(8, 2);
  if (!digits(year) || !digits(month) || !digits(day)) return false;
  return is_valid_date(number(year), static_cast<unsigned>(number(month)), static_cast<unsigned>(number(day)));
}

std::optional<std::string_view> exchange_rate_fault(std::string_view rate, std::string_view date) {
  if (!is_valid_rate_text(rate)) return kInvalidRateKey;
  if (!is_iso_date(date)) return kInvalidDateKey;
  return std::nullopt;
}

}  // namespace mendavor::currency
