// libFuzzer target for the road of POST /api/v1/bank/parse behind its multipart reader: the
// choice of the reader from the file name and the content, the UTF-8 check, the reader, and the
// staging of what it read into a migrated SQLite database.
//
// The first input byte picks the format parameter and the file name, the second where the
// content is cut into two parts; the rest is the content. Aborts on any outcome that the route
// would answer with a 500 (an error other than an Import error, an Import error without text, a
// failing staging), and on a staging that loses an entry: every entry of a file read once is
// staged once, and a second staging of the same file adds no row.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "api/routes/bank/statement_upload.h"
#include "bank/camt053.h"
#include "bank/csv_bank.h"
#include "bank/mt940.h"
#include "bank/staging_store.h"
#include "bank/statement_file.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

namespace {

using namespace mendavor;
using bank::StatementFormat;

storage::Pool& database() {
  static std::shared_ptr<storage::Pool> pool = [] {
    const std::string path = "/tmp/bank_parse_fuzz_" + std::to_string(::getpid()) + ".db";
    std::filesystem::remove(path);
    auto opened = ledger::open_books("sqlite:" + path);
    if (!opened) std::abort();
    auto handle = opened->pool_handle();
    storage::migrate(*handle);
    if (!handle->execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'Default')")) std::abort();
    return handle;
  }();
  return *pool;
}

// A multipart body of the content cut at `cut` into two parts (one when the cut is at an end).
std::string form(std::string_view content, std::size_t cut, std::string_view filename) {
  cut = std::min(cut, content.size());
  std::string body;
  for (std::string_view part : {content.substr(0, cut), content.substr(cut)}) {
    if (part.empty() && !body.empty()) continue;
    body += "--BOUNDARYxyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    body += filename;
    body += "\"\r\n\r\n";
    body += part;
    body += "\r\n";
  }
  return body + "--BOUNDARYxyz--\r\n";
}

Result<bank::BankStatementFile> read_file(const std::optional<std::string>& format,
                                          api::bank_routes::StatementUpload upload) {
  auto choice = bank::choose_statement_format(format, upload.filename, upload.bytes);
  switch (choice.format) {
    case StatementFormat::Camt053: return bank::parse_camt053(upload.bytes);
    case StatementFormat::Mt940: TRY(bank::check_utf8(upload.bytes)); return bank::parse_mt940(std::move(upload.bytes));
    case StatementFormat::Csv:
      TRY(bank::check_utf8(upload.bytes));
      return bank::parse_csv_bank(std::move(upload.bytes), bank::CsvColumnMapping{}, "NL01");
  }
  std::abort();
}

void abort_unless_a_refusal(const DomainError& error) {
  if (error.kind() != DomainError::Kind::Import || error.text().empty()) std::abort();
}

std::int64_t staged_rows(storage::Pool& pool) {
  auto rows = pool.fetch_int("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'default'");
  if (!rows) std::abort();
  return *rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const std::optional<std::string> kFormats[] = {std::nullopt, "mt940", "camt053", "csv"};
  static const std::string_view kNames[] = {"afschrift.txt", "s.sta", "x.xml", "x.csv"};
  const std::optional<std::string>& format = kFormats[data[0] & 3];
  const std::string_view filename = kNames[(data[0] >> 2) & 3];
  const std::string_view content(reinterpret_cast<const char*>(data + 2), size - 2);
  // A client picks a boundary its file does not hold.
  if (content.find("--BOUNDARYxyz") != std::string_view::npos) return 0;

  auto upload = api::bank_routes::read_statement_upload(form(content, data[1], filename), "BOUNDARYxyz");
  if (!upload) {
    abort_unless_a_refusal(upload.error());
    if (!content.empty()) std::abort();  // only an empty file is refused here
    return 0;
  }
  if (upload->bytes != content) std::abort();
  auto file = read_file(format, std::move(*upload));
  if (!file) {
    abort_unless_a_refusal(file.error());
    return 0;
  }

  storage::Pool& pool = database();
  std::size_t entries = 0;
  for (const bank::BankStatement& statement : file->statements) entries += statement.entries.size();
  if (!bank::stage_statement_file(pool, "default", *file)) std::abort();
  if (staged_rows(pool) != static_cast<std::int64_t>(entries)) std::abort();
  if (!bank::stage_statement_file(pool, "default", *file)) std::abort();
  if (staged_rows(pool) != static_cast<std::int64_t>(entries)) std::abort();
  if (!pool.execute("DELETE FROM bank_staging_lines")) std::abort();
  return 0;
}
