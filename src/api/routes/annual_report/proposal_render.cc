// The field tables of the proposal and multi-year answers.
#include "api/routes/annual_report/proposal_render.h"

#include "json/record.h"

namespace mendavor::json {

using annual_report::MultiYearFigures;
using annual_report::MultiYearGroup;
using annual_report::MultiYearSection;
using annual_report::Reclassification;
using annual_report::Reclassifications;
using annual_report::SectionSuggestion;
using annual_report::store::LabeledSection;

// Writes the proposals and the multi-year figures as JSON, one table per record. `field_in`
// reaches through a nested member, so a section held as one object in C++ goes out as flat,
// prefixed members. Several wire names differ from the C++ names, and it is the quoted ones that
// clients depend on.
constexpr FieldDef<SectionSuggestion> kSectionSuggestionFields[] = {
    field_in<&SectionSuggestion::section, &LabeledSection::id>("section_id"),
    field_in<&SectionSuggestion::section, &LabeledSection::label>("section_label"),
    field<&SectionSuggestion::confidence>("confidence"),
    field<&SectionSuggestion::reason>("reason"),
};
// A suggestion whose section has the label "Inventaris" gives "section_label":"Inventaris" beside
// the id, with no inner section object.
MENDAVOR_JSON_FIELDS(SectionSuggestion, kSectionSuggestionFields)

constexpr FieldDef<Reclassification> kReclassificationFields[] = {
    field<&Reclassification::account_id>("account_id"),
    field<&Reclassification::description>("description"),
    field<&Reclassification::account_type>("account_type"),
    field<&Reclassification::balance>("net_balance"),
    field<&Reclassification::balance_abs>("net_abs"),
    field<&Reclassification::current_section_id>("current_section_id"),
    field<&Reclassification::current_section_label>("current_section_label"),
    field_in<&Reclassification::suggested, &LabeledSection::id>("suggested_section_id"),
    field_in<&Reclassification::suggested, &LabeledSection::label>("suggested_section_label"),
    field_in<&Reclassification::suggested, &LabeledSection::parent>("suggested_section_parent"),
    field<&Reclassification::keyword>("matched_keyword"),
};
// The current section is two plain members, the suggested one is three taken from a single
// LabeledSection, its parent included. The balance, its absolute value and the keyword go out as
// `net_balance`, `net_abs` and `matched_keyword`.
MENDAVOR_JSON_FIELDS(Reclassification, kReclassificationFields)

constexpr FieldDef<Reclassifications> kReclassificationsFields[] = {
    field<&Reclassifications::fiscal_year>("fiscal_year"),
    field<&Reclassifications::count>("count"),
    field<&Reclassifications::items>("items"),
};
// `count` is written as the record holds it and is not derived from `items` here, so code that
// changes the items has to keep it in step.
MENDAVOR_JSON_FIELDS(Reclassifications, kReclassificationsFields)

constexpr FieldDef<MultiYearSection> kMultiYearSectionFields[] = {
    field<&MultiYearSection::label>("label"),
    field<&MultiYearSection::values>("values"),
};
MENDAVOR_JSON_FIELDS(MultiYearSection, kMultiYearSectionFields)

constexpr FieldDef<MultiYearGroup> kMultiYearGroupFields[] = {
    field<&MultiYearGroup::parent>("parent"),
    field<&MultiYearGroup::label>("label"),
    field<&MultiYearGroup::sections>("sections"),
    field<&MultiYearGroup::totals>("totals_per_year"),
};
// `parent` and `label` name the group itself, while its sections carry only their own label and
// values.
MENDAVOR_JSON_FIELDS(MultiYearGroup, kMultiYearGroupFields)

constexpr FieldDef<MultiYearFigures> kMultiYearFiguresFields[] = {
    field<&MultiYearFigures::fiscal_years>("fiscal_years"),
    field<&MultiYearFigures::groups>("parents"),
};
// The groups go out as `parents`, a list, not to be confused with the single `parent` inside each
// group.
MENDAVOR_JSON_FIELDS(MultiYearFigures, kMultiYearFiguresFields)

}  // namespace mendavor::json
