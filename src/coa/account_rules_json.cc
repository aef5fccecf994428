// The field tables of the rule records.
#include "coa/account_rules_json.h"

#include <type_traits>

#include "json/record.h"

namespace mendavor::json {
constexpr FieldDef<coa::SuggestionRule> kSuggestionRuleFields[] = {
    field<&coa::SuggestionRule::id>("id", Presence::OptionalDefaulted),
    field<&coa::SuggestionRule::scope>("scope"),
    field<&coa::SuggestionRule::company_id>("company_id", Presence::OptionalDefaulted, Omit::WhenEmpty),
    field<&coa::SuggestionRule::prefix>("prefix"),
    defaulting_to(field<&coa::SuggestionRule::account_type>("account_type", Presence::Defaulted),
                  [](coa::SuggestionRule& r) { r.account_type = "any"; }),
    field<&coa::SuggestionRule::section_label>("section_label"),
    field<&coa::SuggestionRule::priority>("priority", Presence::Defaulted),
    field<&coa::SuggestionRule::notes>("notes", Presence::OptionalDefaulted, Omit::WhenEmpty),
};
MENDAVOR_JSON_NAMED_FIELDS(coa::SuggestionRule, "SuggestionRuleDto", kSuggestionRuleFields)

constexpr FieldDef<coa::ExclusionRule> kExclusionRuleFields[] = {
    field<&coa::ExclusionRule::id>("id", Presence::OptionalDefaulted),
    field<&coa::ExclusionRule::scope>("scope"),
    field<&coa::ExclusionRule::company_id>("company_id", Presence::OptionalDefaulted, Omit::WhenEmpty),
    field<&coa::ExclusionRule::match_type>("match_type"),
    field<&coa::ExclusionRule::pattern>("pattern"),
    defaulting_to(field<&coa::ExclusionRule::target_scope>("target_scope", Presence::Defaulted),
                  [](coa::ExclusionRule& r) { r.target_scope = coa::default_target_scope(); }),
    field<&coa::ExclusionRule::notes>("notes", Presence::OptionalDefaulted, Omit::WhenEmpty),
};
MENDAVOR_JSON_NAMED_FIELDS(coa::ExclusionRule, "ExclusionRuleDto", kExclusionRuleFields)

}  // namespace mendavor::json
