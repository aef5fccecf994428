// The profit-and-loss result of a fiscal year.
#include "fiscal/year_result.h"

#include "core/log.h"

namespace mendavor::fiscal {
namespace {

// Adds debit and credit lines into separate totals, then subtracts debit from credit, so a profit
// is positive: credits of 500.00 and debits of 100.00 give 400.00.
void add_to(Decimal& total, std::string_view amount_text) {
  auto amount = Decimal::parse(amount_text);
  if (!amount) return;
  // The total changes only on success, so later, smaller amounts can still be added after one that
  // was left out.
  if (auto sum = total.checked_add(*amount)) {
    total = *sum;
    return;
  }
  log::warn("year result total overflows the decimal range; amount {} left out", amount_text);
}

}  // namespace

Result<Decimal> year_result(std::span<const AccountSideAmount> lines) {
  Decimal debit;
  Decimal credit;
  for (const auto& line : lines) {
    if (line.side == "Debit") {
      add_to(debit, line.amount);
    } else if (line.side == "Credit") {
      add_to(credit, line.amount);
    }
  }
  auto result = credit.checked_sub(debit);
  if (!result) return fail(DomainError::internal("the year result overflows the decimal range"));
  return *result;
}

}  // namespace mendavor::fiscal
