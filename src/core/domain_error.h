// DomainError: the one error type of domain, storage and API code.
//
// Each variant has a named factory and a fixed display text (message()). Texts carried by
// validation, auth_failed, access_denied and rate_limited are plain English or error keys
// ("error.area.reason|name=value"); conflict and peer_failed carry both. The API layer maps the
// kind to an HTTP status.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/decimal.h"

namespace mendavor {

class DomainError {
 public:
  enum class Kind {
    NotFound,
    AlreadyExists,
    Validation,
    PeriodClosed,
    NotBalanced,
    AuthFailed,
    AccessDenied,
    RateLimited,
    Storage,
    Import,
    Export,
    Internal,
    Conflict,
    PeerFailed,
  };

  static DomainError not_found(std::string entity, std::string id);
  static DomainError already_exists(std::string entity, std::string id);
  static DomainError validation(std::string text);
  static DomainError period_closed(std::int32_t year, std::uint8_t period);
  static DomainError not_balanced(Decimal debit, Decimal credit);
  static DomainError auth_failed(std::string text);
  static DomainError access_denied(std::string text);
  // Too many requests: `retry_after` is how long the caller should wait before the same request
  // can pass (the API answers it as `Retry-After`); a refusal of the moment (every slot taken)
  // keeps the default.
  static DomainError rate_limited(std::string text, std::chrono::seconds retry_after = kRetrySoon);
  static constexpr std::chrono::seconds kRetrySoon{1};
  static DomainError storage(std::string text);
  static DomainError import_error(std::string text);
  static DomainError export_error(std::string text);
  // A general error: its message, then the messages of its underlying causes (outermost first).
  static DomainError internal(std::string message, std::vector<std::string> causes = {});
  // The request clashes with what is stored (a name already taken, a row still in use).
  // `key` is an error key with its parameters ("error.area.reason|name=value"); `text` is the
  // sentence the client reads. Neither carries a library's own words.
  static DomainError conflict(std::string key, std::string text);
  // An outside service the request needs (mail server, OCR service, ...) is down or failed; the
  // same `key` and `text` as conflict. The service's own reply belongs in the log.
  static DomainError peer_failed(std::string key, std::string text);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is(Kind kind) const { return this->kind() == kind; }

  // The display text, e.g. "Not found: Transaction with id '42'".
  std::string message() const;

  // The carried text of Validation, AuthFailed, AccessDenied, RateLimited, Storage, Import,
  // Export, Internal (its outer message), Conflict and PeerFailed; empty for the structured variants.
  const std::string& text() const;
  // NotFound / AlreadyExists fields; empty for other kinds.
  const std::string& entity() const;
  const std::string& id() const;
  // The error key of Conflict and PeerFailed; empty for other kinds.
  const std::string& key() const;
  // Internal's chain of underlying causes.
  const std::vector<std::string>& causes() const;
  // RateLimited's wait before a retry; zero for other kinds.
  std::chrono::seconds retry_after() const;

  struct EntityRef {
    std::string entity;
    std::string id;
    friend bool operator==(const EntityRef&, const EntityRef&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Period {
    std::int32_t year;
    std::uint8_t period;
    friend bool operator==(const Period&, const Period&) = default;
  };
  struct Totals {
    Decimal debit;
    Decimal credit;
    friend bool operator==(const Totals&, const Totals&) = default;
  };
  struct Wrapped {
    std::string message;
    std::vector<std::string> causes;
    friend bool operator==(const Wrapped&, const Wrapped&) = default;
  };
  struct Limited {
    std::string text;
    std::chrono::seconds retry_after;
    friend bool operator==(const Limited&, const Limited&) = default;
  };
  struct Keyed {
    std::string key;
    std::string text;
    friend bool operator==(const Keyed&, const Keyed&) = default;
  };

  // Alternatives in Kind order.
  using Value = std::variant<EntityRef, EntityRef, Text, Period, Totals, Text, Text, Limited, Text, Text, Text, Wrapped,
                             Keyed, Keyed>;
  const Value& value() const { return value_; }

  friend bool operator==(const DomainError&, const DomainError&) = default;

 private:
  explicit DomainError(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace mendavor
