// Routes of the groups module: the permission catalogue, a company's groups with their keys and
// members, and the changes to them.
//
// The list, detail and change routes work on one company, the one the caller reaches by the
// company rule (require_company_access); the detail and change routes also need "admin.groups"
// there. The catalogue and the caller's own keys show nothing of other users. The writes that
// grant rights stay inside that company: a member is added only to a group of the company and
// only when the user belongs to the company. Each change runs in one transaction, and the checks
// it relies on (the group exists, the name is free) run inside it.
#include "api/routes/mounts.h"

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
#include "approvals/pending_guard.h"
#include "core/permission_catalogue.h"
#include "json/record.h"
#include "json/writer.h"
#include "users/access_rules.h"
#include "users/group_store.h"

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

}  // namespace groups_routes
}  // namespace mendavor::api

namespace mendavor::json {

namespace {
using GroupCreatePayload = api::groups_routes::CreatePayload;
using api::groups_routes::SetPermissionsPayload;
using GroupUpdatePayload = api::groups_routes::UpdatePayload;
using api::groups_routes::UserGroupPayload;
using users::GroupDetail;
using users::GroupMember;
using users::GroupSummary;
}  // namespace

MENDAVOR_JSON_RECORD(GroupCreatePayload);
MENDAVOR_JSON_RECORD(GroupUpdatePayload);
MENDAVOR_JSON_RECORD(SetPermissionsPayload);
MENDAVOR_JSON_RECORD(UserGroupPayload);
MENDAVOR_JSON_RECORD(GroupSummary);
MENDAVOR_JSON_RECORD(GroupMember);
MENDAVOR_JSON_RECORD(GroupDetail);

namespace {
constexpr Presence kOptional = Presence::OptionalDefaulted;  // absent or null; may end an array form early
}  // namespace

constexpr FieldDef<GroupCreatePayload> kGroupCreatePayloadFields[] = {
    field<&GroupCreatePayload::company_id>("company_id", kOptional),
    field<&GroupCreatePayload::name>("name"),
    field<&GroupCreatePayload::description>("description", kOptional),
    field<&GroupCreatePayload::permissions>("permissions", Presence::Defaulted),
};
MENDAVOR_JSON_NAMED_FIELDS(GroupCreatePayload, "CreatePayload", kGroupCreatePayloadFields)

constexpr FieldDef<GroupUpdatePayload> kGroupUpdatePayloadFields[] = {
    field<&GroupUpdatePayload::id>("id"),
    field<&GroupUpdatePayload::company_id>("company_id", kOptional),
    field<&GroupUpdatePayload::name>("name", kOptional),
    field<&GroupUpdatePayload::description>("description", kOptional),
};
MENDAVOR_JSON_NAMED_FIELDS(GroupUpdatePayload, "UpdatePayload", kGroupUpdatePayloadFields)

constexpr FieldDef<SetPermissionsPayload> kSetPermissionsPayloadFields[] = {
    field<&SetPermissionsPayload::company_id>("company_id", kOptional),
    field<&SetPermissionsPayload::group_id>("group_id"),
    field<&SetPermissionsPayload::permissions>("permissions"),
};
MENDAVOR_JSON_FIELDS(SetPermissionsPayload, kSetPermissionsPayloadFields)

constexpr FieldDef<UserGroupPayload> kUserGroupPayloadFields[] = {
    field<&UserGroupPayload::company_id>("company_id", kOptional),
    field<&UserGroupPayload::group_id>("group_id"),
    field<&UserGroupPayload::user_id>("user_id"),
};
MENDAVOR_JSON_FIELDS(UserGroupPayload, kUserGroupPayloadFields)

constexpr FieldDef<GroupSummary> kGroupSummaryFields[] = {
    field<&GroupSummary::id>("id"),
    field<&GroupSummary::name>("name"),
    field<&GroupSummary::description>("description"),
    field<&GroupSummary::is_system>("is_system"),
    field<&GroupSummary::created_at>("created_at"),
    field<&GroupSummary::member_count>("member_count"),
    field<&GroupSummary::permission_count>("permission_count"),
};
MENDAVOR_JSON_FIELDS(GroupSummary, kGroupSummaryFields)

constexpr FieldDef<GroupMember> kGroupMemberFields[] = {
    field<&GroupMember::id>("id"),
    field<&GroupMember::username>("username"),
    field<&GroupMember::display_name>("display_name"),
};
MENDAVOR_JSON_FIELDS(GroupMember, kGroupMemberFields)

constexpr FieldDef<GroupDetail> kGroupDetailFields[] = {
    field<&GroupDetail::id>("id"),
    field<&GroupDetail::name>("name"),
    field<&GroupDetail::description>("description"),
    field<&GroupDetail::is_system>("is_system"),
    field<&GroupDetail::created_at>("created_at"),
    field<&GroupDetail::permissions>("permissions"),
    field<&GroupDetail::members>("members"),
};
MENDAVOR_JSON_FIELDS(GroupDetail, kGroupDetailFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using GroupCreatePayload = groups_routes::CreatePayload;
using GroupQuery = EntityQuery<std::string>;
using groups_routes::SetPermissionsPayload;
using GroupUpdatePayload = groups_routes::UpdatePayload;
using groups_routes::UserGroupPayload;

// ---------------------------------------------------------------- handlers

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
  return items_response(TRY(users::load_group_summaries(ctx.pool(), company)));
}

// GET /get?id=&company_id=: one group with its keys and members.
Reply get_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<GroupQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.require_permission(company, kAdminGroups));
  return json_response(TRY(users::load_group_detail(ctx.pool(), company, query.id)));
}

