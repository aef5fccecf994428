// The proposals' SQL, with bound parameters only.
#include "annual_report/proposal_store.h"

#include "storage/row_decoders.h"

namespace mendavor::annual_report::store {
namespace {

// The reads run on the pool or inside the assignment's transaction alike.
template <class Db>
Result<std::vector<LabeledSection>> read_section_labels(Db& db, std::string_view company_id) {
  auto rows =
      TRY(db.fetch_all("SELECT id, label, parent, calculated FROM annual_report_sections WHERE company_id = ?1 "
                       "ORDER BY parent, sort_order, id",
                       {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<LabeledSection> {
    return LabeledSection{TRY(row.int64("id")), TRY(row.text("label")), TRY(row.text("parent")),
                          TRY(row.boolean("calculated"))};
  });
}

template <class Db>
Result<std::vector<ProposalAccount>> read_accounts(Db& db, std::string_view company_id) {
  auto rows = TRY(db.fetch_all(
      "SELECT id, description, account_type, category, rgs_code FROM ledger_accounts WHERE company_id = ?1 "
      "ORDER BY id",
      {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<ProposalAccount> {
    return ProposalAccount{
        .id = TRY(row.text("id")),
        .description = row.lenient_text("description").value_or(""),
        .account_type = row.lenient_text("account_type").value_or(""),
        .category = row.lenient_text("category"),
        .rgs_code = row.lenient_text("rgs_code"),
    };
  });
}

}  // namespace

Result<std::vector<LabeledSection>> list_section_labels(storage::Pool& pool, std::string_view company_id) {
  return read_section_labels(pool, company_id);
}

Result<std::vector<ProposalAccount>> list_proposal_accounts(storage::Pool& pool, std::string_view company_id) {
  return read_accounts(pool, company_id);
}

Result<std::vector<std::pair<std::string, std::int64_t>>> list_placements(storage::Pool& pool,
                                                                          std::string_view company_id) {
  auto rows =
      TRY(pool.fetch_all("SELECT sa.account_id, sa.section_id FROM annual_report_section_accounts sa "
                         "JOIN annual_report_sections s ON s.id = sa.section_id AND s.company_id = sa.company_id "
                         "WHERE sa.company_id = ?1",
                         {company_id}));
  std::vector<std::pair<std::string, std::int64_t>> placements;
  placements.reserve(rows.size());
  for (const storage::Row& row : rows)
    placements.emplace_back(TRY(row.text("account_id")), TRY(row.int64("section_id")));
  return placements;
}

Result<void> assign_sections(storage::Pool& pool, std::string_view company_id, const AssignmentPlanner& plan) {
  auto tx = TRY(pool.begin_immediate());
  AssignmentInput input;
  for (const storage::Row& row : TRY(tx.fetch_all(
           "SELECT DISTINCT account_id FROM annual_report_section_accounts WHERE company_id = ?1", {company_id}))) {
    input.placed.insert(TRY(row.text("account_id")));
  }
  input.sections = TRY(read_section_labels(tx, company_id));
  input.accounts = TRY(read_accounts(tx, company_id));
  for (const auto& [account_id, section_id] : TRY(plan(input))) {
    TRY(
        tx.execute("INSERT OR IGNORE INTO annual_report_section_accounts (company_id, section_id, account_id, "
                   "sort_order) VALUES (?1, ?2, ?3, 0)",
                   {company_id, section_id, account_id}));
  }
  return tx.commit();
}

}  // namespace mendavor::annual_report::store
