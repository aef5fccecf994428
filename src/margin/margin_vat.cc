// The margin VAT rule and the sums of the margin scheme.
#include "margin/margin_vat.h"

#include "core/log.h"

namespace mendavor::margin {

std::optional<MarginVat> compute_margin_vat(const Decimal& purchase_price, const Decimal& sale_price) {
  std::optional<Decimal> margin = sale_price.checked_sub(purchase_price);
  if (!margin) return std::nullopt;
  if (!margin->is_positive()) return MarginVat{*margin, Decimal(0)};
  static const Decimal kGrossFactor = Decimal::from_parts(121, 2);
  // Neither step can overflow: the quotient is smaller than the margin, the VAT smaller still.
  const Decimal net = (*margin / kGrossFactor).round_dp(2);
  return MarginVat{*margin, (*margin - net).round_dp(2)};
}

Decimal read_stored_price(std::string_view text) {
  auto price = Decimal::parse(text);
  return price ? *price : Decimal(0);
}

void add_to_total(Decimal& total, const Decimal& amount) {
  if (auto sum = total.checked_add(amount)) {
    total = *sum;
  } else {
    log::warn("margin total out of range: {} + {} left out", total, amount);
  }
}

}  // namespace mendavor::margin
