#include "api/records/body_records.h"

#include "json/record.h"
#include "json/tagged_enum.h"

namespace mendavor::json {

namespace {

constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;

}  // namespace

// ---------------------------------------------------------------- UpdateBody

const RecordDesc<UpdateBody>& Codec<UpdateBody>::desc() {
  static constexpr FieldDef<UpdateBody> kFields[] = {
      field<&UpdateBody::suggestion>("suggestion", kOptionalDefaulted),
      field<&UpdateBody::matched_invoice_id>("matched_invoice_id", kOptionalDefaulted),
      field<&UpdateBody::matched_relation_id>("matched_relation_id", kOptionalDefaulted),
  };
  static constexpr RecordDesc<UpdateBody> kDesc{"UpdateBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateBody)

// ---------------------------------------------------------------- variants
//
// A variant's name in messages is "variant Enum::Variant", so that a short positional form reads
// "expected struct variant BulkAction::MoveAccount with 1 element".

MENDAVOR_JSON_UNIT_VARIANT_DEFINE(BulkAction::RecomputeMargin, "variant BulkAction::RecomputeMargin")

const RecordDesc<BulkAction::MoveAccount>& Codec<BulkAction::MoveAccount>::desc() {
  using R = BulkAction::MoveAccount;
  static constexpr FieldDef<R> kFields[] = {field<&R::new_account_id>("new_account_id")};
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::MoveAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::MoveAccount)

const RecordDesc<BulkAction::ChangeVatCode>& Codec<BulkAction::ChangeVatCode>::desc() {
  using R = BulkAction::ChangeVatCode;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::from_vat_code_id>("from_vat_code_id"),
      field<&R::to_vat_code_id>("to_vat_code_id"),
  };
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::ChangeVatCode", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::ChangeVatCode)

const RecordDesc<BulkAction::AddAttachment>& Codec<BulkAction::AddAttachment>::desc() {
  using R = BulkAction::AddAttachment;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::filename>("filename"),
      field<&R::mime_type>("mime_type"),
      field<&R::data_base64>("data_base64"),
  };
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::AddAttachment", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::AddAttachment)

// ---------------------------------------------------------------- approval rule triggers

const RecordDesc<approvals::JournalTrigger>& Codec<approvals::JournalTrigger>::desc() {
  using R = approvals::JournalTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::journal_id>("journal_id")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::Journal", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::JournalTrigger)

const RecordDesc<approvals::AmountOverTrigger>& Codec<approvals::AmountOverTrigger>::desc() {
  using R = approvals::AmountOverTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::amount>("amount"), field<&R::side>("side")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::AmountOver", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::AmountOverTrigger)

const RecordDesc<approvals::JournalAndAmountTrigger>& Codec<approvals::JournalAndAmountTrigger>::desc() {
  using R = approvals::JournalAndAmountTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::journal_id>("journal_id"), field<&R::amount>("amount"),
                                            field<&R::side>("side")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::JournalAndAmount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::JournalAndAmountTrigger)

const RecordDesc<approvals::EntityChangeTrigger>& Codec<approvals::EntityChangeTrigger>::desc() {
  using R = approvals::EntityChangeTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::entity_type>("entity_type"), field<&R::operation>("operation")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::EntityChange", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::EntityChangeTrigger)

bool Codec<RuleTriggerBody>::read(Reader& reader, RuleTriggerBody& out) {
  return read_tagged_enum(reader, "RuleTrigger", kTypes, true, out);
}
// The stored form: the amount keeps its own fraction digits.
void Codec<RuleTriggerBody>::write(Writer& writer, const RuleTriggerBody& in) {
  writer.raw_value(approvals::serialize_rule_trigger(in.value));
}

bool Codec<BulkAction>::read(Reader& reader, BulkAction& out) {
  return read_tagged_enum(reader, "BulkAction", kTypes, true, out);
}
void Codec<BulkAction>::write(Writer& writer, const BulkAction& in) {
  write_tagged_enum(writer, kTypes, in);
}

std::string_view type_name(const BulkAction& action) {
  return Codec<BulkAction>::kTypes[action.value.index()];
}

}  // namespace mendavor::json
