// The integration catalogue: the fixed list of outside services a company can connect, as the
// configuration screen offers them (kind, translation keys, category, status, sandbox support, the
// credential and configuration fields of the form, a documentation link). It is a table of the
// program, separate from the providers' own field lists, and it also names a service that has no
// provider yet (status coming_soon).
//
// Also the four field builders with which the providers describe their fields. Everything here is
// built from constants on each call: no state, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/provider.h"
#include "json/value.h"

namespace mendavor::integrations {

enum class CatalogCategory { Payment, Psd2Bank, Webshop, Payroll, Crm };
enum class CatalogStatus { Available, Beta, ComingSoon };

// One service; fields in the order of its JSON object.
struct CatalogEntry {
  std::string kind;  // the provider id, also the `provider` of its integrations
  std::string label_key;
  std::string description_key;
  CatalogCategory category = CatalogCategory::Payment;
  CatalogStatus status = CatalogStatus::Available;
  bool supports_sandbox = false;
  std::vector<ConfigField> credential_fields;
  std::vector<ConfigField> config_fields;
  std::optional<std::string> docs_url;
};

// Fields of the given kind, required, without help key or placeholder; a caller that wants those
// (or an optional field) changes the returned record. url and email fields are written out in full.
ConfigField text_field(std::string_view id, std::string_view label_key);
ConfigField password_field(std::string_view id, std::string_view label_key);
ConfigField account_field(std::string_view id, std::string_view label_key);
ConfigField select_field(std::string_view id, std::string_view label_key, std::vector<SelectOption> options);

// The twelve services, in their fixed order (mollie first, twinfield last).
std::vector<CatalogEntry> integration_catalog();

// The entry whose kind is exactly `kind` (case matters); none otherwise.
std::optional<CatalogEntry> find_catalog_entry(std::string_view kind);

// "payment", "psd2_bank", ...; "available", "beta", "coming_soon"; "text", "password", ...
std::string_view category_name(CatalogCategory category);
std::string_view status_name(CatalogStatus status);
std::string_view field_kind_name(FieldKind kind);

// The JSON object of a field: id, label_key, help_key (when present), kind, options (select only),
// required, placeholder (when present).
json::Value config_field_to_json(const ConfigField& field);
// The JSON object of an entry, its keys in field order.
json::Value catalog_entry_to_json(const CatalogEntry& entry);

}  // namespace mendavor::integrations
