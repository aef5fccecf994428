// Clearable<T>: a field of a change request that keeps three cases apart: not sent (the stored
// value stays), sent as null (the stored value is cleared) and sent with a value (it is set).
#pragma once

#include <optional>

namespace mendavor {

template <class T>
struct Clearable {
  bool present = false;    // the request named the field, with a value or null
  std::optional<T> value;  // the value; empty when the field was null or not sent

  friend bool operator==(const Clearable&, const Clearable&) = default;
};

}  // namespace mendavor
