// The full data export: the company record, the table dumps, the documents, the manifest and the
// read-me, in that order, into one ZIP archive.
#include "exports/full_export.h"

#include <algorithm>
#include <variant>

#include "core/clock.h"
#include "core/version.h"
#include "exports/export_archive.h"
#include "json/writer.h"
#include "secrets/secrets.h"
#include "storage/pool.h"
#include "storage/sql_identifiers.h"

namespace mendavor::exports {

namespace {

// A flat JSON object printed with two-space indentation and no final line feed; a member may be
// a nested object of numbers (the manifest's row counts).
class PrettyObject {
 public:
  void text(std::string_view key, std::string_view value) { json::append_quoted(member(key), value); }
  void optional_text(std::string_view key, const std::optional<std::string>& value) {
    if (value) {
      text(key, *value);
    } else {
      member(key) += "null";
    }
  }
  void number(std::string_view key, std::int64_t value) { member(key) += std::to_string(value); }
  void counts(std::string_view key, const std::vector<std::pair<std::string_view, std::int64_t>>& counts) {
    std::string& out = member(key);
    out += "{";
    for (std::size_t i = 0; i < counts.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      json::append_quoted(out, counts[i].first);
      out += ": " + std::to_string(counts[i].second);
    }
    out += counts.empty() ? "}" : "\n  }";
  }
  std::string take() && { return out_.empty() ? "{}" : std::move(out_) + "\n}"; }

 private:
  std::string& member(std::string_view key) {
    out_ += out_.empty() ? "{\n  " : ",\n  ";
    json::append_quoted(out_, key);
    out_ += ": ";
    return out_;
  }
  std::string out_;
};

std::optional<std::string> text_column(const storage::Row& row, std::string_view column) {
  const storage::SqlValue* value = row.find(column);
  const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

Result<std::string> company_json(storage::Pool& pool, std::string_view company_id) {
  auto row = pool.fetch_optional(
      "SELECT id, name, tax_ident, tax_registration_country, street, city, postal_code, country, created_at FROM "
      "companies WHERE id = ?1",
      {company_id});
  if (!row) return fail(prefixed_storage_error("companies", row.error()));
  PrettyObject company;
  if (!*row) {
    company.text("id", company_id);
    return std::move(company).take();
  }
  company.text("id", text_column(**row, "id").value_or(""));
  company.text("name", text_column(**row, "name").value_or(""));
  for (std::string_view column :
       {"tax_ident", "tax_registration_country", "street", "city", "postal_code", "country", "created_at"}) {
    company.optional_text(column, text_column(**row, column));
  }
  return std::move(company).take();
}

// The SQL text literal of `text` ('' for each quote).
std::string sql_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// The value expression of one column in the dump: the column itself, except the settings value,
// where a key the server seals is kept only in its sealed (or empty) form.
std::string column_expression(std::string_view table, const std::string& column, const std::string& quoted,
                              std::span<const std::string_view> sealed_setting_keys) {
  if (table != "settings" || column != "value") return quoted;
  std::string keys;
  for (std::string_view key : sealed_setting_keys) keys += (keys.empty() ? "" : ", ") + sql_literal(key);
  return fmt::format("CASE WHEN \"key\" IN ({0}) AND {1} <> '' AND substr({1}, 1, {2}) <> {3} THEN NULL ELSE {1} END",
                     keys, quoted, secrets::kSealedSettingPrefix.size(), sql_literal(secrets::kSealedSettingPrefix));
}

std::string read_me(std::string_view company_id) {
  std::string text = "Mendavor volledige administratie-export\n" + std::string(40, '=') + "\n\n";
  text += fmt::format("Bedrijf:    {}\n", company_id);
  text += fmt::format("Versie:     Mendavor {}\n", kProgramVersion);
  text += fmt::format("Datum:      {}\n\n", local_minute_now());
  text +=
      "Deze ZIP bevat alle gegevens van dit bedrijf in JSON-formaat,\n"
      "rechtstreeks gedumpt uit de database. Per tabel \xC3\xA9\xC3\xA9n bestand.\n"
      "Dit is de anti-vendor-lock-in export: combineer met de XAF voor\n"
      "een complete migratie naar een ander pakket.\n\n"
      "Inhoud\n------\n"
      "- company.json       Bedrijfsgegevens\n"
      "- manifest.json      Metadata + record-counts\n";
  for (std::string_view table : FULL_EXPORT_TABLES) text += fmt::format("- {}.json\n", table);
  text +=
      "\nGevoelige data: settings.json kan SMTP-wachtwoorden of API-keys\n"
      "bevatten. Behandel deze ZIP als vertrouwelijk.\n";
  return text;
}

// The documents; the sum of the byte lengths of the entries written.
Result<std::int64_t> add_documents(zip::ZipWriter& writer, storage::Pool& pool, std::string_view company_id) {
  std::int64_t total = 0;
  TRY(for_each_document(pool, company_id, "SELECT id FROM documents WHERE company_id = ?1 ORDER BY uploaded_at",
                        {company_id}, "documents bytes", [&](const storage::Row& row, std::string_view bytes) {
                          const std::string name =
                              fmt::format("documents/{}__{}", text_column(row, "id").value_or(""),
                                          sanitize_entry_name(text_column(row, "filename").value_or("")));
                          if (writer.add_spooled(name, bytes)) total += static_cast<std::int64_t>(bytes.size());
                        }));
  return total;
}

}  // namespace

std::vector<std::string> exportable_columns(const std::vector<storage::Row>& table_info) {
  std::vector<std::string> columns;
  for (const storage::Row& row : table_info) {
    auto name = row.lenient_text("name");
    if (!name) continue;
    std::string type = row.lenient_text("type").value_or("");
    for (char& c : type) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (type != "blob") columns.push_back(std::move(*name));
  }
  return columns;
}

Result<std::int64_t> write_company_table(storage::Pool& pool, std::string_view table, std::string_view company_id,
                                         std::span<const std::string_view> sealed_setting_keys, const TableSink& out) {
  auto info = pool.fetch_all(fmt::format("SELECT name, type FROM pragma_table_info({})", sql_literal(table)));
  if (!info) return fail(prefixed_storage_error(fmt::format("pragma {}", table), info.error()));
  const std::vector<std::string> columns = exportable_columns(*info);
  if (std::ranges::find(columns, "company_id") == columns.end()) {
    TRY(out("[]"));
    return 0;
  }

  const std::vector<std::string> quoted = storage::quote_sql_identifiers(columns);
  std::string members;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) members += ", ";
    members += sql_literal(columns[i]) + ", " + column_expression(table, columns[i], quoted[i], sealed_setting_keys);
  }
  const std::string table_name = storage::quote_sql_identifiers(std::vector<std::string>{std::string(table)})[0];
  // Row by row, as json_group_array would join them: a table of a million rows is never one text.
  std::int64_t count = 0;
  std::optional<DomainError> sink_error;
  auto write_row = [&](const storage::RowView& row) {
    auto written = out(count == 0 ? "[" : ",");
    if (written) written = out(row.text(0).value_or("null"));
    if (!written) {
      sink_error = std::move(written).error();
      return false;
    }
    ++count;
    return true;
  };
  auto visited = pool.visit_rows(
      fmt::format("SELECT visit_rows(json_object({})) FROM {} WHERE company_id = ?1", members, table_name),
      {company_id}, write_row);
  if (sink_error) return fail(std::move(*sink_error));
  if (!visited) return fail(prefixed_storage_error(fmt::format("dump {}", table), visited.error()));
  TRY(out(count == 0 ? "[]" : "]"));
  return count;
}

