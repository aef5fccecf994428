// The field tables of the VAT and KOR request bodies.
#include "api/records/vat_records.h"

#include "json/record.h"
#include "json/written_member.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;

}  // namespace

constexpr FieldDef<MarkFiledBody> kMarkFiledBodyFields[] = {
    field<&MarkFiledBody::company_id>("company_id", kOptional),
    field<&MarkFiledBody::fiscal_year>("fiscal_year"),
    field<&MarkFiledBody::period_type>("period_type"),
    field<&MarkFiledBody::period_number>("period_number"),
    field<&MarkFiledBody::reference>("reference", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(MarkFiledBody, kMarkFiledBodyFields)

constexpr FieldDef<SaveObMappingBody> kSaveObMappingBodyFields[] = {
    field<&SaveObMappingBody::company_id>("company_id", kOptional),
    field<&SaveObMappingBody::rubriek>("rubriek"),
    field<&SaveObMappingBody::account_ids>("account_ids"),
    field<&SaveObMappingBody::description>("description", kOptional),
};
MENDAVOR_JSON_FIELDS(SaveObMappingBody, kSaveObMappingBodyFields)

constexpr FieldDef<EnableBody> kEnableBodyFields[] = {
    field<&EnableBody::company_id>("company_id", kOptional),
    field<&EnableBody::start_date>("start_date", kOptionalDefaulted),
    field<&EnableBody::threshold>("threshold", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(EnableBody, kEnableBodyFields)

constexpr FieldDef<DisableBody> kDisableBodyFields[] = {
    field<&DisableBody::company_id>("company_id", kOptional),
    field<&DisableBody::reason>("reason", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(DisableBody, kDisableBodyFields)

constexpr FieldDef<vat::StoredRatePeriod> kStoredRatePeriodFields[] = {
    field<&vat::StoredRatePeriod::id>("id"),
    field<&vat::StoredRatePeriod::company_id>("company_id"),
    field<&vat::StoredRatePeriod::vat_code_id>("vat_code_id"),
    field<&vat::StoredRatePeriod::rate>("rate"),
    field<&vat::StoredRatePeriod::valid_from>("valid_from"),
    field<&vat::StoredRatePeriod::valid_to>("valid_to"),
    field<&vat::StoredRatePeriod::description>("description"),
};
MENDAVOR_JSON_FIELDS(vat::StoredRatePeriod, kStoredRatePeriodFields)

constexpr FieldDef<vat::FiledReturn> kFiledReturnFields[] = {
    field<&vat::FiledReturn::period_type>("period_type"), field<&vat::FiledReturn::period_number>("period_number"),
    field<&vat::FiledReturn::filed_at>("filed_at"),       field<&vat::FiledReturn::filed_by>("filed_by"),
    field<&vat::FiledReturn::reference>("reference"),
};
MENDAVOR_JSON_FIELDS(vat::FiledReturn, kFiledReturnFields)

constexpr FieldDef<vat::ObBox> kObBoxFields[] = {
    field<&vat::ObBox::rubriek>("rubriek"),
    field<&vat::ObBox::account_ids>("account_ids"),
    field<&vat::ObBox::description>("description"),
};
MENDAVOR_JSON_FIELDS(vat::ObBox, kObBoxFields)

// The listing's amounts as printed: two decimals, cut.
template <class T, Decimal T::*Amount>
void write_icp_amount(Writer& w, const T& row) {
  w.string(vat::icp_amount_text(row.*Amount));
}

constexpr FieldDef<vat::IcpItem> kIcpItemFields[] = {
    field<&vat::IcpItem::relation_id>("relation_id"),
    field<&vat::IcpItem::relation_name>("relation_name"),
    field<&vat::IcpItem::country_code>("country_code"),
    field<&vat::IcpItem::vat_number>("vat_number"),
    written_member<vat::IcpItem>("amount_goods", write_icp_amount<vat::IcpItem, &vat::IcpItem::goods>),
    written_member<vat::IcpItem>("amount_services", write_icp_amount<vat::IcpItem, &vat::IcpItem::services>),
    written_member<vat::IcpItem>("total", write_icp_amount<vat::IcpItem, &vat::IcpItem::total>),
};
MENDAVOR_JSON_FIELDS(vat::IcpItem, kIcpItemFields)

template <>
struct EnumNames<vat::IcpIssue> {
  static constexpr std::array<std::string_view, 4> names{"no_relation", "missing_country", "missing_vat_number",
                                                         "vat_prefix_mismatch"};
};

// Answers only: a warning names the line's account when it has no relation, else the relation;
// a prefix mismatch adds the prefix expected and the number found.
template <>
struct Codec<vat::IcpWarning> {
  static bool read(Reader&, vat::IcpWarning&) { return false; }
  static void write(Writer& w, const vat::IcpWarning& warning) {
    w.begin_object();
    w.string_member(warning.issue == vat::IcpIssue::NoRelation ? "account_id" : "relation_id", warning.subject);
    w.key("issue");
    Codec<vat::IcpIssue>::write(w, warning.issue);
    if (warning.issue == vat::IcpIssue::VatPrefixMismatch) {
      w.string_member("expected", warning.expected);
      w.string_member("got", warning.got);
    }
    w.end_object();
  }
};

constexpr FieldDef<vat::IcpListing> kIcpListingFields[] = {
    field<&vat::IcpListing::year>("year"),
    field<&vat::IcpListing::quarter>("quarter"),
    field<&vat::IcpListing::period_from>("period_from"),
    field<&vat::IcpListing::period_to>("period_to"),
    field<&vat::IcpListing::items>("items"),
    field<&vat::IcpListing::warnings>("warnings"),
    written_member<vat::IcpListing>("total_goods", write_icp_amount<vat::IcpListing, &vat::IcpListing::total_goods>),
    written_member<vat::IcpListing>("total_services",
                                    write_icp_amount<vat::IcpListing, &vat::IcpListing::total_services>),
    written_member<vat::IcpListing>("grand_total", write_icp_amount<vat::IcpListing, &vat::IcpListing::grand_total>),
};
MENDAVOR_JSON_FIELDS(vat::IcpListing, kIcpListingFields)

}  // namespace mendavor::json