// POST /create: a custom group with its catalogue keys.
Reply create_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<GroupCreatePayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  auto id =
      TRY(users::store_new_group(ctx.pool(), company, body.name, body.description.value_or(""), body.permissions));
  return object_response({{"id", id}, {"status", "created"}});
}

// POST /update: the name and/or description of a group; an absent field stays as it is.
Reply update_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<GroupUpdatePayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(users::store_group_update(ctx.pool(), company, body.id, body.name, body.description));
  return object_response({{"status", "updated"}});
}

// POST /set-permissions: replaces the group's keys; `count` is the number of texts sent.
Reply set_group_permissions(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<SetPermissionsPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(users::store_group_permissions(ctx.pool(), company, body.group_id, body.permissions));
  return object_response({{"status", "updated"}, {"count", body.permissions.size()}});
}

// POST /add-user: a user of the company joins a group of the company (joining twice is one
// membership).
Reply add_group_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UserGroupPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(users::require_company_user(ctx.pool(), company, body.user_id));
  TRY(users::store_membership(ctx.pool(), company, body.group_id, body.user_id, /*add=*/true));
  return object_response({{"status", "added"}});
}

// POST /remove-user: ends a membership (none to end is no error).
Reply remove_group_user(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<UserGroupPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(users::store_membership(ctx.pool(), company, body.group_id, body.user_id, /*add=*/false));
  return object_response({{"status", "removed"}});
}

// POST /delete: a custom group with its keys and memberships; system groups stay, and so does a
// group that an approval rule or a pending approval request still needs (409).
Reply delete_group(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto body = TRY(ctx.body<IdPayload>());
  auto company = TRY(admin_groups_company(ctx, query, body.company_id));
  TRY(users::store_group_deletion(ctx.pool(), company, body.id, [&](storage::DbTransaction& db) {
    return approvals::require_group_not_needed(db, company, body.id);
  }));
  return object_response({{"status", "deleted"}});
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
      w.string_member("key", entry.key);
      w.string_member("namespace", entry.ns);
      w.string_member("description", entry.description);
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
  json::Value keys = json::Value::array();
  if (ctx.state().single_user) {
    for (const PermissionEntry& entry : ALL_PERMISSIONS) keys.push_back(entry.key);
    return object_response({{"permissions", std::move(keys)}, {"single_user", true}});
  }
  const std::string user = session_user_id(ctx.request()).value_or("");
  const std::string company = query.company_id.value_or(std::string(kDefaultCompany));
  // A company that does not exist is not found for a caller who would reach it; anybody else gets
  // no keys there, as in a company they do not reach.
  if (!user.empty() && require_named_company_access(ctx.state(), ctx.request(), company)) {
    TRY(users::require_existing_company(ctx.pool(), company));
  }
  if (!user.empty()) {
    for (const std::string& key : users::user_permission_keys(ctx.pool(), company, user)) keys.push_back(key);
  }
  return object_response({{"permissions", std::move(keys)}, {"user_id", user}});
}

}  // namespace

void mount_groups(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
