// The checked changes of a company's VAT codes (the rows are the domain core's,
// `ledger/vat_store.cc`): a create refused for an id the company uses, an update and a delete
// refused for a code it does not have, a create or update refused for an account the company does
// not have, a delete refused while a bank match rule books with the code; and a code's rate on a
// day.
#pragma once

#include <optional>
#include <string_view>

#include "core/records.h"
#include "core/result.h"
#include "vat/vat_rate_store.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::vat {

// The look-ups and the write run in one immediate transaction; on failure nothing is written.
// Failure: Validation "error.value.out_of_range" for a rate outside 0..100 percent (before anything
// is read); AlreadyExists "VatCode" for an id the company uses; NotFound "LedgerAccount" for a
// to-pay or to-claim account the company does not have; Storage.
Result<void> create_vat_code(const ledger::Books& storage, const VatCode& code);

// As the create. Failure: the rate's refusal; NotFound "VatCode" when the company does not have the code, then
// NotFound "LedgerAccount" as the create; Storage.
Result<void> update_vat_code(const ledger::Books& storage, const VatCode& code);

// The code and its dated rates, in one transaction. Failure: NotFound "VatCode" when the company
// does not have the code; Conflict "error.vat.in_use|id={id}&used_by=bank_match_rules" while a bank
// match rule of the company books with it, nothing deleted; Storage.
Result<void> delete_vat_code(const ledger::Books& storage, std::string_view company_id, std::string_view id);

// A code's rate on a day: the dated rate in force (find_rate_in_force), else the code's own rate.
struct RateOnDay {
  std::optional<StoredRatePeriod> dated;
  Decimal code_rate;  // set when no dated rate covers the day
};

// Failure: NotFound "VatCode" when no dated rate covers the day and the company does not have the
// code; Storage.
Result<RateOnDay> rate_on_day(const ledger::Books& storage, std::string_view company_id, std::string_view vat_code_id,
                              std::string_view date);

}  // namespace mendavor::vat
