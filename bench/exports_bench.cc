// The two export archives over 1,000,000 posting lines of one year, each beside a bare pass:
//
// full: build_full_export of the company beside a bare SQLite scan of the same rows (every
//   column of every company row of the 30 tables stepped and read as text) plus a bare libzip
//   deflate write of the same entry bytes.
// accountant: build_accountant_zip of the year (no attachments) beside a bare SQLite scan of the
//   rows it reads (the year's posted bookings with their lines, the accounts, the relations) plus
//   a bare libzip deflate write of the same three entries.
//
// xaf: the XAF export of the year alone (its time and peak memory).
// two at once: each of the three exports run twice at the same time on two threads.
//
// Goal: each within 1.5 x its bare pass, and every export's peak resident memory, alone and two
// at once, at most 300 MB at 1,000,000 lines (the books idle at about 40 MB). Times are medians
// of the rounds; the peak resident memory (VmHWM, reset before each pass) is printed beside each.
//
// documents: then `documents` scanned documents of 256 KiB each (incompressible) on the year's
//   bookings, and the accountant bundle with them and the full export again, each spooled as
//   the download routes do: their peak stays bounded, as the documents are held one at a time.
//
//   build/bench/exports_bench [lines=1000000] [rounds=3] [documents=1000]
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_sqlite.h"
#include "exports/accountant_bundle.h"
#include "exports/full_export.h"
#include "http/spool_file.h"
#include "ledger/books.h"
#include "settings/setting_keys.h"
#include "storage/pool.h"
#include "support/zip_entries.h"
#include "xaf/xaf_export.h"

using namespace mendavor;

namespace {

// `bookings` posted sales of 2024 of three lines each (debtor, revenue, VAT) in company `bench`,
// with 1,000 relations, written by SQLite itself from a counter.
void fill_books(const std::filesystem::path& path, int bookings) {
  sqlite3* db = start_bench_books(path, 10);
  exec(db, "BEGIN");
  const std::string numbers =
      fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ", bookings);
  exec(db, (numbers +
            "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
            "SELECT 'bench', i, 'VRK', 'Verkoopfactuur ' || i, i % 12 + 1, 2024, "
            "printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1) FROM n")
               .c_str());
  exec(db, (numbers + "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
                      "description, amount, debit_credit, relation_id, invoice_ref) "
                      "SELECT 'bench', i, k, CASE k WHEN 1 THEN '1000' WHEN 2 THEN '800' || (i % 10) ELSE '1001' END, "
                      "printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), 'Factuur ' || i, "
                      "CASE k WHEN 1 THEN '121.00' WHEN 2 THEN '100.00' ELSE '21.00' END, "
                      "CASE k WHEN 1 THEN 'Debit' ELSE 'Credit' END, printf('R%04d', i % 1000), 'F' || i "
                      "FROM n, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3)")
               .c_str());
  exec(db,
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
       "INSERT INTO relations (company_id, id, name) SELECT 'bench', printf('R%04d', i), 'Klant ' || i FROM n");
  finish_bench_books(db, {});
}

// Every column of every row of `sql` stepped and read as text; the bytes read.
std::size_t scan(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = prepare(db, sql);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
      sqlite3_column_text(statement, i);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
    }
  }
  sqlite3_finalize(statement);
  return bytes;
}

// The entries deflated into an archive in memory with libzip alone; the archive's size.
std::size_t bare_zip(const std::vector<testing::ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) die("zip open");
  for (const testing::ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
      die("zip add");
    }
  }
  if (zip_close(archive) != 0) die("zip close");
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  zip_source_free(buffer);
  return static_cast<std::size_t>(stat.size);
}

void report(const char* name, const Pass& pass, const Pass& bare, std::size_t bytes) {
  std::printf(
      "%-10s %8.0f ms  peak %6.0f MB   bare scan + libzip %8.0f ms  peak %6.0f MB   ratio %4.2f x "
      "(goal <= 1.5)   archive %.1f MB\n",
      name, pass.seconds * 1e3, pass.peak_mb, bare.seconds * 1e3, bare.peak_mb, pass.seconds / bare.seconds,
      bytes / 1e6);
}

void report_memory(const char* name, const Pass& pass) {
  std::printf("%-22s %8.0f ms  peak %6.0f MB (goal <= 300)\n", name, pass.seconds * 1e3, pass.peak_mb);
}

