// The routes of the account suggestion and exclusion rules under /api/v1/account-rules: list,
// create, change and delete one rule of either kind, and the exchange routes (export, import,
// copy from a company, promote to global, restore the built-in defaults).
//
// Who may do what: the company rules of a company are changed by whoever reaches that company and
// holds "ledger.manage" there (checked on the company the request names, in its query or body;
// copying needs it in the source company too). Global rules are shared by every company, so
// creating, changing, deleting, importing, restoring or promoting global rules needs an
// installation administrator (the key "admin.settings" through the groups of company `default`,
// session users only).
#include "api/routes/mounts.h"

#include <set>
#include <type_traits>

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "coa/account_rules.h"
#include "coa/account_rules_json.h"
#include "coa/rule_exchange.h"
#include "coa/rule_store.h"
#include "core/clock.h"
#include "core/query_fields.h"
#include "json/record.h"

namespace mendavor::api::account_rules {

struct RuleListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> scope;  // "company", "global", "all" (absent: both)
};

struct RuleChangeQuery {
  std::optional<std::string> company_id;
  std::optional<bool> allow_global;  // "true" confirms touching a global rule
};

struct RulesExportQuery {
  std::optional<std::string> company_id;
  std::optional<bool> include_global;
  std::optional<std::string> kind;  // "both" (default), "suggestion", "exclusion"
};

struct PromoteBody {
  std::string kind;
  std::vector<std::int64_t> rule_ids;
};

struct CopyBody {
  std::string source_company_id;
  std::string target_company_id;
  std::vector<std::int64_t> rule_ids;  // empty: every company rule of the source
  std::vector<std::string> kinds = coa::default_copy_kinds();
};

struct ImportData {
  std::vector<coa::SuggestionRule> suggestions;
  std::vector<coa::ExclusionRule> exclusions;
};

struct ImportBody {
  std::optional<std::string> company_id;
  std::string mode = "merge";  // exactly "replace" replaces; anything else merges
  ImportData data;
};

}  // namespace mendavor::api::account_rules

