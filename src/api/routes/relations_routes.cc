// The routes of the relations under /api/v1/relations. The reads write nothing and no key guards
// them; every change needs `relations.manage` and passes the approval gate. The company-register
// lookup (`/lookup-kvk`) is a read too: it asks the register and answers, storing nothing.
//
// Every check runs before the gate, so that approvers never decide on a change that is refused
// already: a held create has a name, an id and an id the company does not use yet; a held update
// names a relation that exists; a held delete names a relation that exists and that no booking
// line uses. The approved change is carried out later with the same checks, which still refuse it
// when the books changed in between (master_data/held_change_apply.h).
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/rate_limiter.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "company_register/kvk_lookup.h"
#include "core/clock.h"
#include "core/paging.h"
#include "core/query_fields.h"
#include "core/validation.h"
#include "json/record.h"
#include "ledger/books.h"
#include "master_data/relation_changes.h"
#include "records/domain_records.h"
#include "relations/relation_store.h"
#include "storage/pool.h"

// The query record lives in a named namespace so that its codec has ordinary linkage.
namespace mendavor::api::relations {

// Every field optional; the list handler applies the defaults.
struct RelationListQuery {
  std::optional<std::string> search;
  std::optional<std::uint32_t> page;
  std::optional<std::int64_t> per_page;  // checked by checked_page_size, so that -1 is refused like 0
  std::optional<std::string> company_id;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
};

constexpr std::uint32_t kDefaultPerPage = 50;

// The register number to look up and the company whose relation it is for; other names are ignored.
struct KvkQuery {
  std::optional<std::string> nr;
  std::optional<std::string> company_id;
};

}  // namespace mendavor::api::relations

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::relations::RelationListQuery);

using api::relations::RelationListQuery;
constexpr FieldDef<RelationListQuery> kRelationListQueryFields[] = {
    field<&RelationListQuery::search>("search", Presence::Optional),
    field<&RelationListQuery::page>("page", Presence::Optional),
    field<&RelationListQuery::per_page>("per_page", Presence::Optional),
    field<&RelationListQuery::company_id>("company_id", Presence::Optional),
    field<&RelationListQuery::sort_by>("sort_by", Presence::Optional),
    field<&RelationListQuery::sort_dir>("sort_dir", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(RelationListQuery, kRelationListQueryFields)

MENDAVOR_JSON_RECORD(api::relations::KvkQuery);

constexpr FieldDef<api::relations::KvkQuery> kKvkQueryFields[] = {
    field<&api::relations::KvkQuery::nr>("nr", Presence::Optional),
    field<&api::relations::KvkQuery::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::relations::KvkQuery, kKvkQueryFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using relations::KvkQuery;
using relations::RelationListQuery;

Reply list_relations(RequestContext& ctx);
Reply get_relation(RequestContext& ctx);
Reply create_relation(RequestContext& ctx);
Reply update_relation(RequestContext& ctx);
Reply delete_relation(RequestContext& ctx);
Reply lookup_kvk(RequestContext& ctx);

constexpr Permission kManageRelations = key_in_company("relations.manage");

const Route kRoutes[] = {
    {"GET", "/", list_relations},
    {"POST", "/", create_relation, kManageRelations},
    {"GET", "/get", get_relation},
    {"PUT", "/update", update_relation, kManageRelations},
    {"DELETE", "/delete", delete_relation, kManageRelations},
    {"GET", "/lookup-kvk", lookup_kvk},
};

using RelationIdQuery = EntityQuery<std::optional<std::string>>;

// {"status":...} (with the id of a created relation), or held: {"status":"pending_approval",...}.
http::Response relation_change_answer(const approvals::GatedChange& outcome, std::string_view status,
                                      std::optional<std::string_view> id = std::nullopt) {
  if (outcome.held) return pending_approval_answer(outcome.pending_change_id);
  return change_status_answer(status, id);
}

// A body's relation with the company it acts on (the body's company as the access check gives
// it), checked for a name and an id.
std::expected<Relation, Failure> checked_relation_body(RequestContext& ctx) {
  auto relation = TRY(ctx.body<Relation>());
  relation.company_id = TRY(ctx.require_company_access(relation.company_id));
  TRY(validate_relation(relation));
  return relation;
}

// GET /: one page of the company's relations whose name or id is LIKE %search%. Page 0 is read
// and answered as page 1.
Reply list_relations(RequestContext& ctx) {
  auto query = TRY(ctx.query<RelationListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(check_sort_fields(query.sort_by, query.sort_dir, {"id", "name", "telephone", "tax_ident", "email", "city"}));
  PageRequest page{std::max<std::uint32_t>(query.page.value_or(1), 1),
                   TRY(checked_page_size(query.per_page, relations::kDefaultPerPage, "per_page")), query.sort_by,
                   query.sort_dir};
  return json_response(TRY(mendavor::relations::search_relations(ctx.pool(), company, page, query.search)));
}

// GET /get: the relation with its bank accounts; 404 NotFound("Relation", id).
Reply get_relation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RelationIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  auto relation = TRY(mendavor::relations::get_relation(ctx.pool(), company, id));
  if (!relation) return fail(DomainError::not_found("Relation", std::move(id)));
  return json_response(*relation);
}

// POST /: {"status":"created","id":..}, or held; 409 for an id the company uses.
Reply create_relation(RequestContext& ctx) {
  auto relation = TRY(checked_relation_body(ctx));
  auto outcome = TRY(master_data::create_relation(ctx.storage(), relation, approval_requester(ctx)));
  return relation_change_answer(outcome, "created", relation.id);
}

// PUT /update: {"status":"updated"}, or held; 404 for a relation the company does not have.
Reply update_relation(RequestContext& ctx) {
  auto relation = TRY(checked_relation_body(ctx));
  auto outcome = TRY(master_data::update_relation(ctx.storage(), relation, approval_requester(ctx)));
  return relation_change_answer(outcome, "updated");
}

// DELETE /delete: {"status":"deleted"}, or held with the payload {"id":..}; 404 for a relation
// the company does not have, 400 while booking lines name it.
Reply delete_relation(RequestContext& ctx) {
  auto query = TRY(ctx.query<RelationIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string id = query.id.value_or("");
  auto outcome = TRY(master_data::delete_relation(ctx.storage(), company, id, approval_requester(ctx)));
  return relation_change_answer(outcome, "deleted");
}

// GET /lookup-kvk?company_id=&nr=: {"kvk_nummer":..,"naam":..,"rechtsvorm":..,"straat":..,"postcode":..,
// "plaats":..,"land":..} from the register's first result. The number is checked before anything
// is read. The register is paid per request and reached with the installation's key: only who may
// enter relations in the company asks it, an answer is kept for a day, and each request that goes
// to the register counts as a costly operation of the caller.
Reply lookup_kvk(RequestContext& ctx) {
  auto query = TRY(ctx.query<KvkQuery>());
  auto number = TRY(mendavor::company_register::check_kvk_number(query.nr));
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kManageRelations.key));
  auto register_service = TRY(mendavor::company_register::configured_kvk_register(ctx.pool(), *TRY(ctx.master_key())));
  auto& answers = *ctx.state().kvk_answers;
  if (auto kept = answers.find(register_service.url, number, clock::now())) return json_response(std::move(*kept));
  auto slot = TRY(ctx.enter_costly_parse(scopes::kKvkLookup));
  auto answer = TRY(mendavor::company_register::ask_kvk_register(register_service, number));
  answers.keep(register_service.url, number, answer, clock::now());
  return json_response(std::move(answer));
}

}  // namespace

void mount_relations(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
