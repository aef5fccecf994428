// The field tables of the template records: reading template files and writing templates back.
#include "coa/chart_template.h"

#include "json/record.h"

namespace mendavor::coa {

std::expected<Template, json::Error> read_template(std::string_view text) {
  Template out;
  json::Error error;
  if (!json::read_whole(text, out, error)) return std::unexpected(std::move(error));
  return out;
}

std::vector<TemplateSummary> template_summaries(std::span<const Template> templates) {
  std::vector<TemplateSummary> out;
  out.reserve(templates.size());
  for (const Template& t : templates) {
    out.push_back({t.id, t.name, t.description, t.icon, t.country, t.tax_year_min, t.branches, t.accounts.size(),
                   t.journals.size()});
  }
  return out;
}

}  // namespace mendavor::coa

namespace mendavor::json {

namespace {
// Absent or null: none; left out of the written form when none.
constexpr Presence kOptional = Presence::Optional;
constexpr Omit kOmit = Omit::WhenEmpty;
}  // namespace

constexpr FieldDef<coa::I18nString> kI18nStringFields[] = {
    field<&coa::I18nString::nl>("nl"),
    field<&coa::I18nString::en>("en", kOptional, kOmit),
    field<&coa::I18nString::de>("de", kOptional, kOmit),
    field<&coa::I18nString::fr>("fr", kOptional, kOmit),
};
MENDAVOR_JSON_FIELDS(coa::I18nString, kI18nStringFields)

constexpr FieldDef<coa::TemplateAccount> kTemplateAccountFields[] = {
    field<&coa::TemplateAccount::id>("id"),
    field<&coa::TemplateAccount::description>("description"),
    field<&coa::TemplateAccount::account_type>("account_type"),
    field<&coa::TemplateAccount::default_vat_code>("default_vat_code", kOptional, kOmit),
    field<&coa::TemplateAccount::rgs_code>("rgs_code", kOptional, kOmit),
    field<&coa::TemplateAccount::category>("category", kOptional, kOmit),
};
MENDAVOR_JSON_FIELDS(coa::TemplateAccount, kTemplateAccountFields)

constexpr FieldDef<coa::TemplateJournal> kTemplateJournalFields[] = {
    field<&coa::TemplateJournal::id>("id"),
    field<&coa::TemplateJournal::description>("description"),
    field<&coa::TemplateJournal::journal_type>("journal_type"),
};
MENDAVOR_JSON_FIELDS(coa::TemplateJournal, kTemplateJournalFields)

constexpr FieldDef<coa::Template> kTemplateFields[] = {
    field<&coa::Template::schema_version>("schema_version"),
    field<&coa::Template::id>("id"),
    field<&coa::Template::name>("name"),
    field<&coa::Template::description>("description"),
    field<&coa::Template::icon>("icon", kOptional, kOmit),
    field<&coa::Template::country>("country"),
    field<&coa::Template::tax_year_min>("tax_year_min", kOptional, kOmit),
    // Absent: empty; null refuses the file.
    field<&coa::Template::branches>("branches", Presence::Defaulted),
    field<&coa::Template::accounts>("accounts"),
    field<&coa::Template::journals>("journals"),
    field<&coa::Template::default_widgets>("default_widgets", Presence::Defaulted),
    field<&coa::Template::extends>("extends", kOptional, kOmit),
};
MENDAVOR_JSON_FIELDS(coa::Template, kTemplateFields)

// Only written; both optional values stand as null rather than being left out.
constexpr FieldDef<coa::TemplateSummary> kTemplateSummaryFields[] = {
    field<&coa::TemplateSummary::id>("id"),
    field<&coa::TemplateSummary::name>("name"),
    field<&coa::TemplateSummary::description>("description"),
    field<&coa::TemplateSummary::icon>("icon", kOptional),
    field<&coa::TemplateSummary::country>("country"),
    field<&coa::TemplateSummary::tax_year_min>("tax_year_min", kOptional),
    field<&coa::TemplateSummary::branches>("branches"),
    field<&coa::TemplateSummary::account_count>("account_count"),
    field<&coa::TemplateSummary::journal_count>("journal_count"),
};
MENDAVOR_JSON_FIELDS(coa::TemplateSummary, kTemplateSummaryFields)

constexpr FieldDef<coa::ApplyResult> kApplyResultFields[] = {
    field<&coa::ApplyResult::accounts_created>("accounts_created"),
    field<&coa::ApplyResult::accounts_skipped_existing>("accounts_skipped_existing"),
    field<&coa::ApplyResult::journals_created>("journals_created"),
    field<&coa::ApplyResult::journals_skipped_existing>("journals_skipped_existing"),
    field<&coa::ApplyResult::vat_codes_created>("vat_codes_created"),
    field<&coa::ApplyResult::vat_codes_skipped_existing>("vat_codes_skipped_existing"),
    field<&coa::ApplyResult::default_widgets>("default_widgets"),
};
MENDAVOR_JSON_FIELDS(coa::ApplyResult, kApplyResultFields)

}  // namespace mendavor::json
