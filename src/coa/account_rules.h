// Account suggestion and exclusion rules: the records, the scope rule, the kind words and how the
// readers of the rules (the annual report) match them against ledger accounts.
//
// A suggestion rule proposes an annual-report section (`section_label`) for the accounts whose
// number starts with `prefix` (and, unless `account_type` is "any", are of that type). An exclusion
// rule names accounts, by number prefix or by a keyword of the description, that the report leaves
// out of its profit-and-loss blocks ("pl_all"), its balance blocks ("balance_all") or both ("all").
// A rule is global (scope "global", shared by all companies) or belongs to one company (scope
// "company" and its company id); a company sees the global rules together with its own.
//
// Pure functions; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::coa {

struct SuggestionRule {
  std::optional<std::int64_t> id;  // none for rules that are not stored rows (export, import)
  std::string scope;
  std::optional<std::string> company_id;
  std::string prefix;
  std::string account_type = "any";
  std::string section_label;
  std::int64_t priority = 0;
  std::optional<std::string> notes;

  friend bool operator==(const SuggestionRule&, const SuggestionRule&) = default;
};

struct ExclusionRule {
  std::optional<std::int64_t> id;
  std::string scope;
  std::optional<std::string> company_id;
  std::string match_type;  // "prefix" or "keyword"
  std::string pattern;
  std::string target_scope = "pl_all";
  std::optional<std::string> notes;

  friend bool operator==(const ExclusionRule&, const ExclusionRule&) = default;
};

inline constexpr std::string_view kScopeGlobal = "global";
inline constexpr std::string_view kScopeCompany = "company";

// Passes for scope exactly "global" (whatever the company), or exactly "company" with a company id
// that is present and not empty. No trimming; case counts.
// Failure: Validation "scope='company' vereist company_id" or "scope moet 'global' of 'company' zijn".
Result<void> validate_rule_scope(std::string_view scope, const std::optional<std::string>& company_id);

// The two rule tables, chosen by the kind words "suggestion" and "exclusion" (exact text).
enum class RuleKind { Suggestion, Exclusion };
std::optional<RuleKind> parse_rule_kind(std::string_view text);

// The default of the copy route's `kinds`: "suggestion", "exclusion".
std::vector<std::string> default_copy_kinds();
// The default `target_scope` of an exclusion rule: "pl_all".
std::string default_target_scope();

// ---------------------------------------------------------------- matching

// The rule that decides the section of `account` among `rules` (a company's view: the global
// rules and that company's own). A rule fits when its prefix leads the account id (byte for byte)
// and its account_type is "any" or the account's type. Among the fitting rules the longest prefix
// wins, then a company rule over a global one, then the higher priority; on a full tie the first
// in `rules`. Null when none fits. The pointer refers into `rules`.
const SuggestionRule* best_suggestion(std::span<const SuggestionRule> rules, const LedgerAccount& account);

// Which blocks of the annual report a question is about.
enum class ReportBlock { ProfitLoss, Balance };

// True when some rule of `rules` that applies to `block` matches `account`: a "prefix" rule when
// `pattern` leads the account id, a "keyword" rule when the lower-cased description contains the
// lower-cased pattern (full Unicode lower-casing). Rules with another match_type or target_scope
// match nothing.
bool is_excluded(std::span<const ExclusionRule> rules, const LedgerAccount& account, ReportBlock block);

// ---------------------------------------------------------------- the built-in default set

struct DefaultSuggestionRule {
  std::string_view prefix;
  std::string_view account_type;
  std::string_view section_label;
  std::int64_t priority;
  std::string_view notes;
};

struct DefaultExclusionRule {
  std::string_view match_type;
  std::string_view pattern;
  std::string_view target_scope;
  std::string_view notes;
};

// The global rules that "restore defaults" puts back where missing, in restore order.
extern const std::array<DefaultSuggestionRule, 35> DEFAULT_SUGGESTION_RULES;
extern const std::array<DefaultExclusionRule, 8> DEFAULT_EXCLUSION_RULES;

}  // namespace mendavor::coa
