// The records of the stakeholder, profit-share and capital-mutation routes of the annual report
// module: the bodies they read and the JSON forms of the registers' rows. A `company_id` that is
// absent (or null) means company `default`; every other optional field absent or null is empty.
// Body records are also read as a JSON array of all their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "annual_report/stakeholders.h"
#include "json/codec_fwd.h"

namespace mendavor::api::annual_report {

using mendavor::annual_report::UpdateStakeholderBody;

// POST /stakeholders: `name` is required, the rest takes the register's defaults.
struct CreateStakeholderBody {
  std::optional<std::string> company_id;
  std::string name;
  std::optional<std::string> role;
  std::optional<std::string> share_pct;
  std::optional<std::string> capital_account_id;
  std::optional<std::string> current_account_id;
  std::optional<std::string> interest_rate_pct;
  std::optional<std::int64_t> sort_order;
};

// POST /capital-mutations/book-correction
struct BookCorrectionBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string stakeholder_id;
  std::string target_opening_balance;
  std::optional<std::string> target_account_id;  // the stakeholder's capital account when absent
  std::string offset_account_id;
  std::optional<std::string> description;
  std::optional<std::string> journal_id;  // the setting `opening_journal` when absent
};

// POST /capital-mutations/book-voorraadmutation: `mutation_amount` wins over
// `target_closing_balance` when both are given.
struct BookVoorraadMutationBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string voorraad_account_id;
  std::string kostprijs_account_id;
  std::optional<std::string> target_closing_balance;
  std::optional<std::string> mutation_amount;
  std::optional<std::uint8_t> period_number;  // 12 when absent
  std::optional<std::string> journal_id;      // the setting `memo_journal` when absent
  std::optional<std::string> description;
};

}  // namespace mendavor::api::annual_report

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::annual_report::CreateStakeholderBody);
MENDAVOR_JSON_RECORD(annual_report::UpdateStakeholderBody);
MENDAVOR_JSON_RECORD(api::annual_report::BookCorrectionBody);
MENDAVOR_JSON_RECORD(api::annual_report::BookVoorraadMutationBody);
// Written with every member, an empty optional as null.
MENDAVOR_JSON_RECORD(annual_report::Stakeholder);
// Read as the save route's body; written as a list item, without `notes` when there is none.
MENDAVOR_JSON_RECORD(annual_report::ProfitShareRow);

}  // namespace mendavor::json
