// The switches of the posting checks, the registry that picks the enabled ones, and the run loop.
#include "posting_checks/posting_check.h"

#include "core/validation.h"
#include "posting_checks/duplicate_invoice.h"
#include "posting_checks/outlier_amount.h"
#include "posting_checks/private_account.h"
#include "posting_checks/vat_rate_consistency.h"
#include "storage/settings.h"

namespace mendavor::posting_checks {

// Trims first, then lower-cases a copy, so " Off\n" reads as false while the caller's text stays
// untouched.
bool parse_bool_setting(std::string_view text, bool fallback) {
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return fallback;
  std::string lowered(trimmed);
  for (char& c : lowered) {
    // Only A to Z change, whatever the locale; the bytes of other characters pass through and
    // match none of the words below.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on") return true;
  if (lowered == "0" || lowered == "false" || lowered == "no" || lowered == "off") return false;
  // A mistyped word is not an error: with the fallback true that the switches here pass, "offf"
  // leaves a check on.
  return fallback;
}

bool setting_enabled(storage::Pool& pool, std::string_view company_id, std::string_view key) {
  // The default is given twice for two cases: the text "true" stands in when the lookup yields no
  // value, the bool when the stored text is blank or no known word.
  return parse_bool_setting(storage::get_setting(pool, company_id, key, "true"), true);
}

namespace {

// Must keep the same defaults as setting_enabled, or one switch would read differently depending
// on which of the two asked.
bool lease_setting_enabled(storage::Lease& lease, std::string_view company_id, std::string_view key) {
  return parse_bool_setting(storage::get_setting(lease, company_id, key, "true"), true);
}

}  // namespace

// The five switches on one borrowed connection: after every booking, their ten statements each
// waited their turn for a connection behind the other requests' borrows.
PostingChecksConfig read_posting_checks_config(storage::Pool& pool, std::string_view company_id) {
  auto lease = pool.acquire();
  if (!lease) return PostingChecksConfig{};  // as when every lookup fails: every switch on
  PostingChecksConfig config;
  // A key that differs from the stored setting's name finds no value, and its switch then stays on
  // without any error.
  config.enabled = lease_setting_enabled(*lease, company_id, "checks_enabled");
  config.duplicate_invoice = lease_setting_enabled(*lease, company_id, "checks_duplicate_invoice_enabled");
  config.private_account = lease_setting_enabled(*lease, company_id, "checks_private_account_enabled");
  config.vat_rate_consistency = lease_setting_enabled(*lease, company_id, "checks_vat_rate_consistency_enabled");
  config.outlier_amount = lease_setting_enabled(*lease, company_id, "checks_outlier_amount_enabled");
  return config;
}

std::vector<std::unique_ptr<PostingCheck>> enabled_checks(const PostingChecksConfig& config) {
  std::vector<std::unique_ptr<PostingCheck>> checks;
  // The master switch wins over the four others; the empty list then makes run_posting_checks
  // return no findings.
  if (!config.enabled) return checks;
  // The order of these pushes is the order of the findings in the answer, since run_posting_checks
  // appends as it goes.
  if (config.duplicate_invoice) checks.push_back(std::make_unique<DuplicateInvoiceCheck>());
  if (config.private_account) checks.push_back(std::make_unique<PrivateAccountCheck>());
  if (config.vat_rate_consistency) checks.push_back(std::make_unique<VatRateConsistencyCheck>());
  if (config.outlier_amount) checks.push_back(std::make_unique<OutlierAmountCheck>());
  return checks;
}

std::vector<Warning> run_posting_checks(const std::vector<std::unique_ptr<PostingCheck>>& checks,
                                        const CheckContext& context) {
  std::vector<Warning> warnings;
  for (const auto& check : checks) {
    auto found = check->run(context);
    // Moving is fine because `found` belongs to this iteration alone; appending at the end keeps
    // the earlier checks' findings in front.
    warnings.insert(warnings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
