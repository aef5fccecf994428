// The decimal check of the annual report's amount fields.
#include "annual_report/decimal_field.h"

#include <fmt/format.h>

#include "core/decimal.h"

namespace mendavor::annual_report {

Result<void> parse_decimal_field(std::string_view text, std::string_view field) {
  if (Decimal::parse(text)) return {};
  return fail(DomainError::validation(fmt::format("Invalid decimal for '{}': {}", field, text)));
}

}  // namespace mendavor::annual_report
