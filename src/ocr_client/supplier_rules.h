// Supplier rules: per company, the counter-account, VAT rate and relation a user chose for a
// supplier's receipts, keyed by the supplier's normalised text (table `ocr_supplier_rules`). The
// matcher suggests the first active rule whose pattern equals, contains or is contained in the
// normalised supplier of a new receipt.
//
// Every function is one statement on a connection borrowed from the pool (or none; learning a rule
// runs its look-ups in the same transaction); all are thread-safe. Failures are the Storage errors
// of the pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::ocr_client {

// Lower-cases A..Z, keeps a..z, 0..9 and every non-ASCII letter or number (Alphabetic, Nd, Nl,
// No; without case mapping), turns everything else into a space, and joins the words with single
// spaces ("ACME B.V." -> "acme b v"). Empty when the text holds no letter or digit. Pure.
std::string normalize_supplier_text(std::string_view text);

// The plain containment test of the matcher and the list filter: either text contains the other.
bool patterns_overlap(std::string_view a, std::string_view b);

struct SupplierRuleMatch {
  std::string supplier_pattern;
  std::string account_id;
  std::optional<std::uint8_t> vat_rate;
  std::optional<std::string> relation_id;
  std::int64_t times_used = 0;
  std::string match_kind;  // "exact" or "substring"
  std::string confidence;  // "high", "medium" or "low"
};

// The suggestion for `supplier` in the company: the first active rule, by times_used and then
// last use (both descending), whose pattern matches; nothing without a supplier or when it
// normalises to empty (no query then). Reads only.
Result<std::optional<SupplierRuleMatch>> match_supplier_rule(storage::Pool& pool, std::string_view company_id,
                                                             const std::optional<std::string>& supplier);

struct SupplierRule {
  std::string supplier_pattern;
  std::string account_id;
  std::optional<std::uint8_t> vat_rate;
  std::optional<std::string> relation_id;
  std::int64_t times_used = 0;
  std::string last_used_at;
};

// Creates the rule of `pattern` (times_used 1) or updates it: account, rate and relation replaced,
// times_used plus one, last_used_at renewed; dismissed_at stays as it is. The account and the
// relation (when given) are looked up in the same transaction. Failure, nothing written: NotFound
// "LedgerAccount" or "Relation" for one the company does not have; Storage.
// REQUIRES: `pattern` is normalised and not empty.
Result<void> learn_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern,
                                 std::string_view account_id, std::optional<std::uint8_t> vat_rate,
                                 const std::optional<std::string>& relation_id);

// Every rule of the company (dismissed ones too), by times_used and last use; with a non-empty
// normalised `filter`, only the rules whose pattern overlaps it.
Result<std::vector<SupplierRule>> list_supplier_rules(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view filter);

// Removes the rule whose pattern is exactly `pattern`; false when there was none.
Result<bool> delete_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern);

// Marks the rule whose pattern is exactly `pattern` dismissed at `dismissed_at`; false when there
// was none.
Result<bool> dismiss_supplier_rule(storage::Pool& pool, std::string_view company_id, std::string_view pattern,
                                   std::string_view dismissed_at);

}  // namespace mendavor::ocr_client
