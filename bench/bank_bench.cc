// The statement readers and the staging insert against bare passes over the same work.
//
// Readers: generated MT940 and CSV files of N entries, each read by its reader and by a bare pass
// that only splits the same bytes as the reader splits them, into views (nothing converted,
// nothing kept); then the time the reader's entries alone take to build, for scale; and a checksum
// over every field of both readers' entries, which a change to the readers or the model must
// leave as it is (compare two builds' output). Staging:
// the N entries staged by stage_statement_file (hashes included) against bare prepared SQLite
// inserts of the same rows, hashes computed beforehand, both in one transaction on a freshly
// migrated database file. One run each.
//
//   build/bench/bank_bench [entries=100000] [readers]   ("readers": skip the staging part)
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bank/csv_bank.h"
#include "bank/mt940.h"
#include "bank/staging_store.h"
#include "bank/text_scan.h"
#include "core/log.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

std::string mt940_file(int n) {
  std::string text = ":20:BENCH\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:60F:C230101EUR1000,00\r\n";
  for (int i = 0; i < n; ++i) {
    text +=
        fmt::format(":61:2301{:02}0102{}{},{:02}NTRFNONREF//REF{}\r\n:86:Betaling {} factuur {}\r\n/NAME/Klant {}\r\n",
                    1 + i % 28, i % 3 ? 'C' : 'D', 10 + i % 9000, i % 100, i, i, i, i % 500);
  }
  return text + ":62F:C230131EUR2000,00\r\n";
}

std::string csv_file(int n) {
  std::string text = "datum,bedrag,omschrijving,naam,iban\r\n";
  for (int i = 0; i < n; ++i) {
    text += fmt::format("2024-{:02}-{:02},{}{}.{:02},\"Betaling {}, factuur {}\",Klant {},NL{:02}BANK0{:09}\r\n",
                        1 + i % 12, 1 + i % 28, i % 3 ? "" : "-", 10 + i % 9000, i % 100, i, i, i % 500, i % 90, i);
  }
  return text;
}

// The bare passes: the bytes split as the readers split them, into views, and nothing converted
// (no number, date or owned text made). The views' lengths are summed so that no split is cut.

// The next line of `text`, without its line feed and a carriage return before it.
std::string_view next_line(std::string_view& text) {
  std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The subfields of a details line, split at each "/".
std::size_t slash_fields(std::string_view line) {
  std::size_t sum = 0;
  for (std::size_t at = line.find('/'); at != std::string_view::npos; at = line.find('/')) {
    sum += at + 1;
    line.remove_prefix(at + 1);
  }
  return sum + line.size();
}

// A ":61:" value split into value date, optional entry date, mark, amount, type code, the
// customer's reference and the bank's reference after "//".
std::size_t statement_line_fields(std::string_view value) {
  if (value.size() < 16) return value.size();
  std::string_view value_date = value.substr(0, 6);
  std::string_view rest = value.substr(6);
  std::size_t mark = rest.size() > 4 && (rest[4] == 'C' || rest[4] == 'D') ? 4 : 0;
  std::string_view entry_date = rest.substr(0, mark);
  rest.remove_prefix(mark);
  std::string_view side = rest.substr(0, rest.starts_with('R') ? 2 : 1);
  rest.remove_prefix(side.size());
  std::size_t letter = 0;
  while (letter < rest.size() && !(rest[letter] >= 'A' && rest[letter] <= 'Z')) ++letter;
  std::string_view amount = rest.substr(0, letter);
  std::string_view type = rest.substr(letter, 4);
  rest.remove_prefix(type.size());
  std::size_t slashes = rest.find("//");
  std::string_view customer = rest.substr(0, slashes);
  std::string_view bank_reference = slashes == std::string_view::npos ? std::string_view() : rest.substr(slashes + 2);
  return value_date.size() + entry_date.size() + side.size() + amount.size() + type.size() + customer.size() +
         bank_reference.size();
}

// MT940: lines split, each tag recognised, ":61:" split into its subfields, ":86:" and the
// details lines after it split at "/".
std::size_t bare_pass_mt940(std::string_view text) {
  std::size_t sum = 0;
  bool details = false;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    std::size_t close = line.starts_with(':') ? line.find(':', 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      if (details) sum += slash_fields(line);
      continue;
    }
    std::string_view tag = line.substr(1, close - 1);
    std::string_view value = line.substr(close + 1);
    details = tag == "86";
    if (tag == "61") {
      sum += statement_line_fields(value);
    } else if (details) {
      sum += slash_fields(value);
    } else {
      sum += tag.size() + value.size();
    }
  }
  return sum;
}

