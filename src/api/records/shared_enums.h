// Enums of other modules that travel in several answers, with their wire names (written as JSON
// strings, never read). The enums of the domain core have theirs in domain_records.h.
#pragma once

#include <array>
#include <string_view>

namespace mendavor {

// The side of a parsed bank statement entry.
enum class CreditDebit { Debit, Credit };
// The weight of a posting-check warning.
enum class Severity { Info, Warning, Critical };
// The format of a bank statement file.
enum class SourceFormat { Camt053, Mt940, Csv };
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
