// The small-business scheme (KOR) monitor: whether the scheme is on, and how close the year's
// turnover on the revenue accounts (ids starting with "8") comes to the threshold. The state is
// three settings (`kor_enabled`, `kor_start_date`, `kor_threshold`, read with the company
// `default` fallback); the turnover is computed on every request; nothing else is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// The threshold of a company that has none, or whose stored threshold does not read.
inline constexpr std::string_view kDefaultKorThreshold = "20000.00";

enum class KorWarningLevel : std::uint8_t { None, Notice, Warning, Exceeded };

// "none", "notice", "warning", "exceeded".
std::string_view warning_level_name(KorWarningLevel level);

struct KorFigures {
  Decimal pct_of_threshold;  // one decimal at most, half to even; 0 when the threshold is not positive
  Decimal remaining;         // threshold - turnover, 0 when that is not positive
  KorWarningLevel warning_level = KorWarningLevel::None;  // None while the scheme is off
  friend bool operator==(const KorFigures&, const KorFigures&) = default;
};

// The figures of a turnover against a threshold: the rounded percentage decides the level (from
// 50 a notice, from 80 a warning, from 100 exceeded). Pure.
// Failure: Internal when the arithmetic leaves the decimal range.
Result<KorFigures> kor_figures(bool enabled, const Decimal& threshold, const Decimal& turnover);

struct KorStatus {
  bool enabled = false;                   // `kor_enabled` is exactly "true"
  std::optional<std::string> start_date;  // `kor_start_date` as stored; none when empty
  Decimal threshold;
  std::int32_t year = 0;
  Decimal ytd_revenue;  // credit minus debit of the year's lines on the revenue accounts
  KorFigures figures;
};

// The company's status in `fiscal_year`. The settings reads never fail.
// Failure: Storage when the turnover statement fails; Internal as kor_figures. Thread-safe.
Result<KorStatus> load_kor_status(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::vat
