// The supplier rules: normalisation, matching and the statements on `ocr_supplier_rules`.
#include "ocr_client/supplier_rules.h"

#include "json/utf8.h"
#include "ledger/reference_checks.h"
#include "ocr_client/unicode_text.h"
#include "relations/relation_store.h"

namespace mendavor::ocr_client {
namespace {

// Dismissed rules stay out of matching. match_supplier_rule takes the first row that fits, so this
// ORDER BY decides which of several fitting rules wins: the most used, then the most recently
// used.
constexpr std::string_view kActiveRules =
    "SELECT supplier_pattern, account_id, vat_rate, relation_id, times_used FROM ocr_supplier_rules "
    "WHERE company_id = ?1 AND dismissed_at IS NULL ORDER BY times_used DESC, last_used_at DESC";

// Relies on (company_id, supplier_pattern) being unique. A new pattern starts at a count of 1; a
// known one takes the new account, rate and relation, even when these are null, and its count goes
// up by one.
constexpr std::string_view kLearn =
    "INSERT INTO ocr_supplier_rules (company_id, supplier_pattern, account_id, vat_rate, relation_id, times_used, "
    "last_used_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, datetime('now')) "
    "ON CONFLICT (company_id, supplier_pattern) DO UPDATE SET account_id = excluded.account_id, "
    "vat_rate = excluded.vat_rate, relation_id = excluded.relation_id, times_used = times_used + 1, "
    "last_used_at = datetime('now')";

// Unlike kActiveRules this has no test on dismissed_at, so the list includes dismissed rules.
constexpr std::string_view kAllRules =
    "SELECT supplier_pattern, account_id, vat_rate, relation_id, times_used, last_used_at FROM ocr_supplier_rules "
    "WHERE company_id = ?1 ORDER BY times_used DESC, last_used_at DESC";

constexpr std::string_view kDelete = "DELETE FROM ocr_supplier_rules WHERE company_id = ?1 AND supplier_pattern = ?2";

constexpr std::string_view kDismiss =
    "UPDATE ocr_supplier_rules SET dismissed_at = ?1 WHERE company_id = ?2 AND supplier_pattern = ?3";

// A stored rate that is no whole number from 0 to 255 counts as none.
std::optional<std::uint8_t> rate_of(const storage::Row& row) {
  auto rate = row.lenient_int64("vat_rate");
  // The range is tested before the cast, which would otherwise wrap: 256 would become a rate of 0.
  if (!rate || *rate < 0 || *rate > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*rate);
}

}  // namespace

// Turns a name into lower-case words with single spaces between them, so that spelling variants
// compare equal: "Café  De-Hoek B.V." becomes "café de hoek b v". Only A to Z are lowered; letters
// beyond ASCII keep their case. A text without letters or digits gives an empty string.
std::string normalize_supplier_text(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Moves `pos` past the code point it reads; the loop has no other step.
    const std::uint32_t cp = json::next_code_point(text, pos);
    if (cp >= 'A' && cp <= 'Z') {
      mapped.push_back(static_cast<char>(cp - 'A' + 'a'));
    } else if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      mapped.push_back(static_cast<char>(cp));
    } else if (cp >= 0x80 && (is_alphabetic(cp) || is_numeric(cp))) {
      json::append_utf8(mapped, cp);
    } else {
      mapped.push_back(' ');
    }
  }
  // Second pass: copies the words and puts one space between them, which drops leading, trailing
  // and repeated spaces.
  std::string out;
  std::size_t pos = 0;
  while (pos < mapped.size()) {
    std::size_t start = mapped.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = mapped.find(' ', start);
    if (end == std::string::npos) end = mapped.size();
    if (!out.empty()) out.push_back(' ');
    out.append(mapped, start, end - start);
    pos = end;
  }
  return out;
}

// True when either text contains the other, so a short pattern "jansen" fits "jansen bouw" and the
// reverse. Word boundaries play no part. An empty text is contained in every text, so callers test
// for an empty name or filter first.
bool patterns_overlap(std::string_view a, std::string_view b) {
  return a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos;
}