// `work` on two threads at the same time.
template <class Work>
void twice_at_once(Work work) {
  std::thread other(work);
  work();
  other.join();
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int documents = argc > 3 ? std::atoi(argv[3]) : 1000;
  auto dir = std::filesystem::temp_directory_path() / fmt::format("exports_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto path = dir / "books.db";
  const int bookings = (lines + 2) / 3;
  std::printf("books: %d bookings, %d lines (filled in %.1f s)\n", bookings, bookings * 3,
              seconds_of([&] { fill_books(path, bookings); }));
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());

  // The full export, and its entries for the bare write.
  std::string archive;
  Pass full = measure(rounds, [&] {
    auto built = exports::build_full_export(storage->pool(), "bench", settings::secret_setting_keys());
    if (!built) die(built.error().message());
    archive = std::move(built->bytes);
  });
  auto entries = testing::read_zip_entries(archive);
  if (!entries) die("the full export is no archive");
  sqlite3* db = open_plain(path);
  Pass full_bare = measure(rounds, [&] {
    for (std::string_view table : exports::FULL_EXPORT_TABLES) {
      sqlite3_stmt* info =
          prepare(db, fmt::format("SELECT 1 FROM pragma_table_info('{}') WHERE name = 'company_id'", table));
      bool has_company = sqlite3_step(info) == SQLITE_ROW;
      sqlite3_finalize(info);
      if (has_company) scan(db, fmt::format("SELECT * FROM \"{}\" WHERE company_id = 'bench'", table));
    }
    bare_zip(*entries);
  });
  report("full", full, full_bare, archive.size());

  // The accountant bundle, and its three entries for the bare write; the full export's entries
  // go first, so that the bundle's peak is its own.
  entries.reset();
  archive.clear();
  archive.shrink_to_fit();
  ledger::Books books(storage->pool_handle());
  Pass bundle = measure(rounds, [&] {
    auto built = exports::build_accountant_zip(books, "bench", 2024, false);
    if (!built) die(built.error().message());
    archive = std::move(built->bytes);
  });
  entries = testing::read_zip_entries(archive);
  if (!entries) die("the bundle is no archive");
  Pass bundle_bare = measure(rounds, [&] {
    scan(db, "SELECT * FROM relations WHERE company_id = 'bench'");
    scan(db, "SELECT * FROM ledger_accounts WHERE company_id = 'bench'");
    scan(db,
         "SELECT t.*, l.* FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id AND "
         "l.transaction_id = t.id WHERE t.company_id = 'bench' AND t.fiscal_year = 2024 AND t.is_posted = 1");
    bare_zip(*entries);
  });
  report("accountant", bundle, bundle_bare, archive.size());

  archive.clear();
  archive.shrink_to_fit();
  entries.reset();

  // As the download route writes it: into a temporary file.
  auto xaf_export = [&] {
    auto file = http::SpoolFile::create();
    if (!file) die(file.error().message());
    auto written =
        xaf::write_xaf_export(books, "bench", 2024, [&](std::string_view bytes) { return file->write(bytes); });
    if (!written) die(written.error().message());
  };
  auto accountant_export = [&] {
    auto file = http::SpoolFile::create();
    if (!file) die(file.error().message());
    auto built = exports::write_accountant_zip(books, "bench", 2024, false,
                                               [&](std::string_view bytes) { return file->write(bytes); });
    if (!built) die(built.error().message());
  };
  auto full_export = [&] {
    auto file = http::SpoolFile::create();
    if (!file) die(file.error().message());
    auto built = exports::write_full_export(storage->pool(), "bench", settings::secret_setting_keys(),
                                            [&](std::string_view bytes) { return file->write(bytes); });
    if (!built) die(built.error().message());
  };
  report_memory("xaf", measure(rounds, xaf_export));
  report_memory("xaf two at once", measure(rounds, [&] { twice_at_once(xaf_export); }));
  report_memory("accountant two at once", measure(rounds, [&] { twice_at_once(accountant_export); }));
  report_memory("full two at once", measure(rounds, [&] { twice_at_once(full_export); }));

  exec(db, fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                       "INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, size_bytes, data) "
                       "SELECT 'doc' || i, 'bench', i, 'scan' || i || '.pdf', 'application/pdf', 262144, "
                       "randomblob(262144) FROM n",
                       documents)
               .c_str());
  auto bundle_with_documents = [&] {
    auto file = http::SpoolFile::create();
    if (!file) die(file.error().message());
    auto built = exports::write_accountant_zip(books, "bench", 2024, true,
                                               [&](std::string_view bytes) { return file->write(bytes); });
    if (!built) die(built.error().message());
  };
  std::printf("documents: %d of 256 KiB (%.0f MB)\n", documents, documents * 262144 / 1e6);
  report_memory("accountant + documents", measure(rounds, bundle_with_documents));
  report_memory("full + documents", measure(rounds, full_export));

  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  return 0;
}
