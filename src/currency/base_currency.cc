// The base-currency conversion: the base currency from the settings, the dated rate lookup with
// its inverse fallback, and the base amounts of the lines.
#include "currency/base_currency.h"

#include "currency/exchange_rates.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::currency {
namespace {

DomainError rate_not_found(std::string_view currency, const Date& date) {
  return DomainError::validation(
      fmt::format("error.currency.rate_not_found|currency={}&date={}", currency, format_date(date)));
}

// The newest row of one pair on or before `day`.
struct StoredRate {
  bool found = false;
  std::optional<Decimal> usable;  // absent when the text is not a positive decimal
};

template <class Db>
Result<StoredRate> newest_rate(Db& db, std::string_view from, std::string_view to, const std::string& day) {
  auto text = TRY(newest_rate_text(db, from, to, day));
  if (!text) return StoredRate{};
  StoredRate stored{.found = true};
  auto rate = Decimal::parse(*text);
  if (rate && rate->is_positive()) stored.usable = *rate;
  return stored;
}

template <class Db>
Result<Decimal> find_rate(Db& db, std::string_view currency, std::string_view base, const Date& date) {
  std::string day = format_date(date);
  StoredRate direct = TRY(newest_rate(db, currency, base, day));
  if (direct.found) {
    if (direct.usable) return *direct.usable;
    return fail(rate_not_found(currency, date));
  }
  StoredRate opposite = TRY(newest_rate(db, base, currency, day));
  if (opposite.usable) {
    if (auto inverse = invert_rate(*opposite.usable)) return *inverse;
  }
  return fail(rate_not_found(currency, date));
}

// The rounded base amounts of a balanced booking can differ by a few cents between the sides; the
// difference goes onto the largest converted line of the side that falls short, so that the books
// balance in the base currency too. Lines whose base amount the client gave are left as they are.
void balance_base_amounts(const Transaction& booking, const std::vector<bool>& converted,
                          std::vector<std::optional<Decimal>>& base_amounts) {
  Decimal debit, credit;
  for (std::size_t i = 0; i < base_amounts.size(); ++i) {
    (booking.lines[i].debit_credit == DebitCredit::Debit ? debit : credit) += *base_amounts[i];
  }
  if (debit == credit) return;
  const DebitCredit short_side = debit < credit ? DebitCredit::Debit : DebitCredit::Credit;
  const Decimal shortfall = debit < credit ? credit - debit : debit - credit;
  std::optional<std::size_t> largest;
  for (std::size_t i = 0; i < base_amounts.size(); ++i) {
    if (!converted[i] || booking.lines[i].debit_credit != short_side) continue;
    if (!largest || *base_amounts[*largest] < *base_amounts[i]) largest = i;
  }
  if (largest) *base_amounts[*largest] += shortfall;
}

}  // namespace

std::string base_currency(storage::Pool& pool, std::string_view company_id) {
  return storage::get_setting(pool, company_id, "base_currency", kBaseCurrency);
}

bool is_base_currency(const std::optional<std::string>& currency, std::string_view base) {
  return !currency || currency->empty() || *currency == base;
}

std::optional<Decimal> invert_rate(const Decimal& rate) {
  if (!rate.is_positive()) return std::nullopt;
  auto inverse = Decimal(1).checked_div(rate);
  if (!inverse) return std::nullopt;
  Decimal rounded = inverse->round_dp(kInverseRateDecimals);
  if (rounded.is_zero()) return std::nullopt;
  return rounded;
}

std::optional<Decimal> to_base_amount(const Decimal& amount, const Decimal& rate) {
  auto product = amount.checked_mul(rate);
  if (!product) return std::nullopt;
  return product->round_dp(kBaseAmountDecimals);
}

Result<Decimal> find_exchange_rate(storage::Pool& pool, std::string_view currency, std::string_view base,
                                   const Date& date) {
  return find_rate(pool, currency, base, date);
}

Result<Decimal> find_exchange_rate(storage::DbTransaction& db, std::string_view currency, std::string_view base,
                                   const Date& date) {
  return find_rate(db, currency, base, date);
}

Result<void> apply_base_currency(storage::Pool& pool, Transaction& booking) {
  std::string base = base_currency(pool, booking.company_id);
  if (is_base_currency(booking.currency, base)) {
    booking.currency.reset();
    booking.exchange_rate.reset();
    for (auto& line : booking.lines) line.base_amount.reset();
    return {};
  }

  const std::string& currency = *booking.currency;
  Decimal rate;
  if (booking.exchange_rate) {
    // A rate of zero would book every line at nothing in the base currency.
    if (!booking.exchange_rate->is_positive()) {
      return fail(DomainError::validation(fmt::format("error.currency.invalid_rate|currency={}&rate={}", currency,
                                                      booking.exchange_rate->to_string())));
    }
    rate = *booking.exchange_rate;
  } else {
    rate = TRY(find_exchange_rate(pool, currency, base, booking.date));
  }

  // All base amounts first, so that a failure leaves the booking as it came.
  std::vector<std::optional<Decimal>> base_amounts;
  std::vector<bool> converted_here;
  base_amounts.reserve(booking.lines.size());
  for (const auto& line : booking.lines) {
    converted_here.push_back(!line.base_amount);
    if (line.base_amount) {  // the client's own base amount stands
      base_amounts.push_back(line.base_amount);
      continue;
    }
    auto converted = to_base_amount(line.amount, rate);
    if (!converted) {
      return fail(DomainError::validation(fmt::format("Line {} base amount is out of range", line.line_nr)));
    }
    base_amounts.push_back(converted);
  }
  balance_base_amounts(booking, converted_here, base_amounts);
  booking.exchange_rate = rate;
  for (std::size_t i = 0; i < booking.lines.size(); ++i) booking.lines[i].base_amount = base_amounts[i];
  return {};
}

}  // namespace mendavor::currency
