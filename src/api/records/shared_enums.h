// The wire names of shared enums that travel in several answers (written as JSON strings, never
// read): the domain enums of core/domain_enums.h and the catalogue state of an integration. The
// enums of the domain core records have theirs in domain_records.h.
#pragma once

#include <array>
#include <string_view>

#include "core/domain_enums.h"

namespace mendavor {

// The state of an integration in the catalogue.
enum class CatalogStatus { Available, Beta, ComingSoon };

}  // namespace mendavor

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
template <>
struct EnumNames<CatalogStatus> {
  static constexpr std::array<std::string_view, 3> names{"available", "beta", "coming_soon"};
};

}  // namespace mendavor::json
