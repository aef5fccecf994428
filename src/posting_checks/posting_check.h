// The posting checks: a small rules engine that looks at a booking right after booking creation
// stored it and reports findings. A check writes nothing and never fails; a finding never refuses,
// changes or undoes the booking.
//
// Calling order on booking creation (after the booking is stored, before the approval rules):
//   auto config = read_posting_checks_config(pool, company_id);
//   auto warnings = run_posting_checks(enabled_checks(config), {pool, company_id, booking, id});
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "posting_checks/warning.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::posting_checks {

// What a check looks at, borrowed for the duration of one run.
struct CheckContext {
  storage::Pool& pool;
  // The booking's company; every query of every check binds it as ?1.
  std::string_view company_id;
  // The booking as stored (after the base-currency conversion). Checks read line `amount`, never
  // `base_amount`.
  const Transaction& transaction;
  // The number storage gave the booking; duplicate_invoice leaves the booking itself out by it.
  std::optional<std::int64_t> transaction_id;
};

// One posting check. Implementations hold no data, so one instance may run on many threads.
class PostingCheck {
 public:
  virtual ~PostingCheck() = default;
  // The fixed name: "duplicate_invoice", "private_account", "vat_rate_consistency" or
  // "outlier_amount".
  virtual std::string_view name() const = 0;
  // The findings, possibly none. Never fails: a failing query counts as one that returned nothing,
  // and findings made before it stay. Queries run one after another, each on a connection
  // borrowed for its own duration, outside any database transaction.
  virtual std::vector<Warning> run(const CheckContext& context) const = 0;
};

// The five switches, from the settings checks_enabled, checks_duplicate_invoice_enabled,
// checks_private_account_enabled, checks_vat_rate_consistency_enabled and
// checks_outlier_amount_enabled.
struct PostingChecksConfig {
  bool enabled = true;  // the master switch
  bool duplicate_invoice = true;
  bool private_account = true;
  bool vat_rate_consistency = true;
  bool outlier_amount = true;

  friend bool operator==(const PostingChecksConfig&, const PostingChecksConfig&) = default;
};

// A switch setting read as a boolean: the text trimmed of Unicode white space and ASCII
// lower-cased; "1", "true", "yes", "on" are true, "0", "false", "no", "off" false; anything else
// (the empty text included) is `fallback`.
bool parse_bool_setting(std::string_view text, bool fallback);

// The company's setting `key` (falling back to company default's) read as a switch that is on
// unless it says otherwise. Never fails: a failing lookup reads as "true".
bool setting_enabled(storage::Pool& pool, std::string_view company_id, std::string_view key);

// The five switches of the company, read in the order of PostingChecksConfig's members (five
// settings lookups, whatever their values, on one borrowed connection). Never fails.
PostingChecksConfig read_posting_checks_config(storage::Pool& pool, std::string_view company_id);

// The enabled checks in their fixed order: duplicate_invoice, private_account,
// vat_rate_consistency, outlier_amount, each when its switch is on; none when the master switch
// is off.
std::vector<std::unique_ptr<PostingCheck>> enabled_checks(const PostingChecksConfig& config);

// Runs the checks in list order, each after the previous one has finished, and returns all
// findings: those of the first check first, each check's in its own order. An empty list runs no
// query. Never fails.
std::vector<Warning> run_posting_checks(const std::vector<std::unique_ptr<PostingCheck>>& checks,
                                        const CheckContext& context);

}  // namespace mendavor::posting_checks
