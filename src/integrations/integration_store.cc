// Reading integrations and their credentials.
#include "integrations/integration_store.h"

#include <fmt/format.h>

#include "crypto/aead.h"
#include "integrations/credentials_cipher.h"
#include "json/json.h"
#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

void wipe_text(std::string& text) {
  // Overwritten before clear(), which only sets the length to 0 and may leave the characters in
  // the buffer. Afterwards the size would be 0 and nothing would be wiped.
  crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  text.clear();
}

// A column read of a row; a failure ends the enclosing function with Storage.
#define READ_COLUMN(expr)                                     \
  ({                                                          \
    auto read_ = (expr);                                      \
    if (!read_) return fail(to_storage_error(read_.error())); \
    std::move(*read_);                                        \
  })

// An absent text becomes JSON null, so the key stays in the object and clients see the same set of
// fields for every record.
json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

IntegrationResult<json::Value> run_object(const storage::Row& row) {
  // READ_COLUMN returns from this function on the first column that can't be read, so a
  // half-filled `run` never gets out. It works only in functions whose result can be built from
  // fail().
  json::Value run = json::Value::object();
  run.set("id", READ_COLUMN(row.text("id")));
  run.set("started_at", READ_COLUMN(row.text("started_at")));
  run.set("finished_at", optional_text(READ_COLUMN(row.optional_text("finished_at"))));
  run.set("status", READ_COLUMN(row.text("status")));
  run.set("events_processed", READ_COLUMN(row.int64("events_processed")));
  run.set("error", optional_text(READ_COLUMN(row.optional_text("error"))));
  run.set("trigger", READ_COLUMN(row.text("trigger")));
  return run;
}

// `sql` has to select kIntegrationColumns, since the row goes straight to read_integration_row.
IntegrationResult<std::optional<Integration>> fetch_integration(storage::Pool& pool, std::string_view sql,
                                                                const storage::Params& params) {
  auto row = pool.fetch_optional(sql, params);
  if (!row) return fail(to_storage_error(row.error()));
  // No match is a success holding an empty optional, kept apart from a failed statement. The
  // callers decide whether it is an error.
  if (!*row) return std::optional<Integration>{};
  auto integration = read_integration_row(**row);
  if (!integration) return fail(std::move(integration).error());
  return std::optional<Integration>{std::move(*integration)};
}

}  // namespace

IntegrationError to_storage_error(const DomainError& error) {
  return IntegrationError::from_storage(error);
}

IntegrationResult<Integration> read_integration_row(const storage::Row& row) {
  Integration out;
  std::string config_text = READ_COLUMN(row.text("config_json"));
  auto config = json::parse(config_text);
  // This is the one failure here that is Config and not Storage: the column was read, but its text
  // is not JSON.
  if (!config) return fail(IntegrationError::config("config_json parse: " + config.error().describe()));
  out.config = std::move(*config);
  out.id = READ_COLUMN(row.text("id"));
  out.company_id = READ_COLUMN(row.text("company_id"));
  out.provider = READ_COLUMN(row.text("provider"));
  out.name = READ_COLUMN(row.text("name"));
  // Flags are stored as integers: 0 gives false, and 1 or 2 both give true.
  out.enabled = READ_COLUMN(row.int64("enabled")) != 0;
  out.sandbox = READ_COLUMN(row.int64("sandbox")) != 0;
  out.sync_journal_id = READ_COLUMN(row.optional_text("sync_journal_id"));
  out.sync_interval_minutes = READ_COLUMN(row.int64("sync_interval_minutes"));
  out.last_sync_at = READ_COLUMN(row.optional_text("last_sync_at"));
  out.last_sync_status = READ_COLUMN(row.optional_text("last_sync_status"));
  out.last_sync_error = READ_COLUMN(row.optional_text("last_sync_error"));
  out.last_cursor = READ_COLUMN(row.optional_text("last_cursor"));
  out.created_at = READ_COLUMN(row.text("created_at"));
  out.updated_at = READ_COLUMN(row.text("updated_at"));
  return out;
}

IntegrationResult<std::optional<Integration>> get_integration(storage::Pool& pool, std::string_view id,
                                                              std::string_view company_id) {
  // Built once, on the first call; C++ makes the initialisation of a local static thread-safe. The
  // company is part of the condition, so another company's id simply matches no row.
  static const std::string sql =
      fmt::format("SELECT {} FROM integrations WHERE id = ?1 AND company_id = ?2", kIntegrationColumns);
  return fetch_integration(pool, sql, {id, company_id});
}