namespace mendavor::json {

using namespace api::account_rules;  // NOLINT(google-build-using-namespace): field tables only

MENDAVOR_JSON_RECORD(RuleListQuery);
MENDAVOR_JSON_RECORD(RuleChangeQuery);
MENDAVOR_JSON_RECORD(RulesExportQuery);
MENDAVOR_JSON_RECORD(PromoteBody);
MENDAVOR_JSON_RECORD(CopyBody);
MENDAVOR_JSON_RECORD(ImportData);
MENDAVOR_JSON_RECORD(ImportBody);

namespace {

constexpr Presence kOptional = Presence::Optional;

}  // namespace

constexpr FieldDef<RuleListQuery> kRuleListQueryFields[] = {
    field<&RuleListQuery::company_id>("company_id", kOptional),
    field<&RuleListQuery::scope>("scope", kOptional),
};
MENDAVOR_JSON_FIELDS(RuleListQuery, kRuleListQueryFields)

constexpr FieldDef<RuleChangeQuery> kRuleChangeQueryFields[] = {
    field<&RuleChangeQuery::company_id>("company_id", kOptional),
    field<&RuleChangeQuery::allow_global>("allow_global", kOptional),
};
MENDAVOR_JSON_FIELDS(RuleChangeQuery, kRuleChangeQueryFields)

constexpr FieldDef<RulesExportQuery> kRulesExportQueryFields[] = {
    field<&RulesExportQuery::company_id>("company_id", kOptional),
    field<&RulesExportQuery::include_global>("include_global", kOptional),
    field<&RulesExportQuery::kind>("kind", kOptional),
};
MENDAVOR_JSON_FIELDS(RulesExportQuery, kRulesExportQueryFields)

constexpr FieldDef<PromoteBody> kPromoteBodyFields[] = {
    field<&PromoteBody::kind>("kind"),
    field<&PromoteBody::rule_ids>("rule_ids"),
};
MENDAVOR_JSON_FIELDS(PromoteBody, kPromoteBodyFields)

constexpr FieldDef<CopyBody> kCopyBodyFields[] = {
    field<&CopyBody::source_company_id>("source_company_id"),
    field<&CopyBody::target_company_id>("target_company_id"),
    field<&CopyBody::rule_ids>("rule_ids", Presence::Defaulted),
    defaulting_to(field<&CopyBody::kinds>("kinds", Presence::Defaulted),
                  [](CopyBody& b) { b.kinds = coa::default_copy_kinds(); }),
};
MENDAVOR_JSON_FIELDS(CopyBody, kCopyBodyFields)

constexpr FieldDef<ImportData> kImportDataFields[] = {
    field<&ImportData::suggestions>("suggestions", Presence::Defaulted),
    field<&ImportData::exclusions>("exclusions", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(ImportData, kImportDataFields)

constexpr FieldDef<ImportBody> kImportBodyFields[] = {
    field<&ImportBody::company_id>("company_id", Presence::OptionalDefaulted),
    defaulting_to(field<&ImportBody::mode>("mode", Presence::Defaulted), [](ImportBody& b) { b.mode = "merge"; }),
    field<&ImportBody::data>("data"),
};
MENDAVOR_JSON_FIELDS(ImportBody, kImportBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

using namespace account_rules;  // NOLINT(google-build-using-namespace): this module's own records

Reply list_suggestion_rules(RequestContext& ctx);
Reply create_suggestion_rule(RequestContext& ctx);
Reply update_suggestion_rule(RequestContext& ctx);
Reply delete_suggestion_rule(RequestContext& ctx);
Reply list_exclusion_rules(RequestContext& ctx);
Reply create_exclusion_rule(RequestContext& ctx);
Reply update_exclusion_rule(RequestContext& ctx);
Reply delete_exclusion_rule(RequestContext& ctx);
Reply promote_rules_to_global(RequestContext& ctx);
Reply copy_rules_from_company(RequestContext& ctx);
Reply export_rules(RequestContext& ctx);
Reply import_rules(RequestContext& ctx);
Reply restore_default_rules(RequestContext& ctx);

// The key an installation administrator holds; global rules are system-wide settings.
constexpr std::string_view kGlobalRulesKey = "admin.settings";
constexpr Permission kCompanyRules = key_in_company("ledger.manage");
constexpr Permission kGlobalRules = key_in_default(kGlobalRulesKey);

const Route kRoutes[] = {
    {"GET", "/suggestions", list_suggestion_rules},
    {"POST", "/suggestions", create_suggestion_rule, kCompanyRules},
    {"PUT", "/suggestions/{id}", update_suggestion_rule, kCompanyRules},
    {"DELETE", "/suggestions/{id}", delete_suggestion_rule, kCompanyRules},
    {"GET", "/exclusions", list_exclusion_rules},
    {"POST", "/exclusions", create_exclusion_rule, kCompanyRules},
    {"PUT", "/exclusions/{id}", update_exclusion_rule, kCompanyRules},
    {"DELETE", "/exclusions/{id}", delete_exclusion_rule, kCompanyRules},
    {"POST", "/promote-to-global", promote_rules_to_global, kGlobalRules},
    {"POST", "/copy-from-company", copy_rules_from_company, kCompanyRules},
    {"GET", "/export", export_rules},
    {"POST", "/import", import_rules, kCompanyRules},
    {"POST", "/restore-defaults", restore_default_rules, kGlobalRules},
};

Result<void> require_global_rules_admin(RequestContext& ctx) {
  auto user = ctx.require_global_permission(kGlobalRulesKey);
  if (!user) return std::unexpected(std::move(user).error());
  return {};
}

// The checks every create and change of a rule passes, in order: the scope rule, then, for a
// company rule, access to the body's company (whose checked id is what gets stored), or, for a
// global rule, an administrator.
template <class Rule>
Result<void> check_written_rule(RequestContext& ctx, Rule& rule) {
  TRY(coa::validate_rule_scope(rule.scope, rule.company_id));
  if (rule.scope == coa::kScopeCompany) {
    rule.company_id = TRY(ctx.require_company_access(rule.company_id));
  } else {
    TRY(require_global_rules_admin(ctx));
  }
  return {};
}

// The guard of change and delete: the query's company, and whether global rules may be touched
// (only by an administrator).
Result<coa::RuleGuard> rule_guard(RequestContext& ctx, std::int64_t id, const RuleChangeQuery& query) {
  coa::RuleGuard guard{id, TRY(ctx.require_company_access(query.company_id)), query.allow_global.value_or(false)};
  if (guard.allow_global) TRY(require_global_rules_admin(ctx));
  return guard;
}

// ---------------------------------------------------------------- one rule

// The rules a list shows: "company", "global" or "all" (absent).
Result<std::string> rule_scope(const RuleListQuery& query) {
  return checked_query_choice(query.scope, "scope", {"company", "global", "all"}, "all");
}

Reply list_suggestion_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<RuleListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return items_response(TRY(coa::list_suggestion_rules(ctx.pool(), TRY(rule_scope(query)), company)));
}

Reply list_exclusion_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<RuleListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return items_response(TRY(coa::list_exclusion_rules(ctx.pool(), TRY(rule_scope(query)), company)));
}

Reply create_suggestion_rule(RequestContext& ctx) {
  auto rule = TRY(ctx.body<coa::SuggestionRule>());
  TRY(check_written_rule(ctx, rule));
  return object_response({{"id", TRY(coa::create_suggestion_rule(ctx.pool(), rule))}}, 201);
}

Reply create_exclusion_rule(RequestContext& ctx) {
  auto rule = TRY(ctx.body<coa::ExclusionRule>());
  TRY(check_written_rule(ctx, rule));
  return object_response({{"id", TRY(coa::create_exclusion_rule(ctx.pool(), rule))}}, 201);
}

Reply update_suggestion_rule(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<RuleChangeQuery>());
  auto rule = TRY(ctx.body<coa::SuggestionRule>());
  TRY(check_written_rule(ctx, rule));
  TRY(coa::update_suggestion_rule(ctx.pool(), TRY(rule_guard(ctx, id, query)), rule));
  return object_response({{"updated", true}});
}

Reply update_exclusion_rule(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<RuleChangeQuery>());
  auto rule = TRY(ctx.body<coa::ExclusionRule>());
  TRY(check_written_rule(ctx, rule));
  TRY(coa::update_exclusion_rule(ctx.pool(), TRY(rule_guard(ctx, id, query)), rule));
  return object_response({{"updated", true}});
}

