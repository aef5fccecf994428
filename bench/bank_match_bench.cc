// The match suggestions of an import against the bare parse of the same statement.
//
// A generated MT940 file of N entries (95 % naming the IBAN of a known relation, the rest only a
// counterparty name) is read by a bare pass that splits its lines and fields, and by the MT940
// reader; then the suggestions run over its entries: the inputs loaded from a freshly migrated
// database file (50 match rules, 1,000 relations with a bank account each, 100 templates with a
// match condition, 10,000 open items on the debtors' account) and the line and open-item matching.
// Each part timed five times (or `runs`) in the same run, the best kept; the goal is suggestions
// within 10x of the bare parse. The checksum covers every entry's suggestion: a faster matching
// must print the same.
//
//   build/bench/bank_match_bench [entries=100000] [runs=5]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "bank/mt940.h"
#include "bank/suggestions.h"
#include "core/log.h"
#include "ledger/books.h"
#include "storage/migrations.h"
#include "storage/pool.h"

using namespace mendavor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRelations = 1'000;
constexpr int kRules = 50;
constexpr int kTemplates = 100;
constexpr int kOpenItems = 10'000;

double seconds_since(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

std::string iban_of(int relation) {
  return fmt::format("NL{:02}BANK0{:09}", relation % 90 + 10, relation);
}

// Entry i pays or receives for relation i % 1000 (by IBAN, or by name for one entry in 20), and
// names one of its invoices in one description out of three.
std::string mt940_file(int n) {
  std::string text = ":20:BENCH\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:60F:C230101EUR1000,00\r\n";
  for (int i = 0; i < n; ++i) {
    const int relation = i % kRelations;
    text += fmt::format(":61:2301{:02}0102{}{},{:02}NTRFNONREF//REF{}\r\n", 1 + i % 28, i % 3 ? 'C' : 'D',
                        10 + i % 9000, i % 100, i);
    text += i % 3 == 0 ? fmt::format(":86:Betaling factuur F{}-{}\r\n", relation, i % 10)
                       : fmt::format(":86:Overboeking {} omschrijving\r\n", i);
    text += i % 20 == 19 ? fmt::format("/NAME/Klant {}\r\n", relation) : "/IBAN/" + iban_of(relation) + "\r\n";
  }
  return text + ":62F:C230131EUR2000,00\r\n";
}

// Lines and fields split, as little as a reader can do: the count keeps the pass from being cut.
std::size_t bare_split(std::string_view text, char separator) {
  std::size_t fields = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    for (std::size_t at = line.find(separator); at != std::string_view::npos; at = line.find(separator, at + 1)) {
      ++fields;
    }
    ++fields;
  }
  return fields;
}

template <class Db>
void run(Db& db, std::string_view sql, const storage::Params& params = {}) {
  auto done = db.execute(sql, params);
  if (!done) {
    std::fprintf(stderr, "%s: %s\n", std::string(sql).c_str(), done.error().message().c_str());
    std::abort();
  }
}

