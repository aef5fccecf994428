// Texts and keys of integration errors.
#include "integrations/integration_error.h"

#include <fmt/format.h>

#include "core/log.h"

namespace mendavor::integrations {

using Kind = IntegrationError::Kind;

IntegrationError IntegrationError::from_storage(const DomainError& error) {
  // The carried text may be empty; the display text then stands in, so the message does not end
  // bare after "storage error: ".
  return storage(error.text().empty() ? error.message() : error.text());
}

std::string IntegrationError::message() const {
  // The switch has no default, which lets compilers warn when a new kind lacks its case.
  switch (kind_) {
    case Kind::UnknownProvider: return "unknown provider: " + text_;
    case Kind::NotFound: return "integration not found: " + text_;
    case Kind::InvalidCredentials: return "credentials invalid: " + text_;
    case Kind::Crypto: return "encryption failed: " + text_;
    case Kind::Network: return "network error: " + text_;
    case Kind::Provider: return "provider returned error: " + text_;
    case Kind::Config: return "config invalid: " + text_;
    case Kind::Storage: return "storage error: " + text_;
    // No prefix here: the text already reads as a full message.
    case Kind::AddressRefused: return text_;
    case Kind::JournalNotFound: return "journal not found: " + text_;
  }
  // Reached only if `kind_` holds a value outside the enumerators.
  return text_;
}

// These names become the tail of error_key(), so respelling one changes the key that clients
// receive.
std::string_view IntegrationError::kind_name() const {
  switch (kind_) {
    case Kind::UnknownProvider: return "unknown_provider";
    case Kind::NotFound: return "not_found";
    case Kind::InvalidCredentials: return "invalid_credentials";
    case Kind::Crypto: return "crypto";
    case Kind::Network: return "network";
    case Kind::Provider: return "provider";
    case Kind::Config: return "config";
    case Kind::Storage: return "storage";
    case Kind::AddressRefused: return "address_refused";
    case Kind::JournalNotFound: return "journal_not_found";
  }
  return "storage";
}

std::string IntegrationError::error_key() const {
  return fmt::format("error.integrations.{}", kind_name());
}

DomainError map_integration_error(const IntegrationError& error) {
  // Logged before the kinds part ways, so every mapped error leaves its detail in the log. A
  // Network error with text "timeout" logs "network error: timeout", while the caller gets only
  // "error.integrations.network".
  log::at(log::Level::warn, kIntegrationsLogTarget, "{}", error.message());
  if (error.kind() == IntegrationError::Kind::JournalNotFound) return DomainError::not_found("Journal", error.text());
  if (error.kind() == IntegrationError::Kind::NotFound) return DomainError::not_found("Integration", error.text());
  return DomainError::validation(error.error_key());
}

}  // namespace mendavor::integrations