Reply delete_suggestion_rule(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<RuleChangeQuery>());
  TRY(coa::delete_rule(ctx.pool(), coa::RuleKind::Suggestion, TRY(rule_guard(ctx, id, query))));
  return object_response({{"deleted", true}});
}

Reply delete_exclusion_rule(RequestContext& ctx) {
  auto id = TRY(ctx.param<std::int64_t>("id"));
  auto query = TRY(ctx.query<RuleChangeQuery>());
  TRY(coa::delete_rule(ctx.pool(), coa::RuleKind::Exclusion, TRY(rule_guard(ctx, id, query))));
  return object_response({{"deleted", true}});
}

// ---------------------------------------------------------------- exchange

// GET /export: the rule export document. Limited per client (scope "rules_export"); the attempt
// counts even when the export then fails.
Reply export_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<RulesExportQuery>());
  const std::string kind = TRY(checked_query_choice(query.kind, "kind", {"both", "suggestion", "exclusion"}, "both"));
  TRY(ctx.limit_operation(scopes::kRulesExport));
  auto company = TRY(ctx.require_company_access(query.company_id));
  bool include_global = query.include_global.value_or(false);
  auto rules = TRY(coa::export_rules(ctx.pool(), company, include_global, kind));

  json::Writer w;
  w.begin_object();
  w.key("version");
  w.integer(1);
  w.key("exported_at");
  w.string(clock::to_rfc3339(clock::now()));
  w.key("exported_from_company");
  w.string(company);
  w.key("include_global");
  w.boolean(include_global);
  w.key("suggestions");
  json::Codec<std::vector<coa::SuggestionRule>>::write(w, rules.suggestions);
  w.key("exclusions");
  json::Codec<std::vector<coa::ExclusionRule>>::write(w, rules.exclusions);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// POST /import: the rules of an export document, merged into the database or replacing a
