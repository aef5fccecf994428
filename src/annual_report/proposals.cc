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

// The one engine behind the suggestions and the automatic assignment. An account may only go to
// a section of its own kind: its type keeps it on the balance sheet or in the profit and loss,
// and the place the chart gives it by number and category (chart_place) decides the side and the
// section wherever the account says nothing of its own (RGS code, a category naming a section, a
// company rule). The sources, first that names a fitting section:
//   1. RGS code ("high"), 2. a category that names a section ("medium"), 3. the best suggestion
//   rule ("medium" for a company rule; "low" for a global one, which must agree with the chart's
//   place), 4. the chart's place ("medium" by category, "low" by number range), 5. for an
//   account the chart does not place, the description keywords ("low").
// A calculated row is never proposed: it shows no accounts.
class SectionChooser {
 public:
  SectionChooser(const std::vector<LabeledSection>& sections, std::span<const coa::SuggestionRule> rules)
      : sections_(sections), rules_(rules) {
    for (std::size_t i = 0; i < sections.size(); ++i) index_.add(sections[i].label, i);
  }

  std::optional<SuggestedSection> propose(const ProposalAccount& account) const {
    const Kind kind = kind_of(account);
    if (auto by_code = from_rgs_code(account, kind)) return by_code;
    if (!kind.category.empty()) {
      if (const auto* section = first_with(kind.category, [&](const auto& s) { return kind.fits(s); }))
        return SuggestedSection{section, "medium", fmt::format("Categorie '{}'", kind.category)};
    }
    if (auto by_rule = from_rule(account, kind)) return by_rule;
    if (kind.placed) {
      const bool by_category = kind.place->basis == ChartPlace::Basis::Category;
      return SuggestedSection{kind.placed, by_category ? "medium" : "low",
                              fmt::format("{} '{}' \u2192 {}", by_category ? "Categorie" : "Nummerreeks",
                                          kind.place->matched, kind.placed->label)};
    }
    if (!kind.place && !account.description.empty()) {
      if (auto match = match_description_keyword(lower_case_unicode(account.description))) {
        if (const auto* section = first_with(match->section_label, [&](const auto& s) { return kind.agrees(s); }))
          return SuggestedSection{section, "low",
                                  fmt::format("Trefwoord '{}' \u2192 {}", match->keyword, section->label)};
      }
    }
    return std::nullopt;
  }

  // The first section labelled `label` (without regard to case) that is no calculated row and
  // that `fits`; null when none.
  template <class Fits>
  const LabeledSection* first_with(std::string_view label, const Fits& fits) const {
    for (std::size_t at : index_.find_all(label)) {
      const LabeledSection& section = sections_[at];
      if (!section.calculated && fits(section)) return &section;
    }
    return nullptr;
  }

 private:
  // What the engine knows of an account's kind before it asks the sources.
  struct Kind {
    std::optional<AccountType> type;
    std::string_view category;  // trimmed
    std::optional<ChartPlace> place;
    const LabeledSection* placed = nullptr;  // the company's section for the chart's place

    // A section the account's type allows: what the account itself says need fit no more.
    bool fits(const LabeledSection& section) const { return root_fits_type(section.parent, type); }
    // A section a guess (a global rule, a keyword) may propose: the chart's own, when it has one.
    bool agrees(const LabeledSection& section) const {
      if (!place) return fits(section);
      return placed ? section.id == placed->id : section.parent == place->root;
    }
  };

  Kind kind_of(const ProposalAccount& account) const {
    Kind kind{.type = parse_account_type(account.account_type),
              .category = account.category ? trim_white_space(*account.category) : std::string_view()};
    kind.place = chart_place(account.id, kind.type, kind.category);
    if (kind.place) kind.placed = section_of(*kind.place);
    return kind;
  }

  std::optional<SuggestedSection> from_rgs_code(const ProposalAccount& account, const Kind& kind) const {
    if (!account.rgs_code) return std::nullopt;
    const std::string_view code = trim_white_space(*account.rgs_code);
    if (code.empty()) return std::nullopt;
    const auto* prefix = find_rgs_prefix(code);
    const auto* section =
        prefix ? first_with(prefix->section_label, [&](const auto& s) { return kind.fits(s); }) : nullptr;
    if (!section) return std::nullopt;
    return SuggestedSection{section, "high", fmt::format("RGS {} \u2192 {}", code, section->label)};
  }

