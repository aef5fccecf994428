// The field tables of the company administration's answers.
#include "api/routes/companies/company_render.h"

#include "json/record.h"

namespace mendavor::json {

using companies::CompanyListItem;
using companies::Dashboard;
using companies::DashboardCompany;
using companies::DashboardLine;
using companies::ReviewCounts;

// Each entry ties a member pointer to its JSON key as a separate string, so renaming a member
// leaves the key that clients see unchanged until the string is changed too.
constexpr FieldDef<CompanyListItem> kCompanyListItemFields[] = {
    field<&CompanyListItem::id>("id"),
    field<&CompanyListItem::name>("name"),
    field<&CompanyListItem::created_at>("created_at"),
    field<&CompanyListItem::parent_company_id>("parent_company_id"),
    field<&CompanyListItem::is_scenario>("is_scenario"),
    field<&CompanyListItem::scenario_label>("scenario_label"),
    field<&CompanyListItem::workflow_status>("workflow_status"),
    field<&CompanyListItem::workflow_status_at>("workflow_status_at"),
    field<&CompanyListItem::workflow_note>("workflow_note"),
};
MENDAVOR_JSON_FIELDS(CompanyListItem, kCompanyListItemFields)

constexpr FieldDef<ReviewCounts> kReviewCountsFields[] = {
    field<&ReviewCounts::open>("open"),
    field<&ReviewCounts::question>("question"),
    field<&ReviewCounts::approved>("approved"),
    field<&ReviewCounts::total>("total"),
};
// These counts are the nested object under "review" in each dashboard line below. `total` is
// written as the record holds it and is not added up here from the other three.
MENDAVOR_JSON_FIELDS(ReviewCounts, kReviewCountsFields)

constexpr FieldDef<DashboardLine> kDashboardLineFields[] = {
    field_in<&DashboardLine::company, &DashboardCompany::id>("id"),
    field_in<&DashboardLine::company, &DashboardCompany::name>("name"),
    field<&DashboardLine::review>("review"),
    field<&DashboardLine::vat_deadline_days>("vat_deadline_days"),
    field_in<&DashboardLine::company, &DashboardCompany::workflow_status>("workflow_status"),
    field_in<&DashboardLine::company, &DashboardCompany::workflow_status_at>("workflow_status_at"),
    field_in<&DashboardLine::company, &DashboardCompany::workflow_note>("workflow_note"),
    field<&DashboardLine::minutes_this_month>("minutes_this_month"),
};
// The members reached through `DashboardLine::company` stand directly on the line, so there is no
// nested "company" object: {"id":"a","name":"A","review":{"open":2,...},...}. Their order here
// interleaves them with the line's own members.
MENDAVOR_JSON_FIELDS(DashboardLine, kDashboardLineFields)

constexpr FieldDef<Dashboard> kDashboardFields[] = {
    field<&Dashboard::as_of>("as_of"),
    field<&Dashboard::items>("items"),
};
// `items` holds the lines described by the table above, so a key added there shows up in this
// answer without a change here.
MENDAVOR_JSON_FIELDS(Dashboard, kDashboardFields)

}  // namespace mendavor::json