Result<std::pair<std::string, std::int64_t>> dump_company_table(storage::Pool& pool, std::string_view table,
                                                                std::string_view company_id,
                                                                std::span<const std::string_view> sealed_setting_keys) {
  std::string json;
  const std::int64_t count = TRY(
      write_company_table(pool, table, company_id, sealed_setting_keys, [&](std::string_view bytes) -> Result<void> {
        json.append(bytes);
        return {};
      }));
  return std::pair<std::string, std::int64_t>{std::move(json), count};
}

std::string full_export_file_name(std::string_view company_id) {
  return fmt::format("mendavor-full-{}-{}.zip", company_id, format_date(clock::today_local()));
}

Result<void> write_full_export(storage::Pool& pool, std::string_view company_id,
                               std::span<const std::string_view> sealed_setting_keys, const ArchiveSink& out) {
  zip::ZipWriter writer = TRY(new_zip_writer());
  TRY(add_zip_entry(writer, "company.json", TRY(company_json(pool, company_id))));

  std::vector<std::pair<std::string_view, std::int64_t>> row_counts;
  for (std::string_view table : FULL_EXPORT_TABLES) {
    // Each table waits in a temporary file until the archive is made.
    EntryFile json = TRY(new_entry_file());
    const std::int64_t count =
        TRY(write_company_table(pool, table, company_id, sealed_setting_keys,
                                [&](std::string_view bytes) { return write_to(json.get(), bytes); }));
    row_counts.emplace_back(table, count);
    TRY(add_zip_file_entry(writer, fmt::format("{}.json", table), std::move(json)));
  }
  const std::int64_t attachment_bytes = TRY(add_documents(writer, pool, company_id));

  PrettyObject manifest;
  manifest.text("format", "mendavor-full-export");
  manifest.number("format_version", 2);
  manifest.text("exported_at", clock::to_rfc3339(clock::now()));
  manifest.text("company_id", company_id);
  manifest.text("mendavor_version", kProgramVersion);
  manifest.counts("row_counts", row_counts);
  manifest.text("attachments_layout", "documents/<id>__<filename>");
  manifest.number("attachments_total_bytes", attachment_bytes);
  TRY(add_zip_entry(writer, "manifest.json", std::move(manifest).take()));
  TRY(add_zip_entry(writer, "README.txt", read_me(company_id)));

  return finish_zip_into(writer, out);
}

Result<FullExport> build_full_export(storage::Pool& pool, std::string_view company_id,
                                     std::span<const std::string_view> sealed_setting_keys) {
  std::string bytes;
  TRY(write_full_export(pool, company_id, sealed_setting_keys, [&](std::string_view piece) -> Result<void> {
    bytes.append(piece);
    return {};
  }));
  return FullExport{full_export_file_name(company_id), std::move(bytes)};
}

}  // namespace mendavor::exports