IntegrationResult<std::optional<Integration>> get_integration_by_id(storage::Pool& pool, std::string_view id) {
  // Nothing here limits the row to a company, so the caller must have checked that beforehand.
  static const std::string sql = fmt::format("SELECT {} FROM integrations WHERE id = ?1", kIntegrationColumns);
  return fetch_integration(pool, sql, {id});
}

IntegrationResult<json::Value> load_integration_credentials(const IntegrationsContext& context, std::string_view id,
                                                            std::string_view company_id) {
  auto row = context.pool.pool().fetch_optional(
      "SELECT credentials_encrypted FROM integrations WHERE id = ?1 AND company_id = ?2", {id, company_id});
  if (!row) return fail(to_storage_error(row.error()));
  if (!*row) return fail(IntegrationError::not_found(std::string(id)));
  // The statement selects a single column, hence index 0.
  const storage::SqlValue& column = (*row)->at(0);
  std::span<const std::uint8_t> blob;
  // SQLite can hold text in a column meant for blobs, so both forms are taken as raw bytes. NULL
  // or a number falls through to the Storage error. `blob` only points into `row`, which must live
  // until the decryption is done.
  if (const auto* bytes = std::get_if<storage::Blob>(&column)) {
    blob = bytes->bytes;
  } else if (const auto* text = std::get_if<std::string>(&column)) {
    blob = std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  } else {
    return fail(IntegrationError::storage("credentials_encrypted is not a blob"));
  }
  auto plain = decrypt_credentials(context.master_key, blob);
  if (!plain) return fail(std::move(plain).error());
  // Parses the opened bytes in place, so no further clear text string is made here that would need
  // wiping.
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  // Placed between the parse and the check of its result: the bytes are no longer needed, and text
  // that is not JSON gets wiped as well.
  crypto::secure_wipe(*plain);
  if (!parsed) return fail(IntegrationError::crypto("credentials JSON parse: " + parsed.error().describe()));
  return std::move(*parsed);
}

void wipe_json(json::Value& value) {
  // Goes depth first, so the strings at the bottom are overwritten before the containers holding
  // them are released. For {"token":["a","b"]} the key is wiped, then "a" and "b", and the array
  // and the object become null.
  switch (value.type()) {
    case json::Value::Type::String: wipe_text(value.as_string()); break;
    case json::Value::Type::Array:
      for (auto& item : value.as_array()) wipe_json(item);
      break;
    case json::Value::Type::Object:
      // The keys are changed in place, leaving the object with empty ones; it must not be searched
      // again before the reset below.
      for (auto& [key, member] : value.as_object()) {
        wipe_text(key);
        wipe_json(member);
      }
      break;
    // Numbers, booleans and null have no text to overwrite; they are only replaced by the null
    // below.
    default: break;
  }
  // Must come last: released earlier, the strings could no longer be reached to overwrite them.
  value = nullptr;
}

json::Value serialize_integration(const Integration& integration) {
  // Built from the record, which has no credentials field, so the sealed blob can't slip in.
  // `config` goes in as a nested value, not as JSON text inside a string.
  json::Value out = json::Value::object();
  out.set("id", integration.id);
  out.set("company_id", integration.company_id);
  out.set("provider", integration.provider);
  out.set("name", integration.name);
  out.set("enabled", integration.enabled);
  out.set("sandbox", integration.sandbox);
  out.set("config", integration.config);
  out.set("sync_journal_id", optional_text(integration.sync_journal_id));
  out.set("sync_interval_minutes", integration.sync_interval_minutes);
  out.set("last_sync_at", optional_text(integration.last_sync_at));
  out.set("last_sync_status", optional_text(integration.last_sync_status));
  out.set("last_sync_error", optional_text(integration.last_sync_error));
  out.set("last_cursor", optional_text(integration.last_cursor));
  out.set("created_at", integration.created_at);
  out.set("updated_at", integration.updated_at);
  return out;
}

IntegrationResult<json::Value> integration_run_to_json(const std::vector<storage::Row>& rows) {
  // Starts as an array, so an integration without runs gives [] and not null.
  json::Value list = json::Value::array();
  for (const storage::Row& row : rows) {
    auto run = run_object(row);
    // Rows already converted are dropped with `list` when a later one fails.
    if (!run) return fail(std::move(run).error());
    list.push_back(std::move(*run));
  }
  return list;
}

}  // namespace mendavor::integrations
