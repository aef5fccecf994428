// IntegrationProvider: the one interface through which every outside service (payments, PSD2 bank
// data, CRMs, webshops, payroll) is reached, and the records that cross it.
//
// Calls are plain and blocking: test_connection and sync may take seconds (outside HTTP calls),
// so their callers (the scheduled loop's thread, and the integration routes off the request
// threads) must not hold a lock or a database connection across them. An implementation keeps no
// state of its own: one shared instance serves every thread for the life of the process, and its
// behaviour depends only on the SyncContext it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/integration_error.h"
#include "json/value.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::integrations {

// The input of a configuration field; the JSON form is the name in lower case. `account` picks a
// ledger account (the stored value is its number).
enum class FieldKind { Text, Password, Url, Email, Select, Account };

// One choice of a select field: the stored value and the translation key of its label.
struct SelectOption {
  std::string value;
  std::string label_key;
  friend bool operator==(const SelectOption&, const SelectOption&) = default;
};

// One credential or configuration field of a provider, as the settings screen shows it. `id` is
// the key under which the value is kept in the credentials or the configuration JSON. Built with
// the field builders of catalog.h.
struct ConfigField {
  std::string id;
  std::string label_key;
  std::optional<std::string> help_key;
  FieldKind kind = FieldKind::Text;
  std::vector<SelectOption> options;  // Select only
  bool required = true;
  std::optional<std::string> placeholder;
  friend bool operator==(const ConfigField&, const ConfigField&) = default;
};

// What test_connection and sync receive; every member is borrowed from the caller, which keeps it
// alive until the call returns. `credentials` holds the opened secrets: never log or store it.
// `master_key` seals and opens what a provider keeps of its own (a bank consent's token); null
// when the caller has none.
struct SyncContext {
  storage::Pool& pool;
  std::string_view integration_id;
  std::string_view company_id;
  const json::Value& config;
  const json::Value& credentials;
  std::optional<std::string_view> last_cursor;
  bool sandbox = false;
  const secrets::MasterKey* master_key = nullptr;
};

// The result of a successful sync. A present new_cursor is stored as the integration's
// last_cursor; events_processed 0 makes the run "no_changes".
struct SyncOutcome {
  std::optional<std::string> new_cursor;
  std::optional<std::string> note;
  std::uint64_t events_processed = 0;
  std::uint64_t events_skipped = 0;
  friend bool operator==(const SyncOutcome&, const SyncOutcome&) = default;
};

class IntegrationProvider {
 public:
  virtual ~IntegrationProvider() = default;

  // The provider id: a lower-case word, the Registry key and the `provider` column's value.
  virtual std::string_view id() const = 0;
  // "integrations.provider.{id}" and "integrations.provider.{id}.description".
  virtual std::string label_key() const;
  virtual std::string description_key() const;
  // The version of the outside API spoken, and a link into its public developer documentation.
  virtual std::string_view api_version() const = 0;
  virtual std::string_view docs_url() const = 0;
  // The secret fields (stored sealed) and the plain settings (stored in config_json).
  virtual std::vector<ConfigField> credential_fields() const = 0;
  virtual std::vector<ConfigField> config_fields() const = 0;
  virtual bool supports_sandbox() const = 0;

  // Checks the credentials against the outside service. Blocking.
  virtual IntegrationResult<void> test_connection(const SyncContext& context) const = 0;
  // Fetches what is new since context.last_cursor and stores it itself (drafts in
  // integration_events with match_status "pending_review", bank staging lines or relations).
  // Blocking.
  virtual IntegrationResult<SyncOutcome> sync(const SyncContext& context) const = 0;
};

}  // namespace mendavor::integrations
