// Routes of the groups module: the permission catalogue, a company's groups with their keys and
// members, and the changes to them.
//
// The list, detail and change routes work on one company, the one the caller reaches by the
// company rule (require_company_access); the detail and change routes also need "admin.groups"
// there. The catalogue and the caller's own keys show nothing of other users. The writes that
// grant rights stay inside that company: a member is added only to a group of the company and
// only when the user belongs to the company. Each change runs in one transaction, and the checks
// it relies on (the group exists, the name is free) run inside it.
#include "api/routes/groups_routes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/request_context.h"
#include "api/request_headers.h"
#include "api/router.h"
#include "core/permission_catalogue.h"
#include "core/validation.h"
#include "crypto/random.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/pool.h"

namespace mendavor::api {
namespace {

Reply list_groups(RequestContext& ctx);
Reply get_group(RequestContext& ctx);
Reply create_group(RequestContext& ctx);
Reply update_group(RequestContext& ctx);
Reply delete_group(RequestContext& ctx);
Reply set_group_permissions(RequestContext& ctx);
Reply add_group_user(RequestContext& ctx);
Reply remove_group_user(RequestContext& ctx);
Reply list_permission_catalogue(RequestContext& ctx);
Reply list_my_permissions(RequestContext& ctx);

constexpr std::string_view kAdminGroups = "admin.groups";
constexpr Permission kManageGroups = key_in_company(kAdminGroups);

const Route kRoutes[] = {
    {"GET", "/list", list_groups},
    {"GET", "/get", get_group},
    {"POST", "/create", create_group, kManageGroups},
    {"POST", "/update", update_group, kManageGroups},
    {"POST", "/delete", delete_group, kManageGroups},
    {"POST", "/set-permissions", set_group_permissions, kManageGroups},
    {"POST", "/add-user", add_group_user, kManageGroups},
    {"POST", "/remove-user", remove_group_user, kManageGroups},
    {"GET", "/permissions", list_permission_catalogue},
    {"GET", "/my-permissions", list_my_permissions},
};

}  // namespace

// ---------------------------------------------------------------- records
// (a named namespace: their codecs have external linkage)

namespace groups_routes {

struct CreatePayload {
  std::optional<std::string> company_id;
  std::string name;
  std::optional<std::string> description;
  std::vector<std::string> permissions;  // absent: none
};

struct UpdatePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> name;  // absent: unchanged
  std::optional<std::string> description;
};

struct SetPermissionsPayload {
  std::optional<std::string> company_id;
  std::string group_id;
  std::vector<std::string> permissions;
};

struct UserGroupPayload {
  std::optional<std::string> company_id;
  std::string group_id;
  std::string user_id;
};

struct GroupSummary {
  std::string id;
  std::string name;
  std::string description;
  bool is_system = false;
  std::string created_at;
  std::int64_t member_count = 0;
  std::int64_t permission_count = 0;
};

struct GroupMember {
  std::string id;
  std::string username;
  std::string display_name;
};

struct GroupDetail {
  std::string id;
  std::string name;
  std::string description;
  bool is_system = false;
  std::string created_at;
  std::vector<std::string> permissions;
  std::vector<GroupMember> members;
};

}  // namespace groups_routes
}  // namespace mendavor::api

