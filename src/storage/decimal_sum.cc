// The exact-decimal sum aggregate of storage/decimal_sum.h.
#include "storage/decimal_sum.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/decimal.h"

namespace mendavor::storage {
namespace {

// The running sum in SQLite's aggregate memory, which is only 8-byte aligned: the Decimal is
// copied in and out rather than used in place.
struct SumState {
  unsigned char bytes[sizeof(Decimal)];
  bool started;
};

Decimal load(const SumState& state) {
  Decimal sum;
  if (state.started) std::memcpy(static_cast<void*>(&sum), state.bytes, sizeof(Decimal));
  return sum;
}

void store(SumState& state, const Decimal& sum) {
  std::memcpy(state.bytes, static_cast<const void*>(&sum), sizeof(Decimal));
  state.started = true;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The row's amount; nothing for NULL. A text that is no decimal counts as 0.
std::optional<Decimal> amount_of(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return Decimal(sqlite3_value_int64(value));
    case SQLITE_FLOAT: {
      // The shortest text that reads back as the same double, in plain notation.
      char text[400];
      auto [end, ec] = std::to_chars(text, text + sizeof text, sqlite3_value_double(value), std::chars_format::fixed);
      if (ec != std::errc()) return Decimal();
      return Decimal::parse(std::string_view(text, end - text)).value_or(Decimal());
    }
    default: {
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
      if (data == nullptr) return std::nullopt;
      std::string_view text(data, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
      while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
      return Decimal::parse(text).value_or(Decimal());
    }
  }
}

void sum_step(sqlite3_context* context, int, sqlite3_value** values) {
  const std::int64_t sign = sqlite3_value_int64(values[1]);
  if (sign == 0) return;
  std::optional<Decimal> amount = amount_of(values[0]);
  if (!amount) return;
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, sizeof(SumState)));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const Decimal sum = load(*state);
  std::optional<Decimal> next = sign > 0 ? sum.checked_add(*amount) : sum.checked_sub(*amount);
  if (!next) {
    sqlite3_result_error(context, "decimal_sum: the sum leaves the decimal range", -1);
    return;
  }
  store(*state, *next);
}

void sum_final(sqlite3_context* context) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, 0));
  const Decimal sum = state != nullptr ? load(*state) : Decimal();
  char text[Decimal::kMaxTextLength];
  char* end = sum.to_chars(text);
  sqlite3_result_text(context, text, static_cast<int>(end - text), SQLITE_TRANSIENT);
}

}  // namespace

int register_decimal_sum(sqlite3* db) {
  return sqlite3_create_function_v2(db, "decimal_sum", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, nullptr, sum_step, sum_final, nullptr);
}

}  // namespace mendavor::storage
