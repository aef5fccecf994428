// The section proposals: suggestions per account, keyword reclassifications, the automatic
// assignment.
#include "annual_report/proposals.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "annual_report/account_balances.h"
#include "annual_report/mapping_rules.h"
#include "annual_report/section_proposals.h"
#include "core/clock.h"
#include "core/text_case.h"
#include "core/validation.h"

namespace mendavor::annual_report {
namespace {

using store::LabeledSection;
using store::ProposalAccount;

struct SuggestedSection {
  const LabeledSection* section = nullptr;
  std::string_view confidence;
  std::string reason;
};

// The first source that names a section of the company, or none.
std::optional<SuggestedSection> propose(const ProposalAccount& account, std::span<const coa::SuggestionRule> rules,
                                        const std::vector<LabeledSection>& sections, const SectionLabelIndex& index) {
  auto section_for = [&](std::string_view label) -> const LabeledSection* {
    auto at = index.find(label);
    return at ? &sections[*at] : nullptr;
  };
  if (account.rgs_code) {
    const std::string_view code = trim_white_space(*account.rgs_code);
    if (!code.empty()) {
      if (const auto* prefix = find_rgs_prefix(code)) {
        if (const auto* section = section_for(prefix->section_label)) {
          return SuggestedSection{section, "high", fmt::format("RGS {} \u2192 {}", code, section->label)};
        }
      }
    }
  }
  if (account.category) {
    const std::string_view category = trim_white_space(*account.category);
    if (!category.empty()) {
      if (const auto* section = section_for(category)) {
        return SuggestedSection{section, "medium", fmt::format("Categorie '{}'", category)};
      }
    }
  }
  // Only the best rule is tried: when its label names no section, the account gets no proposal.
  if (const auto* rule = find_suggestion_rule(rules, account.id, account.account_type)) {
    if (const auto* section = section_for(rule->section_label)) {
      return SuggestedSection{section, rule->scope == coa::kScopeCompany ? "medium" : "low",
                              fmt::format("Prefix '{}' \u2192 {} ({})", rule->prefix, section->label, rule->scope)};
    }
  }
  return std::nullopt;
}

// The section each placed account is in, for placements in the company's own sections.
Result<std::unordered_map<std::string, const LabeledSection*>> placements_by_account(
    storage::Pool& pool, std::string_view company_id, const std::vector<LabeledSection>& sections) {
  std::unordered_map<std::int64_t, const LabeledSection*> by_id;
  for (const LabeledSection& section : sections) by_id.emplace(section.id, &section);
  std::unordered_map<std::string, const LabeledSection*> placed_in;
  for (const auto& [account_id, section_id] : TRY(store::list_placements(pool, company_id))) {
    if (auto it = by_id.find(section_id); it != by_id.end()) placed_in[account_id] = it->second;
  }
  return placed_in;
}

// The label the first rule that gives one proposes: RGS code, description keywords, number class.
std::optional<std::string_view> assignment_label(const ProposalAccount& account) {
  if (account.rgs_code) {
    if (const auto* prefix = find_rgs_prefix(*account.rgs_code)) return prefix->section_label;
  }
  if (!account.description.empty()) {
    if (auto match = match_description_keyword(lower_case_unicode(account.description))) return match->section_label;
  }
  return account_class_label(account.id);
}

}  // namespace

Result<std::vector<SectionSuggestion>> suggest_sections(storage::Pool& pool, std::string_view company_id) {
  const auto sections = TRY(store::list_section_labels(pool, company_id));
  const auto accounts = TRY(store::list_proposal_accounts(pool, company_id));
  const auto rules = TRY(load_suggestion_rules(pool, company_id));
  SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepFirst);
  for (std::size_t i = 0; i < sections.size(); ++i) index.add(sections[i].label, i);

  std::vector<SectionSuggestion> suggestions;
  for (const ProposalAccount& account : accounts) {
    auto suggestion = propose(account, rules, sections, index);
    if (!suggestion) continue;
    suggestions.push_back(
        {account.id, *suggestion->section, std::string(suggestion->confidence), std::move(suggestion->reason)});
  }
  return suggestions;
}

Result<Reclassifications> propose_reclassifications(storage::Pool& pool, std::string_view company_id,
                                                    std::optional<std::int32_t> year) {
  const std::int32_t fiscal_year = year.value_or(static_cast<int>(clock::today_utc().year()));
  const auto sections = TRY(store::list_section_labels(pool, company_id));
  SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepFirst);
  for (std::size_t i = 0; i < sections.size(); ++i) index.add(sections[i].label, i);
  const auto placed_in = TRY(placements_by_account(pool, company_id, sections));
  const auto accounts = TRY(store::list_proposal_accounts(pool, company_id));
  std::vector<std::string> ids;
  ids.reserve(accounts.size());
  for (const ProposalAccount& account : accounts) ids.push_back(account.id);
  const BalanceMap balances = TRY(sum_account_balances(pool, company_id, fiscal_year, ids));

  Reclassifications list{.fiscal_year = fiscal_year, .count = 0, .items = {}};
  auto& items = list.items;
  for (const ProposalAccount& account : accounts) {
    auto match = match_description_keyword(lower_case_unicode(account.description));
    if (!match) continue;
    auto at = index.find(match->section_label);
    if (!at) continue;
    const LabeledSection* current = nullptr;
    if (auto it = placed_in.find(account.id); it != placed_in.end()) current = it->second;
    if (current && current->id == sections[*at].id) continue;
    auto balance = balances.find(account.id);
    const Decimal net = balance == balances.end() ? Decimal() : balance->second;
    items.push_back({account.id, account.description, account.account_type, net, net.abs(),
                     current ? std::optional(current->id) : std::nullopt,
                     current ? std::optional(current->label) : std::nullopt, sections[*at],
                     std::string(match->keyword)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Reclassification& a, const Reclassification& b) { return a.balance_abs > b.balance_abs; });
  list.count = static_cast<std::int64_t>(items.size());
  return list;
}

Result<AssignmentCounts> assign_sections_automatically(storage::Pool& pool, std::string_view company_id) {
  AssignmentCounts counts;
  auto plan = [&](const store::AssignmentInput& input) -> Result<std::vector<std::pair<std::string, std::int64_t>>> {
    if (input.sections.empty()) return fail(DomainError::validation("error.annual_report.no_sections"));
    SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepLast);
    for (std::size_t i = 0; i < input.sections.size(); ++i) index.add(input.sections[i].label, i);
    std::vector<std::pair<std::string, std::int64_t>> planned;
    std::int64_t no_match = 0;
    for (const ProposalAccount& account : input.accounts) {
      if (input.placed.contains(account.id)) continue;
      // The first rule that gives a label decides, whether or not the company has its section.
      const auto label = assignment_label(account);
      auto at = label ? index.find(*label) : std::nullopt;
      if (!at) {
        ++no_match;
        continue;
      }
      planned.emplace_back(account.id, input.sections[*at].id);
    }
    counts = {static_cast<std::int64_t>(planned.size()), static_cast<std::int64_t>(input.placed.size()), no_match};
    return planned;
  };
  TRY(store::assign_sections(pool, company_id, plan));
  return counts;
}

}  // namespace mendavor::annual_report
