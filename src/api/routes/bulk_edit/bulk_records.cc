// The field tables of the bulk-edit records.
#include "api/routes/bulk_edit/bulk_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::bulk_edit::BulkFilter;
using api::bulk_edit::BulkPreview;
using api::bulk_edit::BulkRequest;
using api::bulk_edit::BulkSampleRow;

// Every condition may be left out, so {} reads as a filter with none set. In the array form the
// order of these rows gives the positions.
constexpr FieldDef<BulkFilter> kBulkFilterFields[] = {
    field<&BulkFilter::account_id>("account_id", Presence::Optional),
    field<&BulkFilter::journal_id>("journal_id", Presence::Optional),
    field<&BulkFilter::date_from>("date_from", Presence::Optional),
    field<&BulkFilter::date_to>("date_to", Presence::Optional),
    field<&BulkFilter::fiscal_year>("fiscal_year", Presence::Optional),
    field<&BulkFilter::relation_id>("relation_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(BulkFilter, kBulkFilterFields)

namespace {

// The object form: an absent filter is the empty one, a null filter is refused (as a value of the
// wrong type), and the action must be there.
const RecordDesc<BulkRequest>& object_form() {
  // The function hands out a reference, so the table and its description are static and outlive
  // the call.
  static constexpr FieldDef<BulkRequest> kFields[] = {
      field<&BulkRequest::company_id>("company_id", Presence::Optional),
      field<&BulkRequest::filter>("filter", Presence::Defaulted),
      field<&BulkRequest::action>("action"),
  };
  static constexpr RecordDesc<BulkRequest> kDesc{"BulkRequest", kFields};
  return kDesc;
}

// The array form holds every member, the filter included.
const RecordDesc<BulkRequest>& array_form() {
  // Differs from the object form in the filter row alone. Positions cannot be skipped in the
  // middle: in an array the action is found as the third value, so the filter before it has to be
  // there.
  static constexpr FieldDef<BulkRequest> kFields[] = {
      field<&BulkRequest::company_id>("company_id", Presence::Optional),
      field<&BulkRequest::filter>("filter"),
      field<&BulkRequest::action>("action"),
  };
  static constexpr RecordDesc<BulkRequest> kDesc{"BulkRequest", kFields};
  return kDesc;
}

}  // namespace

// The object form is the description of the type; writing goes through it, while reading chooses
// for itself.
const RecordDesc<BulkRequest>& Codec<BulkRequest>::desc() {
  return object_form();
}

// The first character after any white space picks the form, before the record is read: '[' takes
// the array table. Anything else goes to the object table, so a value that is neither is refused
// there.
bool Codec<BulkRequest>::read(Reader& reader, BulkRequest& out) {
  return read_record(reader, out, reader.peek_ws() == '[' ? array_form() : object_form());
}
// Writes names and values whichever form was read, so a request that came as an array goes out as
// an object.
void Codec<BulkRequest>::write(Writer& writer, const BulkRequest& in) {
  write_record(writer, in, desc());
}

// Two fields share a source line here; the order runs left to right, then down.
constexpr FieldDef<BulkSampleRow> kBulkSampleRowFields[] = {
    field<&BulkSampleRow::transaction_id>("transaction_id"),   field<&BulkSampleRow::date>("date"),
    field<&BulkSampleRow::journal_id>("journal_id"),           field<&BulkSampleRow::description>("description"),
    field<&BulkSampleRow::line_account_id>("line_account_id"), field<&BulkSampleRow::line_amount>("line_amount"),
    field<&BulkSampleRow::debit_credit>("debit_credit"),       field<&BulkSampleRow::fiscal_year>("fiscal_year"),
    field<&BulkSampleRow::period_number>("period_number"),     field<&BulkSampleRow::period_closed>("period_closed"),
};
MENDAVOR_JSON_FIELDS(BulkSampleRow, kBulkSampleRowFields)

constexpr FieldDef<BulkPreview> kBulkPreviewFields[] = {
    field<&BulkPreview::transaction_count>("transaction_count"),
    field<&BulkPreview::line_count>("line_count"),
    field<&BulkPreview::closed_period_count>("closed_period_count"),
    field<&BulkPreview::sample>("sample"),
    field<&BulkPreview::warnings>("warnings"),
};
// The sample's elements are written by the codec of the row record above, so a change to that
// table changes the preview too.
MENDAVOR_JSON_FIELDS(BulkPreview, kBulkPreviewFields)

}  // namespace mendavor::json