// CSV: lines split, cells split at the separator outside double quotes, and the quotes around a
// quoted cell cut off (a view: doubled quotes inside stay as they are).
std::size_t bare_pass_csv(std::string_view text, char separator) {
  std::size_t sum = 0;
  auto cell = [&](std::string_view raw) {
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    sum += raw.size();
  };
  next_line(text);  // the header
  while (!text.empty()) {
    std::string_view line = next_line(text);
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else if (line[i] == separator && !quoted) {
        cell(line.substr(start, i - start));
        start = i + 1;
      }
    }
    cell(line.substr(start));
  }
  return sum;
}

// A checksum over every field of every entry, printed so that two builds can be compared: a
// change to the readers or the model must leave it as it is.
std::uint64_t entries_checksum(const bank::BankStatementFile& file) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto bytes = [&](std::string_view text) {
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash = (hash ^ 0xFF) * 1099511628211ull;  // an end mark, so that neighbouring texts cannot trade bytes
  };
  auto optional = [&](std::optional<std::string_view> text) { bytes(text ? "+" + std::string(*text) : "-"); };
  for (const bank::BankStatement& statement : file.statements) {
    bytes(statement.account_iban);
    bytes(statement.opening_balance.to_string());
    bytes(statement.closing_balance.to_string());
    for (const bank::BankEntry& e : statement.entries) {
      bytes(e.amount.to_string());
      bytes(format_date(e.date));
      bytes(e.value_date ? format_date(*e.value_date) : "-");
      bytes(e.credit_debit == CreditDebit::Debit ? "D" : "C");
      bytes(e.description);
      for (const bank::OptionalText* text :
           {&e.entry_id, &e.counterparty_name, &e.counterparty_iban, &e.counterparty_bic, &e.reference,
            &e.transaction_type, &e.matched_relation_id, &e.matched_account_id, &e.matched_invoice_ref,
            &e.match_open_item_reason}) {
        optional(*text);
      }
      bytes(fmt::format("{}{}", e.match_confidence, e.booked));
    }
  }
  return hash;
}

void report(const char* what, double reader, double bare) {
  std::printf("%-8s reader %8.1f ms  bare %8.1f ms  ratio %5.1f %%\n", what, reader * 1e3, bare * 1e3,
              100.0 * bare / reader);
}

// The entries alone: a reader's entries copied into fresh room, reserved as the readers reserve
// it. No reader gets below this, so it shows how much of a reader's time is the model rather than
// the reading. `copy` keeps the copies, so that
// freeing them is not timed.
double model_seconds(const bank::BankStatementFile& file, std::vector<bank::BankEntry>& copy) {
  const std::vector<bank::BankEntry>& entries = file.statements.front().entries;
  auto started = Clock::now();
  bank::reserve_entries(copy, entries.size());
  for (const bank::BankEntry& entry : entries) copy.push_back(entry);
  return seconds_since(started);
}

void report_model(double model, double reader) {
  std::printf("         entries alone %6.1f ms (%.0f %% of the reader)\n", model * 1e3, 100.0 * model / reader);
}

std::filesystem::path fresh_database(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) std::abort();
  storage::migrate(storage->pool());
  (void)storage->pool().execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('bench', 'Bench')");
  return path;
}

double staging_seconds(const bank::BankStatementFile& file) {
  auto path = fresh_database("mendavor_bench_staging.db");
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) std::abort();
  auto started = Clock::now();
  if (!bank::stage_statement_file(storage->pool(), "bench", file)) std::abort();
  return seconds_since(started);
}

