// The annual report module's SQL, with bound parameters only.
#include "annual_report/annual_report_store.h"

#include <map>

#include "core/validation.h"
#include "storage/row.h"

namespace mendavor::annual_report::store {
namespace {

using storage::Row;

// Ends in a space so that a WHERE clause can be appended. section_from_row looks the columns up by
// name, so each name it reads must stay in this list.
constexpr std::string_view kSectionColumns =
    "SELECT id, company_id, parent, sort_order, label, show_detail, calculated, calculated_formula "
    "FROM annual_report_sections ";

// The placeholders follow the order of section_params. The id is not among them: the database
// assigns it and RETURNING hands it back.
constexpr std::string_view kInsertSection =
    "INSERT INTO annual_report_sections (company_id, parent, sort_order, label, show_detail, calculated, "
    "calculated_formula) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id";

// Shared by both upsert_text overloads. ON CONFLICT needs a unique key over (company_id, key); a
// second write of the same key replaces the value and renews updated_at.
constexpr std::string_view kUpsertText =
    "INSERT INTO annual_report_texts (company_id, key, value, updated_at) VALUES (?1, ?2, ?3, datetime('now')) "
    "ON CONFLICT (company_id, key) DO UPDATE SET value = excluded.value, updated_at = datetime('now')";

// The first column that cannot be read ends the conversion with its error, and list_sections then
// fails as a whole instead of skipping the row.
Result<AnnualReportSection> section_from_row(const Row& row) {
  return AnnualReportSection{
      .id = TRY(row.int64("id")),
      .company_id = TRY(row.text("company_id")),
      .parent = TRY(row.text("parent")),
      .sort_order = TRY(row.int64("sort_order")),
      .label = TRY(row.text("label")),
      .show_detail = TRY(row.boolean("show_detail")),
      .calculated = TRY(row.boolean("calculated")),
      .calculated_formula = TRY(row.optional_text("calculated_formula")),
  };
}

// The order is that of ?1 to ?7 in kInsertSection; change both together. The section's id is left
// out, so whatever it holds has no effect on an insert.
storage::Params section_params(const AnnualReportSection& s) {
  return {s.company_id, s.parent, s.sort_order, s.label, s.show_detail, s.calculated, s.calculated_formula};
}

}  // namespace

// ---------------------------------------------------------------- sections

Result<std::vector<AnnualReportSection>> list_sections(storage::Pool& pool, std::string_view company_id,
                                                       const std::optional<std::string>& parent) {
  std::string sql(kSectionColumns);
  storage::Params params = {company_id};
  sql += "WHERE company_id = ?1";
  // No parent lists the sections of all parents; an empty string is still a given parent and
  // filters on it.
  if (parent) {
    sql += " AND parent = ?2";
    params.emplace_back(*parent);
  }
  // The id breaks ties, so sections with equal sort_order come back in the same order on each
  // call.
  sql += " ORDER BY parent, sort_order, id";
  auto rows = TRY(pool.fetch_all(sql, params));
  std::vector<AnnualReportSection> sections;
  sections.reserve(rows.size());
  for (const Row& row : rows) sections.push_back(TRY(section_from_row(row)));
  return sections;
}

// Checks the parent and the label before anything is written, then fills what the body leaves out:
// sort_order 0, details shown, not calculated. Returns the new section's id.
Result<std::int64_t> create_section(storage::Pool& pool, std::string_view company_id, const CreateSectionBody& body) {
  TRY(validate_section_parent(body.parent));
  if (is_blank(body.label)) return fail(DomainError::validation("error.annual_report.label_required"));
  return insert_section(pool, {
                                  .company_id = std::string(company_id),
                                  .parent = body.parent,
                                  .sort_order = body.sort_order.value_or(0),
                                  .label = body.label,
                                  .show_detail = body.show_detail.value_or(true),
                                  .calculated = body.calculated.value_or(false),
                                  .calculated_formula = body.calculated_formula,
                              });
}

// Inserts without checking parent or label; create_section does that before calling it.
Result<std::int64_t> insert_section(storage::Pool& pool, const AnnualReportSection& section) {
  return pool.fetch_int(kInsertSection, section_params(section));
}

// The same insert inside the caller's transaction: the returned id stands only once the caller
// commits.
Result<std::int64_t> insert_section(storage::DbTransaction& tx, const AnnualReportSection& section) {
  return tx.fetch_int(kInsertSection, section_params(section));
}

// Merges the given fields over the stored row and writes all of them back. Reading and writing
// share one immediate transaction, which holds the write lock from the start, so no other writer
// can change the row in between and have its change overwritten by the older values. An early
// return leaves without committing.
Result<void> update_section(storage::Pool& pool, std::string_view company_id, const UpdateSectionBody& changes) {
  const std::int64_t id = changes.id;
  auto tx = TRY(pool.begin_immediate());
  auto stored =
      TRY(tx.fetch_optional("SELECT parent, sort_order, label, show_detail, calculated, calculated_formula "
                            "FROM annual_report_sections WHERE id = ?1 AND company_id = ?2",
                            {id, company_id}));
  // The query also matches the company, so another company's section is reported just like an id
  // that does not exist.
  if (!stored) return fail(DomainError::not_found("AnnualReportSection", std::to_string(id)));
  if (changes.parent) TRY(mendavor::annual_report::validate_section_parent(*changes.parent));
  // The check is on the merged label, not just a given one: a stored blank label refuses even a
  // change of sort_order alone until a label comes with it.
  std::string label = changes.label ? *changes.label : TRY(stored->text("label"));
  if (is_blank(label)) return fail(DomainError::validation("label is required"));

  // A kept flag goes back as the integer it was stored as.
  auto flag = [&](const std::optional<bool>& given, std::string_view column) -> Result<std::int64_t> {
    if (given) return std::int64_t{*given ? 1 : 0};
    return stored->int64(column);
  };
  // Only a given parent was validated above; a kept one goes back as stored. An absent formula
  // keeps the stored one, while an empty string counts as given and replaces it.
  storage::Params params = {
      changes.parent ? *changes.parent : TRY(stored->text("parent")),
      changes.sort_order ? *changes.sort_order : TRY(stored->int64("sort_order")),
      std::move(label),
      TRY(flag(changes.show_detail, "show_detail")),
      TRY(flag(changes.calculated, "calculated")),
      changes.calculated_formula ? changes.calculated_formula : TRY(stored->optional_text("calculated_formula")),
      id,
      company_id,
  };
  TRY(
      tx.execute("UPDATE annual_report_sections SET parent = ?1, sort_order = ?2, label = ?3, show_detail = ?4, "
                 "calculated = ?5, calculated_formula = ?6 WHERE id = ?7 AND company_id = ?8",
                 params));
  return tx.commit();
}

// False when no section of this company has the id, so deleting twice gives true, then false, and
// not an error.
Result<bool> delete_section(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto deleted =
      TRY(pool.execute("DELETE FROM annual_report_sections WHERE id = ?1 AND company_id = ?2", {id, company_id}));
  return deleted > 0;
}

// All or nothing: if the third of three ids is unknown, the two updates before it are not
// committed either. When an id appears twice, its last sort_order stands.
Result<void> reorder_sections(storage::Pool& pool, std::string_view company_id, std::span<const ReorderItem> changes) {
  auto tx = TRY(pool.begin_immediate());
  for (const ReorderItem& change : changes) {
    const std::int64_t changed =
        TRY(tx.execute("UPDATE annual_report_sections SET sort_order = ?1 WHERE id = ?2 AND company_id = ?3",
                       {change.sort_order, change.id, company_id}));
    // The count is of matched rows, so setting a section to the sort_order it already has still
    // counts 1 and is not taken for a missing section.
    if (changed == 0) return fail(DomainError::not_found("AnnualReportSection", std::to_string(change.id)));
  }
  return tx.commit();
}

// ---------------------------------------------------------------- account placement

Result<std::vector<SectionAccount>> list_section_accounts(storage::Pool& pool, std::string_view company_id,
                                                          std::int64_t section_id) {
  // Accounts with equal sort_order follow by account_id, which keeps the listing stable. A section
  // without accounts, or one of another company, gives an empty list.
  auto rows = TRY(pool.fetch_all(
      "SELECT section_id, company_id, account_id, sub_label, sort_order FROM annual_report_section_accounts "
      "WHERE section_id = ?1 AND company_id = ?2 ORDER BY sort_order, account_id",
      {section_id, company_id}));
  std::vector<SectionAccount> accounts;
  accounts.reserve(rows.size());
  for (const Row& row : rows) {
    accounts.push_back({
        .section_id = TRY(row.int64("section_id")),
        .company_id = TRY(row.text("company_id")),
        .account_id = TRY(row.text("account_id")),
        .sub_label = TRY(row.optional_text("sub_label")),
        .sort_order = TRY(row.int64("sort_order")),
    });
  }
  return accounts;
}

// Places the whole batch or none of it. Blank account ids are refused in a pass of their own,
// before the write lock is taken. Placements apply in order, so an account listed for section 4
// and then for section 7 of one company ends up in 7 only.
Result<void> place_accounts(storage::Pool& pool, std::span<const SectionAccount> placements) {
  for (const SectionAccount& p : placements) {
    if (is_blank(p.account_id)) return fail(DomainError::validation("account_id is required"));
  }
  auto tx = TRY(pool.begin_immediate());
  for (const SectionAccount& p : placements) {
    // Checked inside the transaction: a section deleted meanwhile is a 404, not a broken key.
    if (!TRY(tx.fetch_optional("SELECT id FROM annual_report_sections WHERE id = ?1 AND company_id = ?2",
                               {p.section_id, p.company_id}))) {
      return fail(DomainError::not_found("AnnualReportSection", std::to_string(p.section_id)));
    }
    TRY(place_account(tx, p));
  }
  return tx.commit();
}

// Moves or updates one account within the caller's transaction, which must span both statements: a
// commit between them could leave the account in no section. It does not look up the section
// itself; place_accounts does so before each call.
Result<void> place_account(storage::DbTransaction& tx, const SectionAccount& p) {
  // One section per account and company: the placements elsewhere go first.
  TRY(tx.execute(
      "DELETE FROM annual_report_section_accounts WHERE company_id = ?1 AND account_id = ?2 AND section_id <> ?3",
      {p.company_id, p.account_id, p.section_id}));
  // The delete spared a row already in this section, so that row is updated in place. Its
  // sub_label is overwritten too: a placement without one clears the stored label.
  TRY(tx.execute(
      "INSERT INTO annual_report_section_accounts (section_id, company_id, account_id, sub_label, sort_order) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (section_id, account_id) DO UPDATE SET "
      "sub_label = excluded.sub_label, sort_order = excluded.sort_order",
      {p.section_id, p.company_id, p.account_id, p.sub_label, p.sort_order}));
  return {};
}

// Removes only the placement; the section stays. False means the account was not placed in this
// section for this company.
Result<bool> remove_section_account(storage::Pool& pool, std::string_view company_id, std::int64_t section_id,
                                    std::string_view account_id) {
  auto deleted = TRY(pool.execute(
      "DELETE FROM annual_report_section_accounts WHERE section_id = ?1 AND account_id = ?2 AND company_id = ?3",
      {section_id, account_id, company_id}));
  return deleted > 0;
}

// ---------------------------------------------------------------- texts and the default layout

Result<std::vector<std::pair<std::string, std::string>>> list_texts(storage::Pool& pool, std::string_view company_id) {
  // Ordered by key, so the pairs come in a fixed order whatever the order of writing.
  auto rows = TRY(
      pool.fetch_all("SELECT key, value FROM annual_report_texts WHERE company_id = ?1 ORDER BY key", {company_id}));
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(rows.size());
  for (const Row& row : rows) texts.emplace_back(TRY(row.text("key")), TRY(row.text("value")));
  return texts;
}

Result<void> upsert_text(storage::Pool& pool, std::string_view company_id, std::string_view key,
                         std::string_view value) {
  TRY(pool.execute(kUpsertText, {company_id, key, value}));
  return {};
}

// Takes part in the caller's transaction, which lets apply_report_template store its texts
// together with its sections.
Result<void> upsert_text(storage::DbTransaction& tx, std::string_view company_id, std::string_view key,
                         std::string_view value) {
  TRY(tx.execute(kUpsertText, {company_id, key, value}));
  return {};
}

// Fills a company that has no sections yet with the layout's sections and texts, in one
// transaction: a failure at any insert leaves no partial layout behind. Only sections block it;
// texts the company already has are kept, except that those with a key of the layout take the
// layout's value.
Result<void> apply_report_template(storage::Pool& pool, std::string_view company_id,
                                   const AnnualReportTemplate& layout) {
  auto tx = TRY(pool.begin_immediate());
  // Asked under the write lock, so of two calls at once the second sees the first one's sections
  // and fails with already_exists instead of inserting a second set.
  if (TRY(tx.fetch_int("SELECT EXISTS (SELECT 1 FROM annual_report_sections WHERE company_id = ?1)", {company_id})) !=
      0) {
    return fail(DomainError::already_exists("AnnualReportTemplate", std::string(company_id)));
  }
  // The last sort_order given out per parent. The keys are views of the parents in `layout`, which
  // outlives the map.
  std::map<std::string_view, std::int64_t> next_order;
  for (const auto& s : layout.sections) {
    // A parent not met before starts at 0 and each section adds 10 first, so parents A, B, A get
    // 10, 10, 20. Sections thus keep the layout's order within their parent, with gaps in which
    // others can be placed.
    const AnnualReportSection section{
        .company_id = std::string(company_id),
        .parent = std::string(s.parent),
        .sort_order = next_order[s.parent] += 10,
        .label = std::string(s.label),
        .show_detail = s.show_detail,
        .calculated = s.calculated,
        .calculated_formula = s.calculated_formula ? std::optional<std::string>(*s.calculated_formula) : std::nullopt,
    };
    TRY(insert_section(tx, section));
  }
  for (const auto& text : layout.texts) TRY(upsert_text(tx, company_id, text.key, text.value));
  return tx.commit();
}

}  // namespace mendavor::annual_report::store