Result<std::optional<SupplierRuleMatch>> match_supplier_rule(storage::Pool& pool, std::string_view company_id,
                                                             const std::optional<std::string>& supplier) {
  if (!supplier) return std::optional<SupplierRuleMatch>();
  const std::string wanted = normalize_supplier_text(*supplier);
  if (wanted.empty()) return std::optional<SupplierRuleMatch>();
  auto rows = TRY(pool.fetch_all(kActiveRules, {company_id}));
  for (const storage::Row& row : rows) {
    std::string pattern = row.lenient_text("supplier_pattern").value_or("");
    const bool exact = pattern == wanted;
    if (!exact && !patterns_overlap(wanted, pattern)) continue;
    SupplierRuleMatch match;
    match.times_used = row.lenient_int64("times_used").value_or(0);
    match.match_kind = exact ? "exact" : "substring";
    // An overlap that is not exact stays "low" however often the rule was used. An exact rule is
    // "medium" at counts below 5 and "high" from 5, which a new rule reaches after being learned
    // five times.
    match.confidence = !exact ? "low" : match.times_used >= 5 ? "high" : "medium";
    match.supplier_pattern = std::move(pattern);
    match.account_id = row.lenient_text("account_id").value_or("");
    match.vat_rate = rate_of(row);
    match.relation_id = row.lenient_text("relation_id");
    return std::optional<SupplierRuleMatch>(std::move(match));
  }
  return std::optional<SupplierRuleMatch>();
}

// The pattern is stored as given, while match_supplier_rule compares it with a normalised name, so
// callers must pass it through normalize_supplier_text for an exact match to be possible.
Result<void> learn_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern,
                                 std::string_view account_id, std::optional<std::uint8_t> vat_rate,
                                 const std::optional<std::string>& relation_id) {
  std::optional<std::int64_t> rate;
  if (vat_rate) rate = *vat_rate;
  // The rule's account and relation are suggested for every later receipt of the supplier, so they
  // must be the company's own.
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_ledger_account(db, company_id, account_id));
  if (relation_id) TRY(relations::require_relation(db, company_id, *relation_id));
  // Runs in the same transaction as the checks above; a failed check returns before this write and
  // the commit.
  TRY(db.execute(kLearn, {company_id, pattern, account_id, rate, relation_id}));
  return db.commit();
}

Result<std::vector<SupplierRule>> list_supplier_rules(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view filter) {
  auto rows = TRY(pool.fetch_all(kAllRules, {company_id}));
  std::vector<SupplierRule> rules;
  for (const storage::Row& row : rows) {
    SupplierRule rule;
    rule.supplier_pattern = row.lenient_text("supplier_pattern").value_or("");
    // The filter is compared as given, without normalisation, so its case counts. An empty filter
    // keeps every rule.
    if (!filter.empty() && !patterns_overlap(rule.supplier_pattern, filter)) continue;
    rule.account_id = row.lenient_text("account_id").value_or("");
    rule.vat_rate = rate_of(row);
    rule.relation_id = row.lenient_text("relation_id");
    rule.times_used = row.lenient_int64("times_used").value_or(0);
    rule.last_used_at = row.lenient_text("last_used_at").value_or("");
    rules.push_back(std::move(rule));
  }
  return rules;
}

// The pattern must equal the stored one; overlap is not enough. False means that the company has
// no such rule.
Result<bool> delete_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern) {
  return TRY(pool.execute(kDelete, {company_id, pattern})) > 0;
}

// Keeps the row and its count but takes the rule out of matching. Dismissing it again replaces the
// time and still returns true.
Result<bool> dismiss_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern,
                                   std::string_view dismissed_at) {
  return TRY(pool.execute(kDismiss, {dismissed_at, company_id, pattern})) > 0;
}

}  // namespace mendavor::ocr_client
