// Carrying out approved held changes.
#include "master_data/held_change_apply.h"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "companies/company_store.h"
#include "core/clock.h"
#include "core/validation.h"
#include "json/json.h"
#include "json/record.h"
#include "ledger/books.h"
#include "ledger/master_data_delete.h"
#include "master_data/journal_admin.h"
#include "master_data/ledger_account_admin.h"
#include "master_data/new_records.h"
#include "records/company_records.h"
#include "records/domain_records.h"
#include "relations/relation_store.h"
#include "storage/pool.h"

namespace mendavor::master_data {

// A held relation update in its object form: the relation, whose name may be absent or null
// (the stored name stays then).
struct HeldRelationUpdate {
  Relation relation;
  std::optional<std::string> name;
};

}  // namespace mendavor::master_data

namespace mendavor::json {

MENDAVOR_JSON_RECORD(master_data::HeldRelationUpdate);

using master_data::HeldRelationUpdate;
// Relation's own table (records/domain_records.cc) with the name optional; messages name the
// record "Relation" as the create's do.
constexpr FieldDef<HeldRelationUpdate> kHeldRelationUpdateFields[] = {
    field_in<&HeldRelationUpdate::relation, &Relation::company_id>("company_id"),
    field_in<&HeldRelationUpdate::relation, &Relation::id>("id"),
    field<&HeldRelationUpdate::name>("name", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::contact>("contact", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::telephone>("telephone", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::fax>("fax", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::email>("email", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::website>("website", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::commerce_nr>("commerce_nr", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::tax_registration_country>("tax_registration_country"),
    field_in<&HeldRelationUpdate::relation, &Relation::tax_ident>("tax_ident", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::street_address>("street_address"),
    field_in<&HeldRelationUpdate::relation, &Relation::postal_address>("postal_address", Presence::Optional),
    field_in<&HeldRelationUpdate::relation, &Relation::bank_accounts>("bank_accounts"),
};
MENDAVOR_JSON_NAMED_FIELDS(HeldRelationUpdate, "Relation", kHeldRelationUpdateFields)

}  // namespace mendavor::json

namespace mendavor::master_data {
namespace {

using Applied = std::expected<void, std::string>;

// One held change on its way.
struct Held {
  storage::DbTransaction& db;
  std::string_view company_id;
  const approvals::HeldChange& change;
};

// The action's prefix and the service's refusal: its own text, or the display text of a
// structured error (an existing id, say).
Applied refused(std::string_view action, const Result<void>& outcome) {
  if (outcome) return {};
  const DomainError& error = outcome.error();
  return std::unexpected(fmt::format("{}: {}", action, error.text().empty() ? error.message() : error.text()));
}

// The whole record the route received, read from the held payload.
template <class T>
std::expected<T, std::string> read_payload(std::string_view payload) {
  T record{};
  json::Error error;
  if (!json::read_whole(payload, record, error)) return std::unexpected(fmt::format("payload: {}", error.describe()));
  return record;
}

// Whether the text's first value starts as a JSON object.
bool starts_as_object(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\r");
  return start != std::string_view::npos && text[start] == '{';
}

// ---- ledger accounts: the whole account, category and RGS code included

Applied create_ledger(const Held& held) {
  auto account = read_payload<LedgerAccount>(held.change.payload_json);
  if (!account) return std::unexpected(account.error());
  account->company_id = std::string(held.company_id);
  constexpr std::string_view kAction = "insert ledger";
  if (auto checked = refused(kAction, master_data::check_new_ledger_account(held.db, *account)); !checked)
    return checked;
  return refused(kAction, ledger::insert_ledger_account(held.db, *account));
}

// The row is the change's entity: the payload's id never renames it.
Applied update_ledger(const Held& held) {
  auto account = read_payload<LedgerAccount>(held.change.payload_json);
  if (!account) return std::unexpected(account.error());
  account->company_id = std::string(held.company_id);
  account->id = *held.change.entity_id;
  return refused("update ledger", ledger::update_ledger_account(held.db, *account));
}

// Refused, as on the direct route, while a booking line or another row of the company uses the
// account.
Applied delete_ledger(const Held& held) {
  return refused("delete ledger", ledger::remove_ledger_account(held.db, held.company_id, *held.change.entity_id));
}

// ---- relations: the whole relation with its bank accounts

// The held relation of a create: a text `id` in the payload ("missing id in payload"), then the
// whole relation.
std::expected<Relation, std::string> held_new_relation(const Held& held) {
  const std::string& payload = held.change.payload_json;
  auto value = json::parse(payload);
  if (!value) return std::unexpected(fmt::format("payload: {}", value.error().describe()));
  const json::Value* id = value->is_object() ? value->find("id") : nullptr;
  if (id == nullptr || !id->is_string()) return std::unexpected(std::string("missing id in payload"));
  return read_payload<Relation>(payload);
}

// The held relation of an update; an object that names no `name` keeps the stored one.
std::expected<Relation, std::string> held_changed_relation(const Held& held) {
  const std::string& payload = held.change.payload_json;
  if (!starts_as_object(payload)) return read_payload<Relation>(payload);
  auto update = read_payload<HeldRelationUpdate>(payload);
  if (!update) return std::unexpected(update.error());
  if (update->name) {
    update->relation.name = std::move(*update->name);
    return std::move(update->relation);
  }
  const std::string& id = *held.change.entity_id;
  auto stored = relations::stored_relation_name(held.db, held.company_id, id);
  if (!stored) return std::unexpected(fmt::format("update relation: {}", stored.error().text()));
  if (!*stored) {
    return std::unexpected(fmt::format("update relation: {}", DomainError::not_found("Relation", id).message()));
  }
  update->relation.name = std::move(**stored);
  return std::move(update->relation);
}

// Checked as the create route checks it: a name and an id, an id the company does not use yet.
Applied create_relation(const Held& held) {
  auto relation = held_new_relation(held);
  if (!relation) return std::unexpected(relation.error());
  relation->company_id = std::string(held.company_id);
  constexpr std::string_view kAction = "insert relation";
  if (auto checked = refused(kAction, validate_relation(*relation)); !checked) return checked;
  if (auto checked = refused(kAction, check_new_relation(held.db, *relation)); !checked) return checked;
  return refused(kAction, relations::insert_relation(held.db, *relation));
}

// The relation and its bank accounts replaced; refused when the company no longer has it.
Applied update_relation(const Held& held) {
  auto relation = held_changed_relation(held);
  if (!relation) return std::unexpected(relation.error());
  relation->company_id = std::string(held.company_id);
  relation->id = *held.change.entity_id;
  constexpr std::string_view kAction = "update relation";
  if (auto checked = refused(kAction, validate_relation(*relation)); !checked) return checked;
  return refused(kAction, relations::update_relation(held.db, *relation));
}

// Refused, as on the direct route, while a booking line of the company names the relation.
Applied delete_relation(const Held& held) {
  return refused("delete relation", relations::delete_relation(held.db, held.company_id, *held.change.entity_id));
}

// ---- journals

Applied create_journal(const Held& held) {
  auto journal = read_payload<Journal>(held.change.payload_json);
  if (!journal) return std::unexpected(journal.error());
  journal->company_id = std::string(held.company_id);
  return refused("insert journal", master_data::create_journal(held.db, *journal));
}

Applied update_journal(const Held& held) {
  auto journal = read_payload<Journal>(held.change.payload_json);
  if (!journal) return std::unexpected(journal.error());
  journal->company_id = std::string(held.company_id);
  journal->id = *held.change.entity_id;
  return refused("update journal", ledger::update_journal(held.db, *journal));
}

// Refused, as on the direct route, while bookings, templates or integrations of the company use
// the journal.
Applied delete_journal(const Held& held) {
  return refused("delete journal", ledger::remove_journal(held.db, held.company_id, *held.change.entity_id));
}

// ---- companies: the change's own company plays no part

// As the create route makes it: the company with its system groups and this year's periods.
Applied create_company(const Held& held) {
  auto company = read_payload<CreateCompanyBody>(held.change.payload_json);
  if (!company) return std::unexpected(company.error());
  constexpr std::string_view kAction = "insert company";
  if (auto checked = refused(kAction, companies::check_new_company(company->id, company->name)); !checked) {
    return checked;
  }
  const auto year = static_cast<std::int32_t>(clock::today_local().year());
  return refused(kAction, companies::create_company(held.db, company->id, company->name, year));
}

Applied update_company(const Held& held) {
  auto company = read_payload<CreateCompanyBody>(held.change.payload_json);
  if (!company) return std::unexpected(company.error());
  return refused("update company", companies::rename_company(held.db, *held.change.entity_id, company->name));
}

Applied delete_company(const Held& held) {
  return refused("delete company", companies::delete_empty_company(held.db, *held.change.entity_id));
}

struct Action {
  std::string_view entity_type;
  std::string_view operation;
  Applied (*run)(const Held&);
};

constexpr Action kActions[] = {
    {"ledger_account", "create", create_ledger}, {"ledger_account", "update", update_ledger},
    {"ledger_account", "delete", delete_ledger}, {"relation", "create", create_relation},
    {"relation", "update", update_relation},     {"relation", "delete", delete_relation},
    {"journal", "create", create_journal},       {"journal", "update", update_journal},
    {"journal", "delete", delete_journal},       {"company", "create", create_company},
    {"company", "update", update_company},       {"company", "delete", delete_company},
};

}  // namespace

std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change) {
  for (const Action& action : kActions) {
    if (action.entity_type != change.entity_type || action.operation != change.operation) continue;
    // An update or delete names its row before anything is read.
    if (action.operation != "create" && !change.entity_id) return std::unexpected(std::string("missing entity_id"));
    return action.run(Held{db, company_id, change});
  }
  return std::unexpected(fmt::format("unknown entity/operation: {}/{}", change.entity_type, change.operation));
}

Result<std::string> decide_approval(storage::Pool& pool, std::string_view company_id,
                                    const approvals::Decision& decision) {
  return approvals::decide_approval(pool, company_id, decision, apply_held_change);
}

}  // namespace mendavor::master_data
