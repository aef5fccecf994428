// The wire names of shared enums that travel in several answers (written as JSON strings, never
// read): the domain enums of core/domain_enums.h. The enums of the domain core records have theirs
// in domain_records.h; an integration's catalogue state is written by integrations::status_name.
#pragma once

#include <array>
#include <string_view>

#include "core/domain_enums.h"

namespace mendavor::json {

template <class E>
struct EnumNames;

template <>
struct EnumNames<CreditDebit> {
  static constexpr std::array<std::string_view, 2> names{"Debit", "Credit"};
};
template <>
struct EnumNames<Severity> {
  static constexpr std::array<std::string_view, 3> names{"info", "warning", "critical"};
};
template <>
struct EnumNames<SourceFormat> {
  static constexpr std::array<std::string_view, 3> names{"Camt053", "Mt940", "Csv"};
};

}  // namespace mendavor::json
