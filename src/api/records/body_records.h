// Body records read through the shared readers, and the module enums whose readers live here.
//
// The create and update routes of journals, bookings, ledger accounts, relations, VAT codes and
// VAT rates take a domain record as their whole body, and five delete routes take IdPayload; those
// records are in domain_records.h and shared_records.h (included here), read with
// api::read_json_record:
//
//   IdPayload      POST /api/v1/groups/delete, /api/v1/approvals/rules/delete,
//                  /api/v1/analysis/dimensions/delete, /api/v1/analysis/values/delete,
//                  /api/v1/custom-reports/delete
//   Journal        POST /api/v1/journals, PUT /api/v1/journals/update
//   Transaction    POST /api/v1/journals/book, PUT /api/v1/transactions/update
//   LedgerAccount  POST /api/v1/ledger, PUT /api/v1/ledger/update
//   Relation       POST /api/v1/relations, PUT /api/v1/relations/update
//   VatCode        POST /api/v1/vat/codes, PUT /api/v1/vat/codes/update
//   VatRatePeriod  POST /api/v1/vat/rates
//
// This file adds the draft update body (UpdateBody) and the codec of the internally tagged enum
// BulkAction (the change a bulk edit makes; the record lives in bookings/): a JSON object whose key "type" names the
// variant and whose other keys are that variant's fields, in any order (json/tagged_enum.h). The custom report
// definitions (RowSpec, ColumnSpec and the whole ReportConfig) live in custom_reports/.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/records/shared_records.h"
#include "approvals/rule_trigger.h"
#include "bookings/bulk_edit_records.h"
#include "json/codec_fwd.h"
#include "records/domain_records.h"

namespace mendavor {

// The body of POST /api/v1/integrations/drafts/update. Each field may be absent or null, which
// keeps the stored value; the array form may leave trailing fields off.
struct UpdateBody {
  std::optional<SuggestedBooking> suggestion;
  std::optional<std::string> matched_invoice_id;
  std::optional<std::string> matched_relation_id;

  friend bool operator==(const UpdateBody&, const UpdateBody&) = default;
};

// The change a bulk edit makes; a plain record of the bookings room.
using bookings::BulkAction;

// The trigger of an approval rule in the bodies of POST /api/v1/approvals/rules/create and
// /rules/update: approvals::RuleTrigger, read in the object and the positional form as BulkAction;
// every field is required, the amount is a decimal text.
struct RuleTriggerBody {
  approvals::RuleTrigger value;
  friend bool operator==(const RuleTriggerBody&, const RuleTriggerBody&) = default;
};

}  // namespace mendavor

namespace mendavor::json {

// Writers write every field, empty ones as null.
MENDAVOR_JSON_RECORD(UpdateBody);
MENDAVOR_JSON_RECORD(approvals::JournalTrigger);
MENDAVOR_JSON_RECORD(approvals::AmountOverTrigger);
MENDAVOR_JSON_RECORD(approvals::JournalAndAmountTrigger);
MENDAVOR_JSON_RECORD(approvals::EntityChangeTrigger);
template <>
struct Codec<RuleTriggerBody> {
  static constexpr std::array<std::string_view, 4> kTypes{"journal", "amount_over", "journal_and_amount",
                                                          "entity_change"};
  static bool read(Reader& reader, RuleTriggerBody& out);
  static void write(Writer& writer, const RuleTriggerBody& in);
};

// The variants' own fields; a variant is read through its enum, never alone.
MENDAVOR_JSON_RECORD(BulkAction::MoveAccount);
MENDAVOR_JSON_RECORD(BulkAction::ChangeVatCode);
MENDAVOR_JSON_RECORD(BulkAction::AddAttachment);
MENDAVOR_JSON_RECORD(BulkAction::RecomputeMargin);

// Tagged enums. Writers give one object: "type" first, then every field of the variant in
// declaration order, defaults included ({"type":"move_account","new_account_id":"8000"}).
template <>
struct Codec<BulkAction> {
  static constexpr std::array<std::string_view, 4> kTypes{"move_account", "change_vat_code", "add_attachment",
                                                          "recompute_margin"};
  static bool read(Reader& reader, BulkAction& out);
  static void write(Writer& writer, const BulkAction& in);
};

// The wire name of the variant held ("move_account").
std::string_view type_name(const BulkAction& action);

}  // namespace mendavor::json
