// The CRM relation upsert: what one CRM record costs as a relation and its mapping, written in one
// transaction each, on a company that already holds N mapped relations; the cost per record must
// not grow with N.
//
// A fresh database file with N relations mapped to a CRM (written plainly); then 1,000 new records
// go through upsert_crm_relation (create: the mapping lookup, the relation, the mapping), then the
// same 1,000 again (update: the lookup, the relation's update, the mapping's time). Beside each,
// the bare floor: the same statements, prepared once, on a plain SQLite connection with the pool's
// settings, one BEGIN IMMEDIATE ... COMMIT per record. Each part runs five times (the create
// parts on fresh external ids), the median kept.
//
//   build/bench/crm_upsert_bench [relations]   (default: 1000, then 100000)
#include <cstdio>
#include <string>

#include "bench_sqlite.h"
#include "core/log.h"
#include "integrations/crm/crm_relations.h"
#include "ledger/books.h"

using namespace mendavor;

namespace {

constexpr int kRecords = 1'000;
constexpr int kRuns = 5;

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

// N relations of company `bench` mapped to external ids "old-0".. of source "pipedrive".
void write_mapped_relations(const std::filesystem::path& path, int relations) {
  sqlite3* db = start_bench_books(path, 1);
  exec(db, "BEGIN");
  sqlite3_stmt* relation = prepare(db, "INSERT INTO relations (company_id, id, name) VALUES ('bench', ?1, ?2)");
  sqlite3_stmt* mapping = prepare(
      db,
      "INSERT INTO relation_external_mappings (id, company_id, relation_id, source, external_id, last_synced_at) "
      "VALUES (?1, 'bench', ?2, 'pipedrive', ?3, '2024-01-01T00:00:00+00:00')");
  for (int i = 0; i < relations; ++i) {
    const std::string id = fmt::format("rel_old{:08}", i);
    bind_text(relation, 1, id);
    bind_text(relation, 2, fmt::format("Relatie {}", i));
    step_done(relation);
    bind_text(mapping, 1, fmt::format("m{}", i));
    bind_text(mapping, 2, id);
    bind_text(mapping, 3, fmt::format("old-{}", i));
    step_done(mapping);
  }
  finish_bench_books(db, {relation, mapping});
}

// The bare pass: per record one immediate transaction with the lookup and either the two inserts
// or the two updates.
struct BareUpsert {
  explicit BareUpsert(const std::filesystem::path& path) : db(open_plain(path)) {
    lookup = prepare(db,
                     "SELECT relation_id FROM relation_external_mappings WHERE company_id = 'bench' AND "
                     "source = 'pipedrive' AND external_id = ?1");
    insert_relation = prepare(db,
                              "INSERT INTO relations (company_id, id, name, email, street_address_country, "
                              "created_at, updated_at) VALUES ('bench', ?1, ?2, ?3, 'NL', ?4, ?4)");
    insert_mapping = prepare(db,
                             "INSERT INTO relation_external_mappings (id, company_id, relation_id, source, "
                             "external_id, integration_id, last_synced_at, created_at) VALUES (?1, 'bench', ?2, "
                             "'pipedrive', ?3, 'i1', ?4, ?4)");
    update_relation = prepare(db,
                              "UPDATE relations SET name = ?2, email = COALESCE(?3, email), updated_at = ?4 "
                              "WHERE company_id = 'bench' AND id = ?1");
    touch_mapping = prepare(db,
                            "UPDATE relation_external_mappings SET last_synced_at = ?2 WHERE company_id = "
                            "'bench' AND source = 'pipedrive' AND external_id = ?1");
  }
  ~BareUpsert() {
    for (sqlite3_stmt* s : {lookup, insert_relation, insert_mapping, update_relation, touch_mapping}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
  }

  void upsert(const std::string& external_id, const std::string& name, int serial) {
    const std::string now = "2024-06-01T10:00:00.125+00:00";
    exec(db, "BEGIN IMMEDIATE");
    bind_text(lookup, 1, external_id);
    std::string relation;
    if (sqlite3_step(lookup) == SQLITE_ROW) relation = reinterpret_cast<const char*>(sqlite3_column_text(lookup, 0));
    sqlite3_reset(lookup);
    if (relation.empty()) {
      relation = fmt::format("rel_bare{:024}", serial);
      bind_text(insert_relation, 1, relation);
      bind_text(insert_relation, 2, name);
      bind_text(insert_relation, 3, "info@example.nl");
      bind_text(insert_relation, 4, now);
      step_done(insert_relation);
      bind_text(insert_mapping, 1, fmt::format("bare-{}", serial));
      bind_text(insert_mapping, 2, relation);
      bind_text(insert_mapping, 3, external_id);
      bind_text(insert_mapping, 4, now);
      step_done(insert_mapping);
    } else {
      bind_text(update_relation, 1, relation);
      bind_text(update_relation, 2, name);
      bind_text(update_relation, 3, "info@example.nl");
      bind_text(update_relation, 4, now);
      step_done(update_relation);
      bind_text(touch_mapping, 1, external_id);
      bind_text(touch_mapping, 2, now);
      step_done(touch_mapping);
    }
    exec(db, "COMMIT");
  }

  sqlite3* db;
  sqlite3_stmt* lookup;
  sqlite3_stmt* insert_relation;
  sqlite3_stmt* insert_mapping;
  sqlite3_stmt* update_relation;
  sqlite3_stmt* touch_mapping;
};

void bench_company_of(int relations) {
  const auto path = std::filesystem::temp_directory_path() / fmt::format("crm_upsert_bench_{}.db", relations);
  write_mapped_relations(path, relations);
  auto storage = ledger::open_books("sqlite:" + path.string());
  if (!storage) die(storage.error().message());
  storage::Pool& pool = storage->pool();

  int round = 0;
  auto record = [](std::string external_id, int i) {
    return integrations::CrmRelation{
        .external_id = std::move(external_id), .name = fmt::format("Organisatie {}", i), .email = "info@example.nl"};
  };
  auto ours = [&](std::string_view prefix, bool fresh) {
    if (fresh) ++round;
    for (int i = 0; i < kRecords; ++i) {
      auto written = integrations::upsert_crm_relation(pool, "bench", "i1", "pipedrive",
                                                       record(fmt::format("{}{}-{}", prefix, round, i), i));
      if (!written) die(written.error().message());
    }
  };
  int bare_round = 0;
  int serial = 0;
  BareUpsert bare(path);
  auto floor = [&](std::string_view prefix, bool fresh) {
    if (fresh) ++bare_round;
    for (int i = 0; i < kRecords; ++i) {
      bare.upsert(fmt::format("{}{}-{}", prefix, bare_round, i), fmt::format("Organisatie {}", i), ++serial);
    }
  };

  const Pass ours_create = measure(kRuns, [&] { ours("new", true); });
  const Pass ours_update = measure(kRuns, [&] { ours("new", false); });
  const Pass bare_create = measure(kRuns, [&] { floor("bare", true); });
  const Pass bare_update = measure(kRuns, [&] { floor("bare", false); });
  std::printf("%d mapped relations:\n", relations);
  std::printf("  create  %7.1f us per record  (bare %7.1f us, %.2fx)\n", ours_create.seconds / kRecords * 1e6,
              bare_create.seconds / kRecords * 1e6, ours_create.seconds / bare_create.seconds);
  std::printf("  update  %7.1f us per record  (bare %7.1f us, %.2fx)\n", ours_update.seconds / kRecords * 1e6,
              bare_update.seconds / kRecords * 1e6, ours_update.seconds / bare_update.seconds);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace

int main(int argc, char** argv) {
  log::set_filter("error");
  if (argc > 1) {
    bench_company_of(std::stoi(argv[1]));
    return 0;
  }
  for (int relations : {1'000, 100'000}) bench_company_of(relations);
  return 0;
}