// The company "bench" with its relations, templates, open items and rules.
std::filesystem::path books() {
  auto path = std::filesystem::temp_directory_path() / "mendavor_bench_matching.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) std::abort();
  storage::Pool& pool = storage->pool();
  storage::migrate(pool);
  run(pool, "INSERT OR IGNORE INTO companies (id, name) VALUES ('bench', 'Bench')");
  auto began = pool.begin();
  if (!began) std::abort();
  storage::DbTransaction& db = *began;
  run(db,
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) "
      "VALUES ('bench', '1300', 'Debiteuren', 'Balance')");
  for (int r = 0; r < kRelations; ++r) {
    const std::string id = fmt::format("R{:04}", r);
    run(db, "INSERT INTO relations (company_id, id, name) VALUES ('bench', ?1, ?2)", {id, fmt::format("Klant {}", r)});
    run(db, "INSERT INTO relation_bank_accounts (company_id, relation_id, account_nr) VALUES ('bench', ?1, ?2)",
        {id, iban_of(r)});
  }
  for (int t = 0; t < kTemplates; ++t) {
    const bool by_iban = t % 2 == 0;
    run(db,
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, match_iban, match_name_contains) "
        "VALUES (?1, 'bench', 'T', 'BNK', ?2, ?3, ?4)",
        {fmt::format("t{}", t), fmt::format(R"([{{"account_id":"4{:03}"}}])", t),
         by_iban ? std::optional(iban_of(t * 7)) : std::nullopt,
         by_iban ? std::nullopt : std::optional(fmt::format("Leverancier {}", t))});
  }
  for (int i = 0; i < kOpenItems; ++i) {
    const int relation = i % kRelations;
    run(db,
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('bench', ?1, 'VRK', 'f', 1, 2023, '2023-01-02')",
        {i + 1});
    run(db,
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
        "amount, debit_credit, relation_id, invoice_ref) VALUES ('bench', ?1, 1, '1300', '2023-01-02', 'f', ?2, "
        "'Debit', ?3, ?4)",
        {i + 1, fmt::format("{}.{:02}", 10 + i % 9000, i % 100), fmt::format("R{:04}", relation),
         fmt::format("F{}-{}", relation, i / kRelations)});
  }
  // Rules of every kind, none of which fits most entries, so every entry tries all of them.
  for (int k = 0; k < kRules; ++k) {
    std::optional<std::string> description, name, iban, amount_min;
    switch (k % 4) {
      case 0: description = fmt::format("%abonnement {}%", k); break;
      case 1: name = fmt::format("%winkel {}%", k); break;
      case 2: iban = fmt::format("DE{}%", k); break;
      default: amount_min = "100000"; break;
    }
    run(db,
        "INSERT INTO bank_match_rules (id, company_id, name, priority, counterparty_iban_pattern, "
        "counterparty_name_pattern, description_pattern, amount_min, direction, target_account_id) "
        "VALUES (?1, 'bench', ?2, ?3, ?4, ?5, ?6, ?7, ?8, '4999')",
        {fmt::format("brule_{}", k), fmt::format("Regel {}", k), k, iban, name, description, amount_min,
         k % 3 == 0 ? "credit" : "any"});
  }
  if (!db.commit()) std::abort();
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  log::init("warn");
  const int n = argc > 1 ? std::atoi(argv[1]) : 100'000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string file = mt940_file(n);
  auto storage = ledger::open_books("sqlite:" + books().string());
  if (!storage) std::abort();
  std::printf("%d entries (%.1f MiB MT940); %d rules, %d relations, %d templates, %d open items; best of %d\n", n,
              file.size() / 1048576.0, kRules, kRelations, kTemplates, kOpenItems, runs);

  // Best of several for each part: the machine is shared, and the least disturbed run is the truest.
  double bare = 1e9, reader = 1e9, load = 1e9, match = 1e9;
  std::size_t fields = 0;
  std::optional<bank::BankStatementFile> read;
  for (int run = 0; run < runs; ++run) {
    auto started = Clock::now();
    fields = bare_split(file, ':');
    bare = std::min(bare, seconds_since(started));

    std::string upload = file;  // the reader keeps the upload, as the route hands it over
    started = Clock::now();
    auto parsed = bank::parse_mt940(std::move(upload));
    reader = std::min(reader, seconds_since(started));
    if (!parsed || parsed->statements.front().entries.size() != static_cast<std::size_t>(n)) std::abort();

    started = Clock::now();
    auto matcher = bank::load_suggestion_inputs(storage->pool(), "bench");
    load = std::min(load, seconds_since(started));
    if (!matcher) std::abort();
    started = Clock::now();
    bank::suggest_matches(*parsed, *matcher);
    match = std::min(match, seconds_since(started));
    read = std::move(*parsed);
  }

  // A checksum over every entry's suggestion: a faster matching must leave it unchanged.
  std::size_t by_relation = 0, by_invoice = 0;
  std::uint64_t checksum = 0xcbf29ce484222325u;
  auto mix = [&](std::string_view text) {
    for (unsigned char ch : text) checksum = (checksum ^ ch) * 0x100000001b3u;
    checksum = (checksum ^ 0x1ff) * 0x100000001b3u;  // an end mark no byte gives
  };
  auto mix_optional = [&](const bank::OptionalText& text) { text ? mix(*text) : mix("\xff absent"); };
  for (const bank::BankEntry& entry : read->statements.front().entries) {
    by_relation += entry.matched_relation_id.has_value();
    by_invoice += entry.matched_invoice_ref.has_value();
    mix_optional(entry.matched_account_id);
    mix_optional(entry.matched_relation_id);
    mix_optional(entry.matched_invoice_ref);
    mix_optional(entry.match_open_item_reason);
    mix(fmt::format("{:a}", entry.match_confidence));
  }
  std::printf("bare parse   %8.1f ms\n", bare * 1e3);
  std::printf("MT940 reader %8.1f ms  (%.1fx the bare parse)\n", reader * 1e3, reader / bare);
  std::printf("suggestions  %8.1f ms  (inputs %.1f ms, matching %.1f ms): %.1fx the bare parse\n", (load + match) * 1e3,
              load * 1e3, match * 1e3, (load + match) / bare);
  std::printf("(%zu fields split; %zu entries with a relation, %zu with an invoice; checksum %016llx)\n", fields,
              by_relation, by_invoice, static_cast<unsigned long long>(checksum));
  return 0;
}
