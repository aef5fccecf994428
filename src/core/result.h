// Result<T>: the value of an operation that can fail with a DomainError.
//
// g++ 12's std::expected has no and_then/transform; TRY is the early return instead:
//   auto row = TRY(fetch_row(...));      // yields the value or returns the error
//   TRY(execute(...));                   // for Result<void>
#pragma once

#include <expected>

#include "core/domain_error.h"

namespace mendavor {

template <class T>
using Result = std::expected<T, DomainError>;

// The error side of a Result, for `return fail(DomainError::validation("..."));`.
inline std::unexpected<DomainError> fail(DomainError error) {
  return std::unexpected(std::move(error));
}

}  // namespace mendavor

// Evaluates a Result expression; on error returns it from the enclosing function, else yields the
// value (a GNU statement expression, which g++ and clang both support).
#define TRY(...)                                                              \
  ({                                                                          \
    auto&& try_result_ = (__VA_ARGS__);                                       \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                           \
  })
