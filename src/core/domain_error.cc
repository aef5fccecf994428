// Display texts of DomainError.
#include "core/domain_error.h"

#include <fmt/format.h>

#include <algorithm>

namespace mendavor {
namespace {
const std::string kEmpty;
const std::vector<std::string> kNoCauses;

template <DomainError::Kind K, class T>
DomainError::Value make(T value) {
  return DomainError::Value{std::in_place_index<static_cast<std::size_t>(K)>, std::move(value)};
}
}  // namespace

using K = DomainError::Kind;

DomainError DomainError::not_found(std::string entity, std::string id) {
  return DomainError(make<K::NotFound>(EntityRef{std::move(entity), std::move(id)}));
}
DomainError DomainError::already_exists(std::string entity, std::string id) {
  return DomainError(make<K::AlreadyExists>(EntityRef{std::move(entity), std::move(id)}));
}
DomainError DomainError::validation(std::string text) {
  return DomainError(make<K::Validation>(Text{std::move(text)}));
}
DomainError DomainError::period_closed(std::int32_t year, std::uint8_t period) {
  return DomainError(make<K::PeriodClosed>(Period{year, period}));
}
DomainError DomainError::not_balanced(Decimal debit, Decimal credit) {
  return DomainError(make<K::NotBalanced>(Totals{debit, credit}));
}
DomainError DomainError::auth_failed(std::string text) {
  return DomainError(make<K::AuthFailed>(Text{std::move(text)}));
}
DomainError DomainError::access_denied(std::string text) {
  return DomainError(make<K::AccessDenied>(Text{std::move(text)}));
}
DomainError DomainError::rate_limited(std::string text, std::chrono::seconds retry_after) {
  return DomainError(make<K::RateLimited>(Limited{std::move(text), std::max(retry_after, kRetrySoon)}));
}
DomainError DomainError::storage(std::string text) {
  return DomainError(make<K::Storage>(Text{std::move(text)}));
}
DomainError DomainError::import_error(std::string text) {
  return DomainError(make<K::Import>(Text{std::move(text)}));
}
DomainError DomainError::export_error(std::string text) {
  return DomainError(make<K::Export>(Text{std::move(text)}));
}
DomainError DomainError::internal(std::string message, std::vector<std::string> causes) {
  return DomainError(make<K::Internal>(Wrapped{std::move(message), std::move(causes)}));
}

DomainError DomainError::conflict(std::string key, std::string text) {
  return DomainError(make<K::Conflict>(Keyed{std::move(key), std::move(text)}));
}
DomainError DomainError::peer_failed(std::string key, std::string text) {
  return DomainError(make<K::PeerFailed>(Keyed{std::move(key), std::move(text)}));
}

std::string DomainError::message() const {
  switch (kind()) {
    case K::NotFound: {
      const auto& e = std::get<0>(value_);
      return fmt::format("Not found: {} with id '{}'", e.entity, e.id);
    }
    case K::AlreadyExists: {
      const auto& e = std::get<1>(value_);
      return fmt::format("Already exists: {} with id '{}'", e.entity, e.id);
    }
    case K::Validation: return "Validation error: " + text();
    case K::PeriodClosed: {
      const auto& p = std::get<3>(value_);
      return fmt::format("Period {} of year {} is closed - no mutations allowed", unsigned{p.period}, p.year);
    }
    case K::NotBalanced: {
      const auto& t = std::get<4>(value_);
      return fmt::format("Transaction not balanced: debit {} != credit {}", t.debit.to_string(), t.credit.to_string());
    }
    case K::AuthFailed: return "Authentication failed: " + text();
    case K::AccessDenied: return "Access denied: " + text();
    case K::RateLimited: return "Too many requests: " + text();
    case K::Storage: return "Storage error: " + text();
    case K::Import: return "Import error: " + text();
    case K::Export: return "Export error: " + text();
    case K::Internal: return std::get<11>(value_).message;
    case K::Conflict: return "Conflict: " + text();
    case K::PeerFailed: return "Service failed: " + text();
  }
  return {};
}

const std::string& DomainError::text() const {
  switch (kind()) {
    case K::Validation: return std::get<2>(value_).text;
    case K::AuthFailed: return std::get<5>(value_).text;
    case K::AccessDenied: return std::get<6>(value_).text;
    case K::RateLimited: return std::get<7>(value_).text;
    case K::Storage: return std::get<8>(value_).text;
    case K::Import: return std::get<9>(value_).text;
    case K::Export: return std::get<10>(value_).text;
    case K::Internal: return std::get<11>(value_).message;
    case K::Conflict: return std::get<12>(value_).text;
    case K::PeerFailed: return std::get<13>(value_).text;
    default: return kEmpty;
  }
}

const std::string& DomainError::entity() const {
  if (const auto* e = std::get_if<0>(&value_)) return e->entity;
  if (const auto* e = std::get_if<1>(&value_)) return e->entity;
  return kEmpty;
}

const std::string& DomainError::id() const {
  if (const auto* e = std::get_if<0>(&value_)) return e->id;
  if (const auto* e = std::get_if<1>(&value_)) return e->id;
  return kEmpty;
}

const std::string& DomainError::key() const {
  if (const auto* e = std::get_if<12>(&value_)) return e->key;
  if (const auto* e = std::get_if<13>(&value_)) return e->key;
  return kEmpty;
}

std::chrono::seconds DomainError::retry_after() const {
  if (const auto* limited = std::get_if<7>(&value_)) return limited->retry_after;
  return std::chrono::seconds{0};
}

const std::vector<std::string>& DomainError::causes() const {
  if (kind() == K::Internal) return std::get<11>(value_).causes;
  return kNoCauses;
}

}  // namespace mendavor
