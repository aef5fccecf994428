// The KOR monitor: the settings, the year's turnover and its figures.
#include "vat/kor_status.h"

#include "core/amounts.h"
#include "storage/settings.h"
#include "vat/kor_store.h"

namespace mendavor::vat {
namespace {

// Measures a year's turnover against the threshold. load_kor_status reads the settings, nets the
// turnover lines to credit minus debit and hands both numbers to kor_figures, which derives the
// percentage, the room left and the level without touching the database. Any step that leaves the
// decimal range fails the whole status through this one error.
DomainError overflow() {
  return DomainError::internal("the KOR figures overflow the decimal range");
}

// The highest bound is tested first, as 100 also passes the two lower tests. The input is already
// rounded: turnover 19992 of 20000 is 99.96, rounds to 100.0 and counts as Exceeded.
KorWarningLevel level_of(const Decimal& pct) {
  if (pct >= Decimal(100)) return KorWarningLevel::Exceeded;
  if (pct >= Decimal(80)) return KorWarningLevel::Warning;
  if (pct >= Decimal(50)) return KorWarningLevel::Notice;
  return KorWarningLevel::None;
}

}  // namespace

std::string_view warning_level_name(KorWarningLevel level) {
  switch (level) {
    case KorWarningLevel::None: return "none";
    case KorWarningLevel::Notice: return "notice";
    case KorWarningLevel::Warning: return "warning";
    case KorWarningLevel::Exceeded: return "exceeded";
  }
  return "none";
}

Result<KorFigures> kor_figures(bool enabled, const Decimal& threshold, const Decimal& turnover) {
  KorFigures figures;
  // Guards the division against a zero threshold; the percentage then keeps its initial value.
  if (threshold.is_positive()) {
    auto hundredfold = turnover.checked_mul(Decimal(100));
    auto share = hundredfold ? hundredfold->checked_div(threshold) : std::nullopt;
    if (!share) return fail(overflow());
    figures.pct_of_threshold = share->round_dp(1);
  }
  auto room = threshold.checked_sub(turnover);
  if (!room) return fail(overflow());
  if (room->is_positive()) figures.remaining = *room;
  // The percentage and the room are worked out with the scheme off too; only the level depends on
  // `enabled`.
  if (enabled) figures.warning_level = level_of(figures.pct_of_threshold);
  return figures;
}

Result<KorStatus> load_kor_status(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  KorStatus status;
  status.enabled = storage::get_setting(pool, company_id, "kor_enabled", "false") == "true";
  std::string start_date = storage::get_setting(pool, company_id, "kor_start_date", "");
  if (!start_date.empty()) status.start_date = std::move(start_date);
  const std::string threshold = storage::get_setting(pool, company_id, "kor_threshold", kDefaultKorThreshold);
  // The fallback is parsed and dereferenced on every call, even when the stored text reads, so
  // kDefaultKorThreshold must remain a valid decimal.
  status.threshold = Decimal::parse(threshold).value_or(*Decimal::parse(kDefaultKorThreshold));
  status.year = fiscal_year;

  const auto lines = TRY(load_kor_turnover_lines(pool, company_id, fiscal_year));
  const DebitCreditTotals totals = sum_debit_credit_amounts(lines);
  auto turnover = totals.credit.checked_sub(totals.debit);
  if (!turnover) return fail(overflow());
  status.ytd_revenue = *turnover;
  status.figures = TRY(kor_figures(status.enabled, status.threshold, status.ytd_revenue));
  return status;
}

}  // namespace mendavor::vat