  // Only the best rule is tried; when it names no fitting section the chart decides.
  std::optional<SuggestedSection> from_rule(const ProposalAccount& account, const Kind& kind) const {
    const auto* rule = find_suggestion_rule(rules_, account.id, account.account_type);
    if (!rule) return std::nullopt;
    const bool company = rule->scope == coa::kScopeCompany;
    const auto* section =
        first_with(rule->section_label, [&](const auto& s) { return company ? kind.fits(s) : kind.agrees(s); });
    if (!section) return std::nullopt;
    return SuggestedSection{section, company ? "medium" : "low",
                            fmt::format("Prefix '{}' \u2192 {} ({})", rule->prefix, section->label, rule->scope)};
  }

  // The section of the first of the place's labels that the company has under the place's root.
  const LabeledSection* section_of(const ChartPlace& place) const {
    for (std::string_view label : place.labels) {
      if (const auto* section = first_with(label, [&](const auto& s) { return s.parent == place.root; }))
        return section;
    }
    return nullptr;
  }

  const std::vector<LabeledSection>& sections_;
  std::span<const coa::SuggestionRule> rules_;
  SectionLabelIndex index_;
};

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

}  // namespace

Result<std::vector<SectionSuggestion>> suggest_sections(storage::Pool& pool, std::string_view company_id) {
  const auto sections = TRY(store::list_section_labels(pool, company_id));
  const auto accounts = TRY(store::list_proposal_accounts(pool, company_id));
  const auto rules = TRY(load_suggestion_rules(pool, company_id));
  const SectionChooser chooser(sections, rules);

  std::vector<SectionSuggestion> suggestions;
  for (const ProposalAccount& account : accounts) {
    auto suggestion = chooser.propose(account);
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
  const SectionChooser chooser(sections, {});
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
    // The keywords name profit-and-loss sections: a balance account is never moved there.
    const auto type = parse_account_type(account.account_type);
    const LabeledSection* suggested = chooser.first_with(
        match->section_label, [&](const LabeledSection& section) { return root_fits_type(section.parent, type); });
    if (!suggested) continue;
    const LabeledSection* current = nullptr;
    if (auto it = placed_in.find(account.id); it != placed_in.end()) current = it->second;
    if (current && current->id == suggested->id) continue;
    auto balance = balances.find(account.id);
    const Decimal net = balance == balances.end() ? Decimal() : balance->second;
    items.push_back({account.id, account.description, account.account_type, net, net.abs(),
                     current ? std::optional(current->id) : std::nullopt,
                     current ? std::optional(current->label) : std::nullopt, *suggested, std::string(match->keyword)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Reclassification& a, const Reclassification& b) { return a.balance_abs > b.balance_abs; });
  list.count = static_cast<std::int64_t>(items.size());
  return list;
}

Result<AssignmentCounts> assign_sections_automatically(storage::Pool& pool, std::string_view company_id) {
  const auto rules = TRY(load_suggestion_rules(pool, company_id));
  AssignmentCounts counts;
  auto plan = [&](const store::AssignmentInput& input) -> Result<std::vector<std::pair<std::string, std::int64_t>>> {
    if (input.sections.empty()) return fail(DomainError::validation("error.annual_report.no_sections"));
    const SectionChooser chooser(input.sections, rules);
    std::vector<std::pair<std::string, std::int64_t>> planned;
    std::int64_t no_match = 0;
    for (const ProposalAccount& account : input.accounts) {
      if (input.placed.contains(account.id)) continue;
      // Exactly what the suggestions propose for it.
      if (auto suggestion = chooser.propose(account)) {
        planned.emplace_back(account.id, suggestion->section->id);
      } else {
        ++no_match;
      }
    }
    counts = {static_cast<std::int64_t>(planned.size()), static_cast<std::int64_t>(input.placed.size()), no_match};
    return planned;
  };
  TRY(store::assign_sections(pool, company_id, plan));
  return counts;
}

}  // namespace mendavor::annual_report
