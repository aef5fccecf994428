// The JSON form of IntegrationUpdate.
#include "integrations/integration_update.h"

#include "json/record.h"

namespace mendavor::integrations {

// Compares two configurations for a moved provider address and describes how an update body is
// read from JSON. The comparison walks kAddressConfigKeys and stops at the first difference in
// presence or value, so a "shop_url" found on one side only already counts. The field table below
// ties each JSON key to its struct member, and the journal key alone replaces the standard read
// step.
bool changes_address(const json::Value& before, const json::Value& after) {
  auto member = [](const json::Value& config, std::string_view key) -> const json::Value* {
    return config.is_object() ? config.find(key) : nullptr;
  };
  for (std::string_view key : kAddressConfigKeys) {
    const json::Value* old_value = member(before, key);
    const json::Value* new_value = member(after, key);
    if ((old_value == nullptr) != (new_value == nullptr)) return true;
    if (old_value != nullptr && *old_value != *new_value) return true;
  }
  return false;
}

}  // namespace mendavor::integrations

namespace mendavor::json {

using integrations::IntegrationUpdate;

namespace {

// `sync_journal_id`: a text sets the journal, null clears it, absence keeps it.
constexpr FieldDef<IntegrationUpdate> journal_field() {
  FieldDef<IntegrationUpdate> f =
      field<&IntegrationUpdate::sync_journal_id>("sync_journal_id", Presence::OptionalDefaulted);
  // An empty optional alone can't tell null from an absent key, so this reader also sets the flag:
  // null gives true, "j1" gives false.
  f.read = [](Reader& r, IntegrationUpdate& update) {
    if (!Codec<std::optional<std::string>>::read(r, update.sync_journal_id)) return false;
    // Assigned both ways, so the flag agrees with the value just read.
    update.clear_sync_journal = !update.sync_journal_id.has_value();
    return true;
  };
  return f;
}

}  // namespace

constexpr FieldDef<IntegrationUpdate> kIntegrationUpdateFields[] = {
    field<&IntegrationUpdate::name>("name", Presence::OptionalDefaulted),
    field<&IntegrationUpdate::enabled>("enabled", Presence::OptionalDefaulted),
    field<&IntegrationUpdate::sandbox>("sandbox", Presence::OptionalDefaulted),
    field<&IntegrationUpdate::credentials>("credentials", Presence::OptionalDefaulted),
    field<&IntegrationUpdate::config>("config", Presence::OptionalDefaulted),
    journal_field(),
    field<&IntegrationUpdate::sync_interval_minutes>("sync_interval_minutes", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(IntegrationUpdate, kIntegrationUpdateFields)

}  // namespace mendavor::json
