// GET /suggest-mappings: for every ledger account of the company, the section of its own tree that
// the account's RGS code proposes ("high"), else its category ("medium"), else the best suggestion
// rule ("medium" for a company rule, "low" for a global one). Writes nothing.
#include <fmt/format.h>

#include "annual_report/mapping_rules.h"
#include "annual_report/proposal_store.h"
#include "annual_report/section_proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "core/validation.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
using mendavor::annual_report::find_suggestion_rule;
using mendavor::annual_report::load_suggestion_rules;
namespace {

using mendavor::annual_report::SectionLabelIndex;
using store::LabeledSection;
using store::ProposalAccount;

struct MappingSuggestion {
  const LabeledSection* section = nullptr;
  std::string_view confidence;
  std::string reason;
};

// The first source that names a section of the company, or none.
std::optional<MappingSuggestion> propose(const ProposalAccount& account, std::span<const coa::SuggestionRule> rules,
                                         const std::vector<LabeledSection>& sections, const SectionLabelIndex& index) {
  auto section_for = [&](std::string_view label) -> const LabeledSection* {
    auto at = index.find(label);
    return at ? &sections[*at] : nullptr;
  };
  if (account.rgs_code) {
    const std::string_view code = trim_white_space(*account.rgs_code);
    if (!code.empty()) {
      if (const auto* prefix = mendavor::annual_report::find_rgs_prefix(code)) {
        if (const auto* section = section_for(prefix->section_label)) {
          return MappingSuggestion{section, "high", fmt::format("RGS {} \u2192 {}", code, section->label)};
        }
      }
    }
  }
  if (account.category) {
    const std::string_view category = trim_white_space(*account.category);
    if (!category.empty()) {
      if (const auto* section = section_for(category)) {
        return MappingSuggestion{section, "medium", fmt::format("Categorie '{}'", category)};
      }
    }
  }
  // Only the best rule is tried: when its label names no section, the account gets no proposal.
  if (const auto* rule = find_suggestion_rule(rules, account.id, account.account_type)) {
    if (const auto* section = section_for(rule->section_label)) {
      return MappingSuggestion{section, rule->scope == coa::kScopeCompany ? "medium" : "low",
                               fmt::format("Prefix '{}' \u2192 {} ({})", rule->prefix, section->label, rule->scope)};
    }
  }
  return std::nullopt;
}

}  // namespace

Reply suggest_mappings(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto sections = TRY(store::list_section_labels(ctx.pool(), company));
  const auto accounts = TRY(store::list_proposal_accounts(ctx.pool(), company));
  const auto rules = TRY(load_suggestion_rules(ctx.pool(), company));
  SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepFirst);
  for (std::size_t i = 0; i < sections.size(); ++i) index.add(sections[i].label, i);

  json::Writer w;
  w.begin_object();
  for (const ProposalAccount& account : accounts) {
    auto suggestion = propose(account, rules, sections, index);
    if (!suggestion) continue;
    w.key(account.id);
    w.begin_object();
    w.key("section_id");
    w.integer(suggestion->section->id);
    w.string_member("section_label", suggestion->section->label);
    w.string_member("confidence", suggestion->confidence);
    w.string_member("reason", suggestion->reason);
    w.end_object();
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