// company's own rules, in one transaction.
Reply import_rules(RequestContext& ctx) {
  auto body = TRY(ctx.body<ImportBody>());
  const ImportData& data = body.data;
  std::optional<std::string> company;
  if (body.company_id) {
    company = TRY(ctx.require_company_access(body.company_id));
  } else {
    // Every company the entries name, each checked once, in document order.
    std::set<std::string> checked;
    auto check = [&](const auto& rule) -> Result<void> {
      if (rule.scope != coa::kScopeCompany || !rule.company_id || !checked.insert(*rule.company_id).second) return {};
      TRY(ctx.require_company_access(rule.company_id));
      return {};
    };
    for (const auto& rule : data.suggestions) TRY(check(rule));
    for (const auto& rule : data.exclusions) TRY(check(rule));
  }
  auto is_global = [](const auto& rule) { return rule.scope == coa::kScopeGlobal; };
  if (std::ranges::any_of(data.suggestions, is_global) || std::ranges::any_of(data.exclusions, is_global)) {
    TRY(require_global_rules_admin(ctx));
  }
  auto counts = TRY(
      coa::import_rules(ctx.pool(), company, body.mode == "replace", coa::RuleSet{data.suggestions, data.exclusions}));
  return object_response(
      {{"imported_suggestions", counts.suggestions}, {"imported_exclusions", counts.exclusions}, {"mode", body.mode}});
}

// POST /restore-defaults: puts back the missing rules of the built-in default set as global rules.
Reply restore_default_rules(RequestContext& ctx) {
  [[maybe_unused]] auto query = TRY(ctx.query<mendavor::CompanyQuery>());  // its company is the gate's
  TRY(require_global_rules_admin(ctx));
  auto counts = TRY(coa::restore_default_rules(ctx.pool()));
  return object_response({{"restored_suggestions", counts.suggestions}, {"restored_exclusions", counts.exclusions}});
}

// POST /copy-from-company: the source company's own rules copied to the target, once per kind
// named. An unknown kind stops the request; copies made for earlier kinds stay.
Reply copy_rules_from_company(RequestContext& ctx) {
  auto body = TRY(ctx.body<CopyBody>());
  auto source = TRY(ctx.require_company_access(body.source_company_id));
  auto target = TRY(ctx.require_company_access(body.target_company_id));
  auto copied = TRY(coa::copy_company_rule_kinds(ctx.pool(), body.kinds, source, target, body.rule_ids));
  return object_response({{"copied_suggestions", copied.suggestions}, {"copied_exclusions", copied.exclusions}});
}

// POST /promote-to-global: the listed rules of one kind become global rules. Their companies are
// checked first, so nobody makes another company's rules global; an id that names no rule is 404
// and nothing is promoted.
Reply promote_rules_to_global(RequestContext& ctx) {
  auto body = TRY(ctx.body<PromoteBody>());
  if (body.rule_ids.empty()) return object_response({{"promoted", 0}});
  auto kind = coa::parse_rule_kind(body.kind);
  if (!kind) return std::unexpected(DomainError::validation(fmt::format("onbekende rule-kind '{}'", body.kind)));
  TRY(require_global_rules_admin(ctx));
  TRY(coa::require_rules(ctx.pool(), *kind, body.rule_ids));
  for (const std::string& owner : TRY(coa::rule_owners(ctx.pool(), *kind, body.rule_ids))) {
    TRY(ctx.require_company_access(owner));
  }
  return object_response({{"promoted", TRY(coa::promote_rules(ctx.pool(), *kind, body.rule_ids))}});
}

}  // namespace

void mount_account_rules(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