namespace mendavor::json {

namespace {
using api::groups_routes::CreatePayload;
using api::groups_routes::GroupDetail;
using api::groups_routes::GroupMember;
using api::groups_routes::GroupSummary;
using api::groups_routes::SetPermissionsPayload;
using api::groups_routes::UpdatePayload;
using api::groups_routes::UserGroupPayload;
}  // namespace

MENDAVOR_JSON_RECORD(CreatePayload);
MENDAVOR_JSON_RECORD(UpdatePayload);
MENDAVOR_JSON_RECORD(SetPermissionsPayload);
MENDAVOR_JSON_RECORD(UserGroupPayload);
MENDAVOR_JSON_RECORD(GroupSummary);
MENDAVOR_JSON_RECORD(GroupMember);
MENDAVOR_JSON_RECORD(GroupDetail);

namespace {
constexpr Presence kOptional = Presence::OptionalDefaulted;  // absent or null; may end an array form early
}  // namespace

const RecordDesc<CreatePayload>& Codec<CreatePayload>::desc() {
  static constexpr FieldDef<CreatePayload> kFields[] = {
      field<&CreatePayload::company_id>("company_id", kOptional),
      field<&CreatePayload::name>("name"),
      field<&CreatePayload::description>("description", kOptional),
      field<&CreatePayload::permissions>("permissions", Presence::Defaulted),
  };
  static constexpr RecordDesc<CreatePayload> kDesc{"CreatePayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreatePayload)

const RecordDesc<UpdatePayload>& Codec<UpdatePayload>::desc() {
  static constexpr FieldDef<UpdatePayload> kFields[] = {
      field<&UpdatePayload::id>("id"),
      field<&UpdatePayload::company_id>("company_id", kOptional),
      field<&UpdatePayload::name>("name", kOptional),
      field<&UpdatePayload::description>("description", kOptional),
  };
  static constexpr RecordDesc<UpdatePayload> kDesc{"UpdatePayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdatePayload)

const RecordDesc<SetPermissionsPayload>& Codec<SetPermissionsPayload>::desc() {
  static constexpr FieldDef<SetPermissionsPayload> kFields[] = {
      field<&SetPermissionsPayload::company_id>("company_id", kOptional),
      field<&SetPermissionsPayload::group_id>("group_id"),
      field<&SetPermissionsPayload::permissions>("permissions"),
  };
  static constexpr RecordDesc<SetPermissionsPayload> kDesc{"SetPermissionsPayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SetPermissionsPayload)

const RecordDesc<UserGroupPayload>& Codec<UserGroupPayload>::desc() {
  static constexpr FieldDef<UserGroupPayload> kFields[] = {
      field<&UserGroupPayload::company_id>("company_id", kOptional),
      field<&UserGroupPayload::group_id>("group_id"),
      field<&UserGroupPayload::user_id>("user_id"),
  };
  static constexpr RecordDesc<UserGroupPayload> kDesc{"UserGroupPayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UserGroupPayload)

const RecordDesc<GroupSummary>& Codec<GroupSummary>::desc() {
  static constexpr FieldDef<GroupSummary> kFields[] = {
      field<&GroupSummary::id>("id"),
      field<&GroupSummary::name>("name"),
      field<&GroupSummary::description>("description"),
      field<&GroupSummary::is_system>("is_system"),
      field<&GroupSummary::created_at>("created_at"),
      field<&GroupSummary::member_count>("member_count"),
      field<&GroupSummary::permission_count>("permission_count"),
  };
  static constexpr RecordDesc<GroupSummary> kDesc{"GroupSummary", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(GroupSummary)

const RecordDesc<GroupMember>& Codec<GroupMember>::desc() {
  static constexpr FieldDef<GroupMember> kFields[] = {
      field<&GroupMember::id>("id"),
      field<&GroupMember::username>("username"),
      field<&GroupMember::display_name>("display_name"),
  };
  static constexpr RecordDesc<GroupMember> kDesc{"GroupMember", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(GroupMember)

const RecordDesc<GroupDetail>& Codec<GroupDetail>::desc() {
  static constexpr FieldDef<GroupDetail> kFields[] = {
      field<&GroupDetail::id>("id"),
      field<&GroupDetail::name>("name"),
      field<&GroupDetail::description>("description"),
      field<&GroupDetail::is_system>("is_system"),
      field<&GroupDetail::created_at>("created_at"),
      field<&GroupDetail::permissions>("permissions"),
      field<&GroupDetail::members>("members"),
  };
  static constexpr RecordDesc<GroupDetail> kDesc{"GroupDetail", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(GroupDetail)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using groups_routes::CreatePayload;
using groups_routes::GroupDetail;
using groups_routes::GroupMember;
using GroupQuery = EntityQuery<std::string>;
using groups_routes::GroupSummary;
using groups_routes::SetPermissionsPayload;
using groups_routes::UpdatePayload;
using groups_routes::UserGroupPayload;

// ---------------------------------------------------------------- store

DomainError group_not_found(std::string_view id) {
  return DomainError::not_found("Group", std::string(id));
}

// The catalogue keys among `keys`, each once, in the order given: texts outside the catalogue are
// passed over, and a key named twice is stored once rather than failing the primary key.
std::vector<std::string_view> known_keys(const std::vector<std::string>& keys) {
  std::vector<std::string_view> known;
  for (const std::string& key : keys) {
    if (is_known_permission(key) && std::find(known.begin(), known.end(), key) == known.end()) known.push_back(key);
  }
  return known;
}

Result<std::vector<GroupSummary>> load_group_summaries(storage::Pool& pool, std::string_view company) {
  auto rows = TRY(pool.fetch_all(
      "SELECT g.id, g.name, g.description, g.is_system, g.created_at, "
      "(SELECT COUNT(*) FROM user_groups ug WHERE ug.company_id = g.company_id AND ug.group_id = g.id) "
      "AS member_count, "
      "(SELECT COUNT(*) FROM group_permissions gp WHERE gp.company_id = g.company_id AND gp.group_id = g.id) "
      "AS perm_count "
      "FROM groups g WHERE g.company_id = ?1 ORDER BY g.is_system DESC, g.name ASC",
      {company}));
  std::vector<GroupSummary> groups;
  groups.reserve(rows.size());
  for (const storage::Row& row : rows) {
    groups.push_back(GroupSummary{
        .id = TRY(row.text("id")),
        .name = TRY(row.text("name")),
        .description = row.lenient_text("description").value_or(""),
        .is_system = row.lenient_int64("is_system").value_or(0) != 0,
        .created_at = TRY(row.text("created_at")),
        .member_count = row.lenient_int64("member_count").value_or(0),
        .permission_count = row.lenient_int64("perm_count").value_or(0),
    });
  }
  return groups;
}

Result<GroupDetail> load_group_detail(storage::Pool& pool, std::string_view company, std::string_view id) {
  auto head = TRY(pool.fetch_optional(
      "SELECT id, name, description, is_system, created_at FROM groups WHERE company_id = ?1 AND id = ?2",
      {company, id}));
  if (!head) return fail(group_not_found(id));
  GroupDetail group{
      .id = TRY(head->text("id")),
      .name = TRY(head->text("name")),
      .description = head->lenient_text("description").value_or(""),
      .is_system = head->lenient_int64("is_system").value_or(0) != 0,
      .created_at = TRY(head->text("created_at")),
  };
  auto keys = TRY(pool.fetch_all("SELECT permission_key FROM group_permissions WHERE company_id = ?1 AND group_id = ?2",
                                 {company, id}));
  for (const storage::Row& row : keys) group.permissions.push_back(TRY(row.text("permission_key")));
  auto members = TRY(
      pool.fetch_all("SELECT u.id, u.username, u.display_name FROM user_groups ug JOIN users u ON u.id = ug.user_id "
                     "WHERE ug.company_id = ?1 AND ug.group_id = ?2 ORDER BY u.display_name",
                     {company, id}));
  for (const storage::Row& row : members) {
    group.members.push_back(GroupMember{
        .id = TRY(row.text("id")),
        .username = TRY(row.text("username")),
        .display_name = TRY(row.text("display_name")),
    });
  }
  return group;
}

// The group's current name and system flag, or NotFound. REQUIRES: inside the change's transaction.
struct GroupHead {
  std::string name;
  bool is_system = false;
};
Result<GroupHead> require_group(storage::DbTransaction& db, std::string_view company, std::string_view id) {
  auto row =
      TRY(db.fetch_optional("SELECT name, is_system FROM groups WHERE company_id = ?1 AND id = ?2", {company, id}));
  if (!row) return fail(group_not_found(id));
  return GroupHead{.name = TRY(row->text("name")), .is_system = TRY(row->int64("is_system")) == 1};
}

// AlreadyExists when another group of the company carries `name`.
Result<void> require_free_name(storage::DbTransaction& db, std::string_view company, std::string_view name,
                               std::string_view own_id) {
  auto taken = TRY(db.fetch_optional("SELECT 1 FROM groups WHERE company_id = ?1 AND name = ?2 AND id <> ?3",
                                     {company, name, own_id}));
  if (taken) return fail(DomainError::already_exists("Group", std::string(name)));
  return {};
}

Result<void> insert_keys(storage::DbTransaction& db, std::string_view company, std::string_view group_id,
                         const std::vector<std::string>& keys) {
  for (std::string_view key : known_keys(keys)) {
    TRY(db.execute("INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES (?1, ?2, ?3)",
                   {company, group_id, key}));
  }
  return {};
}

Result<std::string> store_new_group(storage::Pool& pool, std::string_view company, std::string_view name,
                                    std::string_view description, const std::vector<std::string>& keys) {
  const std::string id = "grp_" + TRY(crypto::new_uuid_v4_simple());
  auto db = TRY(pool.begin_immediate());
  if (!TRY(db.fetch_optional("SELECT 1 FROM companies WHERE id = ?1", {company}))) {
    return fail(DomainError::not_found("Company", std::string(company)));
  }
  TRY(require_free_name(db, company, name, id));
  TRY(db.execute("INSERT INTO groups (id, company_id, name, description, is_system) VALUES (?1, ?2, ?3, ?4, 0)",
                 {id, company, name, description}));
  TRY(insert_keys(db, company, id, keys));
  TRY(db.commit());
  return id;
}

// A system group keeps its name: the start-up seed, the `Admin` reach and the read-only rule find
// system groups by name, so a renamed one would silently stop being what it is.
Result<void> store_group_update(storage::Pool& pool, std::string_view company, std::string_view id,
                                const std::optional<std::string>& name, const std::optional<std::string>& description) {
  auto db = TRY(pool.begin_immediate());
  GroupHead group = TRY(require_group(db, company, id));
  if (name && *name != group.name) {
    if (group.is_system) return fail(validation_error("error.group.system_protected"));
    TRY(require_free_name(db, company, *name, id));
  }
  TRY(
      db.execute("UPDATE groups SET name = COALESCE(?1, name), description = COALESCE(?2, description), "
                 "updated_at = datetime('now') WHERE company_id = ?3 AND id = ?4",
                 {name, description, company, id}));
  TRY(db.commit());
  return {};
}

Result<void> store_group_permissions(storage::Pool& pool, std::string_view company, std::string_view id,
                                     const std::vector<std::string>& keys) {
  auto db = TRY(pool.begin_immediate());
  TRY(require_group(db, company, id));
  TRY(db.execute("DELETE FROM group_permissions WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(insert_keys(db, company, id, keys));
  TRY(db.commit());
  return {};
}

// NotFound "User" unless the user exists and belongs to the company by the company rule; the same
// answer for both, so a group administrator learns nothing of other companies' users.
Result<void> require_company_user(storage::Pool& pool, std::string_view company, std::string_view user_id) {
  auto user = TRY(pool.fetch_optional("SELECT 1 FROM users WHERE id = ?1", {user_id}));
  if (!user || !TRY(user_reaches_company(pool, user_id, company))) {
    return fail(DomainError::not_found("User", std::string(user_id)));
  }
  return {};
}

Result<void> store_membership(storage::Pool& pool, std::string_view company, std::string_view group_id,
                              std::string_view user_id, bool add) {
  auto db = TRY(pool.begin_immediate());
  TRY(require_group(db, company, group_id));
  TRY(db.execute(add ? "INSERT OR IGNORE INTO user_groups (company_id, user_id, group_id) VALUES (?1, ?2, ?3)"
                     : "DELETE FROM user_groups WHERE company_id = ?1 AND user_id = ?2 AND group_id = ?3",
                 {company, user_id, group_id}));
  TRY(db.commit());
  return {};
}

Result<void> store_group_deletion(storage::Pool& pool, std::string_view company, std::string_view id) {
  auto db = TRY(pool.begin_immediate());
  GroupHead group = TRY(require_group(db, company, id));
  if (group.is_system) return fail(validation_error("error.group.system_protected"));
  TRY(db.execute("DELETE FROM group_permissions WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(db.execute("DELETE FROM user_groups WHERE company_id = ?1 AND group_id = ?2", {company, id}));
  TRY(db.execute("DELETE FROM groups WHERE company_id = ?1 AND id = ?2", {company, id}));
  TRY(db.commit());
  return {};
}

// ---------------------------------------------------------------- handlers

http::Response status_response(std::string_view status) {
  json::Value answer = json::Value::object();
  answer.set("status", status);
  return json_response(answer);
}

// The company a change acts on (the body's `company_id`, else the query's, else "default"), once
// the caller reaches it and holds "admin.groups" there (the route's key).
std::expected<std::string, Failure> admin_groups_company(RequestContext& ctx, const CompanyQuery& query,
                                                         const std::optional<std::string>& from_body) {
  return TRY(ctx.require_company_access(from_body ? from_body : query.company_id));
}

// GET /list?company_id=: every group of the company, system groups first, each part by name.
Reply list_groups(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  json::Writer w;
  w.begin_object();
  w.key("items");
  json::Codec<std::vector<GroupSummary>>::write(w, TRY(load_group_summaries(ctx.pool(), company)));
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /get?id=&company_id=: one group with its keys and members.
Reply get_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<GroupQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminGroups));
  return json_response(TRY(load_group_detail(ctx.pool(), company, query.id)));
}

// POST /create: a custom group with its catalogue keys.
Reply create_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<CreatePayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  std::string_view name = trim_white_space(body.name);
  if (name.empty()) return fail(validation_error("error.group.name_required"));
  auto id = TRY(store_new_group(ctx.pool(), company, name, body.description.value_or(""), body.permissions));
  json::Value answer = json::Value::object();
  answer.set("id", id);
  answer.set("status", "created");
  return json_response(answer);
}

// POST /update: the name and/or description of a group; an absent field stays as it is.
Reply update_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UpdatePayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  std::optional<std::string> name;
  if (body.name) {
    name = std::string(trim_white_space(*body.name));
    if (name->empty()) return fail(validation_error("error.group.name_required"));
  }
  TRY(store_group_update(ctx.pool(), company, body.id, name, body.description));
  return status_response("updated");
}

// POST /set-permissions: replaces the group's keys; `count` is the number of texts sent.
Reply set_group_permissions(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<SetPermissionsPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(store_group_permissions(ctx.pool(), company, body.group_id, body.permissions));
  json::Value answer = json::Value::object();
  answer.set("status", "updated");
  answer.set("count", body.permissions.size());
  return json_response(answer);
}

// POST /add-user: a user of the company joins a group of the company (joining twice is one
// membership).
Reply add_group_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UserGroupPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(require_company_user(ctx.pool(), company, body.user_id));
  TRY(store_membership(ctx.pool(), company, body.group_id, body.user_id, /*add=*/true));
  return status_response("added");
}

// POST /remove-user: ends a membership (none to end is no error).
Reply remove_group_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UserGroupPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(store_membership(ctx.pool(), company, body.group_id, body.user_id, /*add=*/false));
  return status_response("removed");
}

// POST /delete: a custom group with its keys and memberships; system groups stay.
Reply delete_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<IdPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(store_group_deletion(ctx.pool(), company, body.id));
  return status_response("deleted");
}

// GET /permissions: the whole catalogue, {"items":[{"key","namespace","description"}, ...]} in
// catalogue order. Any admitted caller may read it; it uses no company and touches no database.
Reply list_permission_catalogue(RequestContext&) {
  static const std::string kBody = [] {
    json::Writer w;
    w.begin_object();
    w.key("items");
    w.begin_array();
    for (const PermissionEntry& entry : ALL_PERMISSIONS) {
      w.begin_object();
      w.key("key");
      w.string(entry.key);
      w.key("namespace");
      w.string(entry.ns);
      w.key("description");
      w.string(entry.description);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    return std::move(w).take();
  }();
  return json_text_response(kBody);
}

// GET /my-permissions?company_id=: the caller's own keys in the company, sorted, with the user id
// (empty without a session); every key in single-user mode. Never an error: it shows the caller
// only what their own memberships grant.
Reply list_my_permissions(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  json::Writer w;
  w.begin_object();
  w.key("permissions");
  w.begin_array();
  if (ctx.state().single_user) {
    for (const PermissionEntry& entry : ALL_PERMISSIONS) w.string(entry.key);
    w.end_array();
    w.key("single_user");
    w.boolean(true);
  } else {
    std::string user = session_user_id(ctx.request()).value_or("");
    std::string company = query.company_id.value_or(std::string(kDefaultCompany));
    if (!user.empty()) {
      for (const std::string& key : user_permission_keys(ctx.pool(), company, user)) w.string(key);  // sorted set
    }
    w.end_array();
    w.key("user_id");
    w.string(user);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_groups(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
