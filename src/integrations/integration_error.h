// IntegrationError: the one error type of the integrations framework and its providers, and its
// mapping to the API's DomainError.
//
// Ten kinds, each carrying one text. The message ("unknown provider: twinfield") goes to the
// log; the error key ("error.integrations.unknown_provider") is what clients and the run history
// see, so a provider's own wording never reaches them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/domain_error.h"

namespace mendavor::integrations {

class IntegrationError {
 public:
  enum class Kind {
    UnknownProvider,
    NotFound,
    InvalidCredentials,
    Crypto,
    Network,
    Provider,
    Config,
    Storage,
    AddressRefused,
    JournalNotFound,
  };

  IntegrationError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static IntegrationError unknown_provider(std::string id) { return {Kind::UnknownProvider, std::move(id)}; }
  static IntegrationError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
  static IntegrationError invalid_credentials(std::string text) { return {Kind::InvalidCredentials, std::move(text)}; }
  static IntegrationError crypto(std::string text) { return {Kind::Crypto, std::move(text)}; }
  static IntegrationError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static IntegrationError provider(std::string text) { return {Kind::Provider, std::move(text)}; }
  static IntegrationError config(std::string text) { return {Kind::Config, std::move(text)}; }
  static IntegrationError storage(std::string text) { return {Kind::Storage, std::move(text)}; }
  // The configured address leads to this machine or its network (or is not https); the text is the
  // HTTP client's, naming the host.
  static IntegrationError address_refused(std::string text) { return {Kind::AddressRefused, std::move(text)}; }
  // The sync journal named by a create or update is not a journal of the company; the text is its id.
  static IntegrationError journal_not_found(std::string id) { return {Kind::JournalNotFound, std::move(id)}; }
  // Storage with the database layer's text (its carried text, else its display text).
  static IntegrationError from_storage(const DomainError& error);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  // The display text: "unknown provider: {}", "integration not found: {}", "credentials invalid: {}",
  // "encryption failed: {}", "network error: {}", "provider returned error: {}", "config invalid:
  // {}", "storage error: {}", the address refusal's own text ("address refused: ..."), "journal not
  // found: {}".
  std::string message() const;
  // The kind in snake case: "unknown_provider", "not_found", ... "address_refused", "journal_not_found".
  std::string_view kind_name() const;
  // "error.integrations." followed by kind_name().
  std::string error_key() const;

  friend bool operator==(const IntegrationError&, const IntegrationError&) = default;

 private:
  Kind kind_;
  std::string text_;
};

template <class T>
using IntegrationResult = std::expected<T, IntegrationError>;

inline std::unexpected<IntegrationError> fail(IntegrationError error) {
  return std::unexpected(std::move(error));
}

// The log target of the integrations' own lines.
inline constexpr std::string_view kIntegrationsLogTarget = "integrations";

// The API's form of an integration error: logs its message at WARN (target "integrations") and
// returns Validation with the error key alone as text (answered as 400 with that `error_key` and
// no params), so the detail stays in the log. A missing integration or sync journal is the
// client's own reference and is answered as every missing record is: NotFound ("Integration" or
// "Journal", the id).
DomainError map_integration_error(const IntegrationError& error);

}  // namespace mendavor::integrations
