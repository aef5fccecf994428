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

const RecordDesc<coa::I18nString>& Codec<coa::I18nString>::desc() {
  using coa::I18nString;
  static constexpr FieldDef<I18nString> kFields[] = {
      field<&I18nString::nl>("nl"),
      field<&I18nString::en>("en", kOptional, kOmit),
      field<&I18nString::de>("de", kOptional, kOmit),
      field<&I18nString::fr>("fr", kOptional, kOmit),
  };
  static constexpr RecordDesc<I18nString> kDesc{"I18nString", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::I18nString)

const RecordDesc<coa::TemplateAccount>& Codec<coa::TemplateAccount>::desc() {
  using coa::TemplateAccount;
  static constexpr FieldDef<TemplateAccount> kFields[] = {
      field<&TemplateAccount::id>("id"),
      field<&TemplateAccount::description>("description"),
      field<&TemplateAccount::account_type>("account_type"),
      field<&TemplateAccount::default_vat_code>("default_vat_code", kOptional, kOmit),
      field<&TemplateAccount::rgs_code>("rgs_code", kOptional, kOmit),
      field<&TemplateAccount::category>("category", kOptional, kOmit),
  };
  static constexpr RecordDesc<TemplateAccount> kDesc{"TemplateAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::TemplateAccount)

const RecordDesc<coa::TemplateJournal>& Codec<coa::TemplateJournal>::desc() {
  using coa::TemplateJournal;
  static constexpr FieldDef<TemplateJournal> kFields[] = {
      field<&TemplateJournal::id>("id"),
      field<&TemplateJournal::description>("description"),
      field<&TemplateJournal::journal_type>("journal_type"),
  };
  static constexpr RecordDesc<TemplateJournal> kDesc{"TemplateJournal", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::TemplateJournal)

const RecordDesc<coa::Template>& Codec<coa::Template>::desc() {
  using coa::Template;
  static constexpr FieldDef<Template> kFields[] = {
      field<&Template::schema_version>("schema_version"),
      field<&Template::id>("id"),
      field<&Template::name>("name"),
      field<&Template::description>("description"),
      field<&Template::icon>("icon", kOptional, kOmit),
      field<&Template::country>("country"),
      field<&Template::tax_year_min>("tax_year_min", kOptional, kOmit),
      // Absent: empty; null refuses the file.
      field<&Template::branches>("branches", Presence::Defaulted),
      field<&Template::accounts>("accounts"),
      field<&Template::journals>("journals"),
      field<&Template::default_widgets>("default_widgets", Presence::Defaulted),
      field<&Template::extends>("extends", kOptional, kOmit),
  };
  static constexpr RecordDesc<Template> kDesc{"Template", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::Template)

// Only written; both optional values stand as null rather than being left out.
const RecordDesc<coa::TemplateSummary>& Codec<coa::TemplateSummary>::desc() {
  using coa::TemplateSummary;
  static constexpr FieldDef<TemplateSummary> kFields[] = {
      field<&TemplateSummary::id>("id"),
      field<&TemplateSummary::name>("name"),
      field<&TemplateSummary::description>("description"),
      field<&TemplateSummary::icon>("icon", kOptional),
      field<&TemplateSummary::country>("country"),
      field<&TemplateSummary::tax_year_min>("tax_year_min", kOptional),
      field<&TemplateSummary::branches>("branches"),
      field<&TemplateSummary::account_count>("account_count"),
      field<&TemplateSummary::journal_count>("journal_count"),
  };
  static constexpr RecordDesc<TemplateSummary> kDesc{"TemplateSummary", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::TemplateSummary)

const RecordDesc<coa::ApplyResult>& Codec<coa::ApplyResult>::desc() {
  using coa::ApplyResult;
  static constexpr FieldDef<ApplyResult> kFields[] = {
      field<&ApplyResult::accounts_created>("accounts_created"),
      field<&ApplyResult::accounts_skipped_existing>("accounts_skipped_existing"),
      field<&ApplyResult::journals_created>("journals_created"),
      field<&ApplyResult::journals_skipped_existing>("journals_skipped_existing"),
      field<&ApplyResult::default_widgets>("default_widgets"),
  };
  static constexpr RecordDesc<ApplyResult> kDesc{"ApplyResult", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(coa::ApplyResult)

}  // namespace mendavor::json
