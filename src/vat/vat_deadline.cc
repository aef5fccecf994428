// Days to the next quarterly VAT return deadline.
#include "vat/vat_deadline.h"

namespace mendavor::vat {

std::optional<int> days_to_vat_deadline(const Date& today) {
  using namespace std::chrono;
  const year y = today.year();
  const Date candidates[] = {y / April / 30, y / July / 31, y / October / 31, (y + years(1)) / January / 31};
  const std::int64_t from = to_epoch_days(today);
  std::optional<int> nearest;
  for (const Date& candidate : candidates) {
    const std::int64_t days = to_epoch_days(candidate) - from;
    // Deadlines already past count negative and are passed over. On 1 May, 30 April gives -1, and
    // 31 July wins with 91 days; from 1 November only next year's January is left.
    if (days >= 0 && (!nearest || days < *nearest)) nearest = static_cast<int>(days);
  }
  return nearest;
}

}  // namespace mendavor::vat
