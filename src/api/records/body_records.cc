/*
 * Binds JSON keys to the members of the draft update body, the bulk edit variants and the approval
 * rule triggers. Each table lists key and member pairs in the order of the array form, and the
 * macro after it attaches the table to the type's codec. The two enum codecs at the end choose a
 * variant by its "type" name and leave that variant's own keys to these tables. Writing differs: a
 * bulk action goes out through the same names, a rule trigger through the serializer of its stored
 * form.
 */
#include "api/records/body_records.h"

#include "json/record.h"
#include "json/tagged_enum.h"

namespace mendavor::json {

namespace {

constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;

}  // namespace

// ---------------------------------------------------------------- UpdateBody

constexpr FieldDef<UpdateBody> kUpdateBodyFields[] = {
    field<&UpdateBody::suggestion>("suggestion", kOptionalDefaulted),
    field<&UpdateBody::matched_invoice_id>("matched_invoice_id", kOptionalDefaulted),
    field<&UpdateBody::matched_relation_id>("matched_relation_id", kOptionalDefaulted),
};
// An array fills the members by position, so [null,"inv-1"] sets only matched_invoice_id and
// leaves the other two empty. Reordering the table would change what such a body means.
MENDAVOR_JSON_FIELDS(UpdateBody, kUpdateBodyFields)

// ---------------------------------------------------------------- variants
//
// A variant's name in messages is "variant Enum::Variant", so that a short positional form reads
// "expected struct variant BulkAction::MoveAccount with 1 element".

MENDAVOR_JSON_UNIT_VARIANT_DEFINE(BulkAction::RecomputeMargin, "variant BulkAction::RecomputeMargin")

constexpr FieldDef<BulkAction::MoveAccount> kMoveAccountFields[] = {
    field<&BulkAction::MoveAccount::new_account_id>("new_account_id"),
};
MENDAVOR_JSON_NAMED_FIELDS(BulkAction::MoveAccount, "variant BulkAction::MoveAccount", kMoveAccountFields)

constexpr FieldDef<BulkAction::ChangeVatCode> kChangeVatCodeFields[] = {
    field<&BulkAction::ChangeVatCode::from_vat_code_id>("from_vat_code_id"),
    field<&BulkAction::ChangeVatCode::to_vat_code_id>("to_vat_code_id"),
};
// The source code stands before the target. Swapping the two entries would turn the change round
// for callers who use the positional form.
MENDAVOR_JSON_NAMED_FIELDS(BulkAction::ChangeVatCode, "variant BulkAction::ChangeVatCode", kChangeVatCodeFields)

constexpr FieldDef<BulkAction::AddAttachment> kAddAttachmentFields[] = {
    field<&BulkAction::AddAttachment::filename>("filename"),
    field<&BulkAction::AddAttachment::mime_type>("mime_type"),
    field<&BulkAction::AddAttachment::data_base64>("data_base64"),
};
MENDAVOR_JSON_NAMED_FIELDS(BulkAction::AddAttachment, "variant BulkAction::AddAttachment", kAddAttachmentFields)

// ---------------------------------------------------------------- approval rule triggers

constexpr FieldDef<approvals::JournalTrigger> kJournalTriggerFields[] = {
    field<&approvals::JournalTrigger::journal_id>("journal_id"),
};
MENDAVOR_JSON_NAMED_FIELDS(approvals::JournalTrigger, "variant RuleTrigger::Journal", kJournalTriggerFields)

constexpr FieldDef<approvals::AmountOverTrigger> kAmountOverTriggerFields[] = {
    field<&approvals::AmountOverTrigger::amount>("amount"),
    field<&approvals::AmountOverTrigger::side>("side"),
};
MENDAVOR_JSON_NAMED_FIELDS(approvals::AmountOverTrigger, "variant RuleTrigger::AmountOver", kAmountOverTriggerFields)

constexpr FieldDef<approvals::JournalAndAmountTrigger> kJournalAndAmountTriggerFields[] = {
    field<&approvals::JournalAndAmountTrigger::journal_id>("journal_id"),
    field<&approvals::JournalAndAmountTrigger::amount>("amount"),
    field<&approvals::JournalAndAmountTrigger::side>("side"),
};
// The amount and side entries are repeated from the amount-over table, not shared with it, so a
// change to one table has to be made in the other as well.
MENDAVOR_JSON_NAMED_FIELDS(approvals::JournalAndAmountTrigger, "variant RuleTrigger::JournalAndAmount",
                           kJournalAndAmountTriggerFields)

constexpr FieldDef<approvals::EntityChangeTrigger> kEntityChangeTriggerFields[] = {
    field<&approvals::EntityChangeTrigger::entity_type>("entity_type"),
    field<&approvals::EntityChangeTrigger::operation>("operation"),
};
MENDAVOR_JSON_NAMED_FIELDS(approvals::EntityChangeTrigger, "variant RuleTrigger::EntityChange",
                           kEntityChangeTriggerFields)

bool Codec<RuleTriggerBody>::read(Reader& reader, RuleTriggerBody& out) {
  return read_tagged_enum(reader, "RuleTrigger", kTypes, true, out);
}
// The stored form: the amount keeps its own fraction digits.
void Codec<RuleTriggerBody>::write(Writer& writer, const RuleTriggerBody& in) {
  // The serializer's text is inserted as it is, so it must be one complete JSON value. The field
  // tables above are not consulted here: a field added to a trigger's table is read, but written
  // only once serialize_rule_trigger knows it too.
  writer.raw_value(approvals::serialize_rule_trigger(in.value));
}

bool Codec<BulkAction>::read(Reader& reader, BulkAction& out) {
  return read_tagged_enum(reader, "BulkAction", kTypes, true, out);
}
void Codec<BulkAction>::write(Writer& writer, const BulkAction& in) {
  write_tagged_enum(writer, kTypes, in);
}

std::string_view type_name(const BulkAction& action) {
  // The variant's index selects the name, so kTypes must keep the order of the variant's
  // alternatives: index 0 gives "move_account". A new alternative needs its name at the same
  // position.
  return Codec<BulkAction>::kTypes[action.value.index()];
}

}  // namespace mendavor::json
