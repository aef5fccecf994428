// Warning: one finding of a posting check, as the booking answers carry it. The JSON form is the
// route's affair; this is the plain record the checks produce.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/domain_enums.h"

namespace mendavor::posting_checks {

// The value of one named parameter of a finding: a text (ids, decimal texts, words), an integer,
// or a list of booking ids.
using WarningParamValue = std::variant<std::string, std::int64_t, std::vector<std::int64_t>>;

struct WarningParam {
  std::string name;
  WarningParamValue value;

  friend bool operator==(const WarningParam&, const WarningParam&) = default;
};

struct Warning {
  std::string check_name;
  Severity severity = Severity::Warning;
  // "check.<check name>.<reason>", translated by the front end.
  std::string message_key;
  // The message's named parameters in insertion order (written as one JSON object).
  std::vector<WarningParam> params;

  // The value of the parameter `name`, or nullptr.
  const WarningParamValue* param(std::string_view name) const {
    for (const auto& p : params) {
      if (p.name == name) return &p.value;
    }
    return nullptr;
  }

  friend bool operator==(const Warning&, const Warning&) = default;
};

}  // namespace mendavor::posting_checks
