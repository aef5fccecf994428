// The field tables of the rule records.
#include "coa/account_rules_json.h"

#include <type_traits>

#include "json/record.h"

namespace mendavor::json {
const RecordDesc<coa::SuggestionRule>& Codec<coa::SuggestionRule>::desc() {
  using coa::SuggestionRule;
  static constexpr FieldDef<SuggestionRule> kFields[] = {
      field<&SuggestionRule::id>("id", Presence::OptionalDefaulted),
      field<&SuggestionRule::scope>("scope"),
      field<&SuggestionRule::company_id>("company_id", Presence::OptionalDefaulted, Omit::WhenEmpty),
      field<&SuggestionRule::prefix>("prefix"),
      defaulting_to(field<&SuggestionRule::account_type>("account_type", Presence::Defaulted),
                    [](SuggestionRule& r) { r.account_type = "any"; }),
      field<&SuggestionRule::section_label>("section_label"),
      field<&SuggestionRule::priority>("priority", Presence::Defaulted),
      field<&SuggestionRule::notes>("notes", Presence::OptionalDefaulted, Omit::WhenEmpty),
  };
  static constexpr RecordDesc<SuggestionRule> kDesc{"SuggestionRuleDto", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::SuggestionRule)

const RecordDesc<coa::ExclusionRule>& Codec<coa::ExclusionRule>::desc() {
  using coa::ExclusionRule;
  static constexpr FieldDef<ExclusionRule> kFields[] = {
      field<&ExclusionRule::id>("id", Presence::OptionalDefaulted),
      field<&ExclusionRule::scope>("scope"),
      field<&ExclusionRule::company_id>("company_id", Presence::OptionalDefaulted, Omit::WhenEmpty),
      field<&ExclusionRule::match_type>("match_type"),
      field<&ExclusionRule::pattern>("pattern"),
      defaulting_to(field<&ExclusionRule::target_scope>("target_scope", Presence::Defaulted),
                    [](ExclusionRule& r) { r.target_scope = coa::default_target_scope(); }),
      field<&ExclusionRule::notes>("notes", Presence::OptionalDefaulted, Omit::WhenEmpty),
  };
  static constexpr RecordDesc<ExclusionRule> kDesc{"ExclusionRuleDto", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::ExclusionRule)

}  // namespace mendavor::json
