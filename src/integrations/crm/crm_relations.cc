// CRM records as relations, and the CRM connection settings.
#include "integrations/crm/crm_relations.h"

#include <fmt/format.h>

#include "core/clock.h"
#include "crypto/random.h"
#include "integrations/integration_store.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

bool is_host_label(std::string_view text) {
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

// The mapped relation's id, or nothing.
Result<std::optional<std::string>> mapped_relation(storage::DbTransaction& db, std::string_view company_id,
                                                   std::string_view source, std::string_view external_id) {
  auto row = TRY(db.fetch_optional(
      "SELECT relation_id FROM relation_external_mappings WHERE company_id = ?1 AND source = ?2 AND external_id = ?3",
      {company_id, source, external_id}));
  if (!row) return std::optional<std::string>();
  return row->lenient_text("relation_id");
}

Result<void> insert_crm_relation(storage::DbTransaction& db, std::string_view company_id, std::string_view relation_id,
                                 const CrmRelation& r, std::string_view now) {
  TRY(db.execute(
      "INSERT INTO relations (company_id, id, name, email, telephone, website, street_address_street, "
      "street_address_city, street_address_postal_code, street_address_country, tax_ident, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
      {company_id, relation_id, r.name, r.email, r.phone, r.website, r.street.value_or(""), r.city.value_or(""),
       r.postal_code.value_or(""), r.country.value_or("NL"), r.vat_id, now}));
  return {};
}

// Rows changed: 1, or 0 when the relation is gone.
Result<std::int64_t> update_crm_relation(storage::DbTransaction& db, std::string_view company_id,
                                         std::string_view relation_id, const CrmRelation& r, std::string_view now) {
  return db.execute(
      "UPDATE relations SET name = ?3, email = COALESCE(?4, email), telephone = COALESCE(?5, telephone), "
      "website = COALESCE(?6, website), street_address_street = COALESCE(?7, street_address_street), "
      "street_address_city = COALESCE(?8, street_address_city), "
      "street_address_postal_code = COALESCE(?9, street_address_postal_code), "
      "street_address_country = COALESCE(?10, street_address_country), tax_ident = COALESCE(?11, tax_ident), "
      "updated_at = ?12 WHERE company_id = ?1 AND id = ?2",
      {company_id, relation_id, r.name, r.email, r.phone, r.website, r.street, r.city, r.postal_code, r.country,
       r.vat_id, now});
}

Result<CrmUpsertResult> upsert_in_transaction(storage::Pool& pool, std::string_view company_id,
                                              std::string_view integration_id, std::string_view source,
                                              const CrmRelation& record) {
  const clock::TimePoint at = clock::now();
  const std::string now = clock::to_rfc3339(at);
  // The relation's own time stamps in the form every other writer of the table uses.
  const std::string relation_stamp = clock::to_sql_datetime(at);
  auto db = TRY(pool.begin_immediate());
  auto mapped = TRY(mapped_relation(db, company_id, source, record.external_id));
  CrmUpsertResult result;
  if (!mapped) {
    result = {"rel_" + TRY(crypto::new_uuid_v4_simple()), CrmUpsertOutcome::Created};
    const std::string mapping_id = TRY(crypto::new_uuid_v4());
    TRY(insert_crm_relation(db, company_id, result.relation_id, record, relation_stamp));
    TRY(db.execute(
        "INSERT INTO relation_external_mappings (id, company_id, relation_id, source, external_id, integration_id, "
        "last_synced_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
        {mapping_id, company_id, result.relation_id, source, record.external_id, integration_id, now}));
  } else {
    const std::int64_t changed = TRY(update_crm_relation(db, company_id, *mapped, record, relation_stamp));
    result = {std::move(*mapped), changed > 0 ? CrmUpsertOutcome::Updated : CrmUpsertOutcome::Skipped};
    TRY(db.execute(
        "UPDATE relation_external_mappings SET last_synced_at = ?4 WHERE company_id = ?1 AND source = ?2 AND "
        "external_id = ?3",
        {company_id, source, record.external_id, now}));
  }
  TRY(db.commit());
  return result;
}

}  // namespace

IntegrationResult<CrmUpsertResult> upsert_crm_relation(storage::Pool& pool, std::string_view company_id,
                                                       std::string_view integration_id, std::string_view source,
                                                       const CrmRelation& record) {
  auto written = upsert_in_transaction(pool, company_id, integration_id, source, record);
  if (!written) return fail(to_storage_error(written.error()));
  return std::move(*written);
}

IntegrationResult<void> upsert_crm_page(const SyncContext& context, std::string_view source,
                                        const json::Value::Array& elements, CrmRecordReader read,
                                        SyncOutcome& outcome) {
  for (const json::Value& element : elements) {
    const std::optional<CrmRelation> record = read(element);
    if (!record) continue;
    auto written = upsert_crm_relation(context.pool, context.company_id, context.integration_id, source, *record);
    if (!written) return fail(std::move(written).error());
    ++(written->outcome == CrmUpsertOutcome::Skipped ? outcome.events_skipped : outcome.events_processed);
  }
  return {};
}

std::string hubspot_base_url(const json::Value& config) {
  return mock_base_url(config, "hubspot").value_or(std::string(kHubSpotApiBase));
}

IntegrationResult<PipedriveSettings> pipedrive_settings(const json::Value& config, const json::Value& credentials) {
  std::string token = TRY(required_credential(credentials, "api_token"));
  if (auto mock = mock_base_url(config, "pipedrive")) return PipedriveSettings{std::move(token), std::move(*mock)};
  const auto domain = provider_config_or_default<PipedriveConfig>(config).company_domain;
  if (!domain || domain->empty()) return fail(IntegrationError::config("company_domain missing"));
  if (!is_host_label(*domain)) return fail(IntegrationError::config("company_domain invalid"));
  return PipedriveSettings{std::move(token), fmt::format("https://{}{}", *domain, kPipedriveApiHostAndPath)};
}

std::optional<std::string> first_array_value(const json::Value& object, std::string_view key) {
  const json::Value* list = object.find(key);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  for (const json::Value& entry : list->as_array()) {
    const json::Value* value = entry.find("value");
    if (value != nullptr && value->is_string() && !value->as_string().empty()) return value->as_string();
  }
  return std::nullopt;
}

}  // namespace mendavor::integrations
