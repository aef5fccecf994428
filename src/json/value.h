// A JSON value: null, boolean, number, string, array or object.
//
// Numbers keep the exact text they were read from (or written with), so that an amount or an id
// passes through unchanged; they are converted only when asked (as_i64, as_double, ...).
// Objects keep their members in insertion order. Strings hold UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mendavor::json {

class Value;

// A JSON number as text, always in valid JSON number syntax.
struct Number {
  std::string text;
  friend bool operator==(const Number&, const Number&) = default;
};

class Value {
 public:
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  Value() = default;
  Value(std::nullptr_t) {}     // NOLINT(google-explicit-constructor)
  Value(bool b) : data_(b) {}  // NOLINT(google-explicit-constructor)
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) Value(I i)
      : data_(Number{std::to_string(i)}) {}  // NOLINT(google-explicit-constructor)
  // Shortest round-trip text in plain notation; NaN and infinities become null.
  Value(double d);                                      // NOLINT(google-explicit-constructor)
  Value(Number n) : data_(std::move(n)) {}              // NOLINT(google-explicit-constructor)
  Value(std::string s) : data_(std::move(s)) {}         // NOLINT(google-explicit-constructor)
  Value(std::string_view s) : data_(std::string(s)) {}  // NOLINT(google-explicit-constructor)
  Value(const char* s) : data_(std::string(s)) {}       // NOLINT(google-explicit-constructor)
  Value(Array a) : data_(std::move(a)) {}               // NOLINT(google-explicit-constructor)
  Value(Object o) : data_(std::move(o)) {}              // NOLINT(google-explicit-constructor)

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // REQUIRES: the value has that type.
  bool as_bool() const { return std::get<bool>(data_); }
  const Number& as_number() const { return std::get<Number>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Numbers: nothing when the value is no number, has a fraction or exponent, or does not fit.
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  // Nearest double of any number; nothing for other types.
  std::optional<double> as_double() const;

  // Objects: the member named `key` (the last one if the key repeats), or null when absent or
  // when this is no object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Objects: replaces the member's value, or appends the member. REQUIRES: is_object().
  Value& set(std::string key, Value value);
  // Arrays: appends. REQUIRES: is_array().
  Value& push_back(Value value);

  // Same type and content; numbers compare by their text, objects member by member in order.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

}  // namespace mendavor::json
