// The relation store: relations with their addresses and bank accounts.
#include "relations/relation_store.h"

#include <fmt/format.h>

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::relations {
namespace {

// A column name cannot be a bound parameter, so search_relations formats this result into its SQL
// text. Returning only literals from this list keeps caller text out of the statement. A missing
// sort or a name outside the list, "contact" for instance, sorts by id. A new sort key needs its
// column spelled here: "city" stands for street_address_city.
std::string_view relation_sort_column(const std::optional<std::string>& sort_by) {
  if (sort_by == "name") return "name";
  if (sort_by == "telephone") return "telephone";
  if (sort_by == "tax_ident") return "tax_ident";
  if (sort_by == "email") return "email";
  if (sort_by == "city") return "street_address_city";
  return "id";
}

// The nineteen columns in statement order; an absent postal address is NULL in all four.
storage::Params relation_params(const Relation& r) {
  const auto& postal = r.postal_address;
  // Picks one field through a member pointer, so the four postal columns share a single test for
  // an absent address. An address that is present with an empty field gives "" and not NULL.
  auto part = [&](std::string Address::*field) -> std::optional<std::string> {
    if (!postal) return std::nullopt;
    return (*postal).*field;
  };
  // The position here is the parameter number: company_id is ?1, id is ?2, the postal country ?19.
  // insert_relation and update_relation both bind this list, so a column added or moved here means
  // renumbering both statements.
  return {r.company_id,
          r.id,
          r.name,
          r.contact,
          r.telephone,
          r.fax,
          r.email,
          r.website,
          r.commerce_nr,
          r.tax_registration_country,
          r.tax_ident,
          r.street_address.street,
          r.street_address.city,
          r.street_address.postal_code,
          r.street_address.country,
          part(&Address::street),
          part(&Address::city),
          part(&Address::postal_code),
          part(&Address::country)};
}

// Only adds rows; update_relation clears the old ones first. An empty list writes nothing. The
// first failing row returns at once and leaves the earlier ones in the open transaction, so the
// caller must not commit after an error.
Result<void> insert_bank_accounts(storage::DbTransaction& db, const Relation& relation) {
  for (const auto& account : relation.bank_accounts) {
    TRY(db.execute(
        "INSERT INTO relation_bank_accounts (company_id, relation_id, account_nr, bank_id) VALUES (?1, ?2, ?3, ?4)",
        {relation.company_id, relation.id, account.account_nr, account.bank_id}));
  }
  return {};
}

// Through the index on the lines' (company_id, relation_id), however many lines the books hold.
template <class Db>
Result<void> refuse_if_referenced(Db& db, std::string_view company_id, std::string_view id) {
  // Db is the pool for check_relation_unused and the open transaction for delete_relation. The
  // number counts lines, not bookings: one booking with two lines on the relation adds 2 to the
  // message.
  auto references = TRY(db.fetch_int(
      "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND relation_id = ?2", {company_id, id}));
  if (references > 0) {
    return fail(DomainError::validation(
        fmt::format("Cannot delete relation '{}': {} transaction lines reference it", id, references)));
  }
  return {};
}

// A `relations` row with its bank accounts.
Result<Relation> read_relation_with_accounts(storage::Pool& pool, std::string_view company_id,
                                             const storage::Row& row) {
  // The row is decoded first because its id keys the second query. That query has no ORDER BY, so
  // callers cannot count on an order among the bank accounts.
  Relation relation = TRY(storage::read_relation_row(row));
  auto accounts = TRY(pool.fetch_all(
      "SELECT account_nr, bank_id FROM relation_bank_accounts WHERE company_id = ?1 AND relation_id = ?2",
      {company_id, relation.id}));
  relation.bank_accounts = TRY(storage::decode_rows(accounts, storage::read_bank_account_row));
  return relation;
}

}  // namespace

Result<std::optional<Relation>> get_relation(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto row = TRY(pool.fetch_optional("SELECT * FROM relations WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<Relation>{};
  return TRY(read_relation_with_accounts(pool, company_id, *row));
}

Result<PaginatedResult<Relation>> search_relations(storage::Pool& pool, std::string_view company_id,
                                                   const PageRequest& page, const std::optional<std::string>& search) {
  // Both LIKE tests share ?2, so one bound pattern searches name and id. The text goes in as
  // given, so % and _ inside it keep their LIKE meaning: "a_c" also finds "abc". An empty search
  // text becomes "%%" and filters nothing out.
  std::string_view clause = search ? "AND (name LIKE ?2 OR id LIKE ?2)" : "";
  std::string pattern = search ? "%" + *search + "%" : std::string();
  // The count statement mentions ?2 only when there is a search, so the pattern is bound only
  // then.
  storage::Params count_params{company_id};
  if (search) count_params.emplace_back(pattern);
  auto total =
      TRY(pool.fetch_int(fmt::format("SELECT COUNT(*) FROM relations WHERE company_id = ?1 {}", clause), count_params));

  // Just the clause, the column and the direction are formatted in, each one of this file's own
  // literals; values stay bound. The direction test is exact: "DESC" in capitals sorts ascending.
  auto sql = fmt::format("SELECT * FROM relations WHERE company_id = ?1 {} ORDER BY {} {} LIMIT ?3 OFFSET ?4", clause,
                         relation_sort_column(page.sort_by), page.sort_dir == "desc" ? "DESC" : "ASC");
  // Unlike the count, this statement always uses ?3 and ?4, so the pattern must hold the second
  // place even when it is empty and no clause refers to it.
  auto rows = TRY(pool.fetch_all(sql, {company_id, pattern, std::int64_t{page.per_page}, page.offset()}));
  PaginatedResult<Relation> result{{}, static_cast<std::uint64_t>(total), page.page, page.per_page};
  // Each row runs its own bank account query: a page of 25 relations costs 25 queries on top of
  // the count and the page itself. One row that fails to decode fails the whole page.
  result.items = TRY(storage::decode_rows(
      rows, [&](const storage::Row& row) { return read_relation_with_accounts(pool, company_id, row); }));
  return result;
}

Result<void> insert_relation(storage::DbTransaction& db, const Relation& relation) {
  TRY(db.execute(
      "INSERT INTO relations (company_id, id, name, contact, telephone, fax, email, website, commerce_nr, "
      "tax_registration_country, tax_ident, street_address_street, street_address_city, street_address_postal_code, "
      "street_address_country, postal_address_street, postal_address_city, postal_address_postal_code, "
      "postal_address_country) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
      "?18, ?19)",
      relation_params(relation)));
  TRY(insert_bank_accounts(db, relation));
  return {};
}

// Each TRY returns before the commit, so a failing bank account also keeps the relation row from
// being committed.
Result<void> insert_relation(storage::Pool& pool, const Relation& relation) {
  auto db = TRY(pool.begin());
  TRY(relations::insert_relation(db, relation));
  TRY(db.commit());
  return {};
}

Result<void> update_relation(storage::DbTransaction& db, const Relation& relation) {
  // The database counts rows matched by the WHERE, so saving a relation with unchanged values
  // still gives 1. Zero therefore means that the company has no such id.
  auto changed = TRY(
      db.execute("UPDATE relations SET name = ?3, contact = ?4, telephone = ?5, fax = ?6, email = ?7, website = ?8, "
                 "commerce_nr = ?9, tax_registration_country = ?10, tax_ident = ?11, street_address_street = ?12, "
                 "street_address_city = ?13, street_address_postal_code = ?14, street_address_country = ?15, "
                 "postal_address_street = ?16, postal_address_city = ?17, postal_address_postal_code = ?18, "
                 "postal_address_country = ?19, updated_at = datetime('now') WHERE company_id = ?1 AND id = ?2",
                 relation_params(relation)));
  // Has to come before the bank account statements, which would otherwise store accounts under an
  // id that has no relation row.
  if (changed == 0) return fail(DomainError::not_found("Relation", relation.id));
  // The list is replaced as a whole, not merged: an account absent from relation.bank_accounts is
  // gone afterwards, and an empty list removes them all.
  TRY(db.execute("DELETE FROM relation_bank_accounts WHERE company_id = ?1 AND relation_id = ?2",
                 {relation.company_id, relation.id}));
  TRY(insert_bank_accounts(db, relation));
  return {};
}

Result<void> update_relation(storage::Pool& pool, const Relation& relation) {
  auto db = TRY(pool.begin());
  TRY(relations::update_relation(db, relation));
  TRY(db.commit());
  return {};
}

// The count is trustworthy only while no other writer can add a line before the delete, so a
// caller with its own transaction should already hold the write lock, as the pool overload does.
Result<void> delete_relation(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  TRY(refuse_if_referenced(db, company_id, id));
  // The number of deleted rows is not looked at, so deleting an id the company does not have
  // succeeds.
  TRY(db.execute("DELETE FROM relations WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return {};
}

Result<void> delete_relation(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  // Count and delete under the write lock, so no line can come to use it in between.
  auto db = TRY(pool.begin_immediate());
  TRY(relations::delete_relation(db, company_id, id));
  TRY(db.commit());
  return {};
}

// Holds only for the moment of the count, as nothing is locked; delete_relation therefore counts
// again itself.
Result<void> check_relation_unused(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return refuse_if_referenced(pool, company_id, id);
}

namespace {
// One body for both relation_exists overloads, so the pool and the transaction give the same
// answer; the transaction overload also sees rows that its own transaction has inserted but not
// yet committed.
template <class Db>
Result<bool> has_relation(Db& db, std::string_view company_id, std::string_view id) {
  auto count = TRY(db.fetch_int("SELECT COUNT(*) FROM relations WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return count > 0;
}
}  // namespace

Result<bool> relation_exists(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return has_relation(pool, company_id, id);
}

Result<bool> relation_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return has_relation(db, company_id, id);
}

// Turns absence into an error where relation_exists answers false, so a writer can pass it on with
// TRY. Selecting 1 is enough, as only the row's presence counts.
Result<void> require_relation(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  auto row = TRY(db.fetch_optional("SELECT 1 FROM relations WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return fail(DomainError::not_found("Relation", std::string(id)));
  return {};
}

Result<std::optional<std::string>> stored_relation_name(storage::DbTransaction& db, std::string_view company_id,
                                                        std::string_view id) {
  auto row = TRY(db.fetch_optional("SELECT name FROM relations WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::nullopt;
  return row->lenient_text("name").value_or("");
}

}  // namespace mendavor::relations
