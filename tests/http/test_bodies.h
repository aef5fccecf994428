// Streamed answer bodies for the transport tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/response.h"

namespace mendavor::testing {

// A body of unknown length in three pieces, so the transport must chunk it.
class ThreePieces final : public http::BodyStream {
 public:
  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  Result<std::string_view> next() override {
    static constexpr std::string_view kPieces[] = {"one,", "two,", "three", ""};
    return kPieces[std::min<std::size_t>(index_++, 3)];
  }

 private:
  std::size_t index_ = 0;
};

}  // namespace mendavor::testing
