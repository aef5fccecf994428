// The request bodies of the VAT and small-business-scheme (KOR) routes besides VatCode and
// VatRatePeriod (domain_records.h, shared_records.h), read with api::read_json_record. Unknown
// keys are skipped, a repeated key and a missing required one are refused, text fields take
// strings only; each body may also be an array of its values in field order, where only the
// fields noted may be left off the end. Refusals name the record ("struct EnableBody").
//
//   MarkFiledBody      POST /api/v1/vat/return-status
//   SaveObMappingBody  POST /api/v1/vat/ob-mapping
//   EnableBody         POST /api/v1/kor/enable
//   DisableBody        POST /api/v1/kor/disable
//
// And the JSON forms of the VAT rows they answer: a dated rate, a filed return, a return box, the
// ICP listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec_fwd.h"
#include "vat/icp_listing.h"
#include "vat/ob_mapping_store.h"
#include "vat/return_status_store.h"
#include "vat/vat_rate_store.h"

namespace mendavor {

// Marks a VAT return period as filed; the route checks `period_type`. Array form: `reference`
// may be left off.
struct MarkFiledBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string period_type;
  std::int64_t period_number = 0;
  std::optional<std::string> reference;

  friend bool operator==(const MarkFiledBody&, const MarkFiledBody&) = default;
};

// The accounts of one VAT-return box (`account_ids` may be empty). Array form: all four values.
struct SaveObMappingBody {
  std::optional<std::string> company_id;
  std::string rubriek;
  std::vector<std::string> account_ids;
  std::optional<std::string> description;

  friend bool operator==(const SaveObMappingBody&, const SaveObMappingBody&) = default;
};

// Switches the KOR on; the route checks that the texts hold a date and a decimal. Array form:
// `start_date` and `threshold` may be left off.
struct EnableBody {
  std::optional<std::string> company_id;
  std::optional<std::string> start_date;
  std::optional<std::string> threshold;

  friend bool operator==(const EnableBody&, const EnableBody&) = default;
};

// Switches the KOR off; `reason` goes to the audit trail. Array form: `reason` may be left off.
struct DisableBody {
  std::optional<std::string> company_id;
  std::optional<std::string> reason;

  friend bool operator==(const DisableBody&, const DisableBody&) = default;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(MarkFiledBody);
MENDAVOR_JSON_RECORD(SaveObMappingBody);
MENDAVOR_JSON_RECORD(EnableBody);
MENDAVOR_JSON_RECORD(DisableBody);
MENDAVOR_JSON_RECORD(vat::StoredRatePeriod);
MENDAVOR_JSON_RECORD(vat::FiledReturn);
MENDAVOR_JSON_RECORD(vat::ObBox);
MENDAVOR_JSON_RECORD(vat::IcpItem);
MENDAVOR_JSON_RECORD(vat::IcpListing);

}  // namespace mendavor::json
