// The built-in settings of company "default", which every other company falls back to.
#pragma once

#include <array>
#include <string_view>

namespace mendavor::storage {

struct DefaultSetting {
  std::string_view key;
  std::string_view value;  // always text: "true"/"false", decimal digits, "" for empty
  std::string_view description;
};

// In seeding order; keys are unique.
extern const std::array<DefaultSetting, 82> DEFAULT_SETTINGS;

}  // namespace mendavor::storage