double bare_insert_seconds(const bank::BankStatementFile& file) {
  struct Row {
    std::string date, amount, side, hash;
    const bank::BankEntry* entry;
  };
  std::vector<Row> rows;
  const bank::BankStatement& statement = file.statements.front();
  for (const bank::BankEntry& e : statement.entries) {
    Row row{format_date(e.date), e.amount.to_string(), e.credit_debit == CreditDebit::Debit ? "Debit" : "Credit", "",
            &e};
    row.hash = bank::staging_dedup_hash("bench", row.date, row.amount, row.side, e.description);
    rows.push_back(std::move(row));
  }
  auto path = fresh_database("mendavor_bench_bare_staging.db");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The pool's connection settings, so that only the work per row differs.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY;", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, "
                     "counterparty_name, counterparty_iban, bank_account_iban, dedup_hash) "
                     "VALUES ('bench', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (company_id, dedup_hash) DO NOTHING",
                     -1, &insert, nullptr);
  auto text = [&](int index, std::optional<std::string_view> value) {
    if (value) {
      sqlite3_bind_text(insert, index, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_null(insert, index);
    }
  };
  auto started = Clock::now();
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (const Row& row : rows) {
    sqlite3_bind_text(insert, 1, row.date.data(), static_cast<int>(row.date.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, row.amount.data(), static_cast<int>(row.amount.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, row.side.data(), static_cast<int>(row.side.size()), SQLITE_STATIC);
    text(4, row.entry->description);
    text(5, row.entry->counterparty_name);
    text(6, row.entry->counterparty_iban);
    text(7, statement.account_iban);
    sqlite3_bind_text(insert, 8, row.hash.data(), static_cast<int>(row.hash.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  double elapsed = seconds_since(started);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  int n = argc > 1 ? std::atoi(argv[1]) : 100'000;
  std::string mt940 = mt940_file(n);
  std::string csv = csv_file(n);
  std::printf("%d entries: MT940 %.1f MiB, CSV %.1f MiB; one run each\n", n, mt940.size() / 1048576.0,
              csv.size() / 1048576.0);

  auto started = Clock::now();
  std::size_t fields = bare_pass_mt940(mt940);
  double bare_mt940 = seconds_since(started);
  std::string upload = mt940;  // the reader keeps the upload, as the route hands it over
  started = Clock::now();
  auto mt940_read = bank::parse_mt940(std::move(upload));
  double read_mt940 = seconds_since(started);
  if (!mt940_read || mt940_read->statements.front().entries.size() != static_cast<std::size_t>(n)) std::abort();
  report("MT940", read_mt940, bare_mt940);
  std::vector<bank::BankEntry> mt940_copy;
  report_model(model_seconds(*mt940_read, mt940_copy), read_mt940);

  started = Clock::now();
  fields += bare_pass_csv(csv, ',');
  double bare_csv = seconds_since(started);
  upload = csv;
  started = Clock::now();
  auto csv_read = bank::parse_csv_bank(std::move(upload), {}, "NL91ABNA0417164300");
  double read_csv = seconds_since(started);
  if (!csv_read || csv_read->statements.front().entries.size() != static_cast<std::size_t>(n)) std::abort();
  report("CSV", read_csv, bare_csv);
  std::vector<bank::BankEntry> csv_copy;
  report_model(model_seconds(*csv_read, csv_copy), read_csv);

  std::printf("(%zu bytes of fields split; entries checksum MT940 %016llx, CSV %016llx)\n", fields,
              static_cast<unsigned long long>(entries_checksum(*mt940_read)),
              static_cast<unsigned long long>(entries_checksum(*csv_read)));
  if (argc > 2 && std::string_view(argv[2]) == "readers") return 0;
  double bare_stage = bare_insert_seconds(*csv_read);
  double stage = staging_seconds(*csv_read);
  report("staging", stage, bare_stage);
  return 0;
}
