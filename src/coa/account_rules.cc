// The scope rule, rule matching and the built-in default rule set.
#include "coa/account_rules.h"

#include <tuple>

#include "core/text_case.h"

namespace mendavor::coa {

// The global case returns before company_id is looked at. For a company rule an empty id is
// treated like a missing one.
Result<void> validate_rule_scope(std::string_view scope, const std::optional<std::string>& company_id) {
  if (scope == kScopeGlobal) return {};
  if (scope == kScopeCompany) {
    if (company_id && !company_id->empty()) return {};
    return fail(DomainError::validation("scope='company' vereist company_id"));
  }
  return fail(DomainError::validation("scope moet 'global' of 'company' zijn"));
}

// Unknown words, including other spellings such as "Suggestion", give nullopt, so the caller
// decides how to report them.
std::optional<RuleKind> parse_rule_kind(std::string_view text) {
  if (text == "suggestion") return RuleKind::Suggestion;
  if (text == "exclusion") return RuleKind::Exclusion;
  return std::nullopt;
}

// Both words must stay ones that parse_rule_kind accepts.
std::vector<std::string> default_copy_kinds() {
  return {"suggestion", "exclusion"};
}

// Repeats the member default of ExclusionRule::target_scope; the two have to change together.
std::string default_target_scope() {
  return "pl_all";
}

// One pass that remembers the best rule so far. The result is a pointer to an element, so the
// caller must keep the rules alive and unmoved while using it.
const SuggestionRule* best_suggestion(std::span<const SuggestionRule> rules, const LedgerAccount& account) {
  const SuggestionRule* best = nullptr;
  // Tuples compare from left to right, and true ranks above false. A global rule "8000" with
  // priority 1 gives (4, false, 1) and beats a company rule "80" with priority 10, which gives (2,
  // true, 10).
  auto rank = [](const SuggestionRule& r) { return std::tuple(r.prefix.size(), r.scope == kScopeCompany, r.priority); };
  for (const SuggestionRule& rule : rules) {
    // An empty prefix leads every id, but with length 0 it loses to any longer prefix that fits.
    if (!account.id.starts_with(rule.prefix)) continue;
    if (rule.account_type != "any" && rule.account_type != to_string(account.account_type)) continue;
    // Strictly greater keeps the earlier rule on a full tie; with >= the last one would win.
    if (best == nullptr || rank(rule) > rank(*best)) best = &rule;
  }
  return best;
}

// The first match decides, so the order of the rules affects the work done but not the answer.
bool is_excluded(std::span<const ExclusionRule> rules, const LedgerAccount& account, ReportBlock block) {
  std::optional<std::string> description;  // lower-cased once, when a keyword rule needs it
  for (const ExclusionRule& rule : rules) {
    // "all" applies to either block, the other two words only to their own; a rule with any other
    // word is skipped.
    bool applies = rule.target_scope == "all" || (rule.target_scope == "pl_all" && block == ReportBlock::ProfitLoss) ||
                   (rule.target_scope == "balance_all" && block == ReportBlock::Balance);
    if (!applies) continue;
    if (rule.match_type == "prefix") {
      if (account.id.starts_with(rule.pattern)) return true;
    } else if (rule.match_type == "keyword") {
      // Deferred because many calls need no description: when only prefix rules apply, nothing is
      // lower-cased at all.
      if (!description) description = lower_case_unicode(account.description);
      // A plain substring search, so a keyword also matches inside a longer word, and an empty
      // pattern matches every description. "Resultaat huidig boekjaar" is caught by "resultaat
      // huidig".
      if (description->find(lower_case_unicode(rule.pattern)) != std::string::npos) return true;
    }
  }
  return false;
}

// The prefixes are distinct and all two digits long, so at most one default fits an account: 1000
// falls under "10", while 0100 finds none. Priorities thus matter only against other rules of the
// same prefix length and scope. The account types must match the words to_string gives. The size
// is also stated in the header; with fewer entries than that the rest would be empty rules, whose
// prefix leads every id.
const std::array<DefaultSuggestionRule, 35> DEFAULT_SUGGESTION_RULES = {{
    {"00", "Balance", "Materiele vaste activa", 100, "Vaste activa"},
    {"06", "Balance", "Eigen vermogen", 100, "Kapitaalrekeningen"},
    {"07", "Balance", "Voorzieningen", 100, "Voorzieningen"},
    {"08", "Balance", "Langlopende schulden", 100, "Langlopende schulden"},
    {"10", "Balance", "Liquide middelen", 100, "Kas"},
    {"11", "Balance", "Liquide middelen", 100, "Bank"},
    {"12", "Balance", "Overlopende activa", 100, "Overlopende activa"},
    {"13", "Balance", "Handelsdebiteuren", 100, "Debiteuren"},
    {"14", "Balance", "Voorraden", 100, "Voorraden"},
    {"15", "Balance", "Te vorderen Omzetbelasting", 100, "OB-rekeningen"},
    {"16", "Balance", "Handelscrediteuren", 100, "Crediteuren"},
    {"17", "Balance", "Overige schulden en overlopende passiva", 100, "Kortlopende schulden"},
    {"18", "Balance", "Overige schulden en overlopende passiva", 100, "Overige"},
    {"19", "Balance", "Overige schulden en overlopende passiva", 100, "Overige"},
    {"30", "Balance", "Voorraden", 100, "Voorraad goederen"},
    {"40", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop"},
    {"41", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop diensten"},
    {"42", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop materialen"},
    {"50", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop"},
    {"51", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop"},
    {"52", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoop"},
    {"70", "ProfitLoss", "Kostprijs van de omzet", 100, "Inkoopwaarde"},
    {"43", "ProfitLoss", "Huisvestingskosten", 100, "Huur, energie"},
    {"44", "ProfitLoss", "Administratie- en advieskosten", 100, "Accountant"},
    {"45", "ProfitLoss", "Kantoorkosten", 100, "Kantoor"},
    {"46", "ProfitLoss", "Vervoerskosten", 100, "Auto"},
    {"47", "ProfitLoss", "Verkoopkosten", 100, "Marketing"},
    {"48", "ProfitLoss", "Algemene kosten", 100, "Algemeen"},
    {"49", "ProfitLoss", "Afschrijvingen", 100, "Afschrijvingen"},
    {"80", "ProfitLoss", "Netto-omzet", 100, "Omzet"},
    {"90", "ProfitLoss", "Financiele baten", 100, "Rentebaten"},
    {"92", "ProfitLoss", "Financiele baten", 100, "Overige baten"},
    {"94", "ProfitLoss", "Financiele lasten", 100, "Rentelasten"},
    {"95", "ProfitLoss", "Financiele lasten", 100, "Overige lasten"},
    {"99", "ProfitLoss", "Algemene kosten", 50, "Fallback"},
}};

// Account 9990 is left out of both blocks by "999", although the suggestion prefix "99" fits it.
// The keyword rules touch only profit-and-loss, so a balance account with the same description
// stays in its block. Keywords are in lower case here, but is_excluded lower-cases them anyway.
const std::array<DefaultExclusionRule, 8> DEFAULT_EXCLUSION_RULES = {{
    {"prefix", "999", "all", "Technische/afsluitrekeningen"},
    {"keyword", "resultaat huidig", "pl_all", "Resultaat huidig boekjaar"},
    {"keyword", "resultaat vorige", "pl_all", "Resultaat vorige boekjaren"},
    {"keyword", "winst huidig", "pl_all", "Winst huidig boekjaar"},
    {"keyword", "winst vorige", "pl_all", "Winst vorige boekjaren"},
    {"keyword", "verlies huidig", "pl_all", "Verlies huidig boekjaar"},
    {"keyword", "verlies vorige", "pl_all", "Verlies vorige boekjaren"},
    {"keyword", "uitzoeken", "pl_all", "Uitzoeken (suspense)"},
}};

}  // namespace mendavor::coa
