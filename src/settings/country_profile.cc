// The profile table.
#include "settings/country_profile.h"

#include <array>

#include "core/text_case.h"
#include "core/validation.h"
#include "storage/settings.h"

namespace mendavor::settings {
namespace {

// Holds views of string literals, which lets the whole table be a compile-time constant. The rows
// are filled by position, so a field moved here must move in every row of kProfiles.
struct ProfileRow {
  std::string_view code;
  std::string_view name;
  std::string_view currency;
  std::string_view locale;
  std::string_view tax_module;
  std::string_view tax_status;
  std::string_view audit_export;
  std::string_view audit_status;
  // Points at one of the form arrays below, whose lengths differ; they live as long as the
  // program, so the span stays valid.
  std::span<const std::string_view> legal_forms;
  std::string_view preset;
};

// The order is kept in the profile's `legal_forms`. The length is written by hand: a count larger
// than the list would add empty names at the end, a smaller one does not compile.
constexpr std::array<std::string_view, 9> kNlForms = {"eenmanszaak", "vof",       "maatschap",  "cv",        "bv",
                                                      "nv",          "stichting", "vereniging", "cooperatie"};
constexpr std::array<std::string_view, 5> kBeForms = {"natuurlijk_persoon", "vof", "bvba", "nv", "vzw"};
constexpr std::array<std::string_view, 8> kDeForms = {
    "einzelunternehmer", "gbr", "ohg", "kg", "gmbh", "ug", "ag", "ev"};
constexpr std::array<std::string_view, 7> kFrForms = {"ei", "eurl", "sarl", "sas", "sasu", "sa", "asso"};
constexpr std::array<std::string_view, 5> kGbForms = {"sole_trader", "partnership", "ltd", "plc", "cic"};
constexpr std::array<std::string_view, 6> kUsForms = {"sole_proprietor", "partnership", "llc",
                                                      "s_corp",          "c_corp",      "non_profit"};

// clang-format off
constexpr std::array<ProfileRow, 6> kProfiles = {{
    {"NL", "Nederland", "EUR", "nl-NL", "nl_ob", "production", "xaf_3_2", "production", kNlForms, "nl_decimaalstelsel"},
    {"BE", "België", "EUR", "nl-BE", "be_btw", "planned", "none", "planned", kBeForms, "be_mar"},
    {"DE", "Deutschland", "EUR", "de-DE", "de_ustva", "planned", "gobd", "planned", kDeForms, "de_skr03"},
    {"FR", "France", "EUR", "fr-FR", "fr_tva", "planned", "fec", "planned", kFrForms, "fr_pcg"},
    {"GB", "United Kingdom", "GBP", "en-GB", "uk_vat", "planned", "none", "planned", kGbForms, "uk_generic"},
    {"US", "United States", "USD", "en-US", "us_sales_tax", "planned", "none", "planned", kUsForms, "us_gaap"},
}};

// The offered countries, kept apart from the profiles. A new country needs a row in both tables:
// without one here it is not offered, and without one in kProfiles it is offered but gets the
// neutral fallback.
struct AvailableRow {
  std::string_view code;
  std::string_view name;
  std::string_view status;
};

// In each row the name equals that of the profile and the status equals its tax status; nothing
// enforces this, so change both together.
constexpr std::array<AvailableRow, 6> kAvailable = {{
    {"NL", "Nederland", "production"},
    {"BE", "België", "planned"},
    {"DE", "Deutschland", "planned"},
    {"FR", "France", "planned"},
    {"GB", "United Kingdom", "planned"},
    {"US", "United States", "planned"},
}};
// clang-format on

CountryProfile profile_of(const ProfileRow& row) {
  // Filled by position in the field order of CountryProfile. The empty braces stand for
  // `legal_forms`, which the loop then fills because a string does not convert implicitly from a
  // view.
  CountryProfile profile{std::string(row.code),         std::string(row.name),         std::string(row.currency),
                         std::string(row.locale),       std::string(row.tax_module),   std::string(row.tax_status),
                         std::string(row.audit_export), std::string(row.audit_status), {},
                         std::string(row.preset)};
  for (std::string_view form : row.legal_forms) profile.legal_forms.emplace_back(form);
  return profile;
}

}  // namespace

// The text " uk " is trimmed and upper-cased to "UK", looked up as "GB" and so returns the United
// Kingdom row with the code "GB".
CountryProfile country_profile(std::string_view code) {
  std::string normalised = upper_case_unicode(trim_white_space(code));
  // Only the lookup uses the alias. The view may point into `normalised`, which therefore has to
  // stay unchanged during the search.
  std::string_view lookup = normalised == "UK" ? std::string_view("GB") : std::string_view(normalised);
  for (const ProfileRow& row : kProfiles) {
    if (row.code == lookup) return profile_of(row);
  }
  // For "xx" both code and name are "XX"; for an empty text both are empty.
  return CountryProfile{normalised, normalised, "EUR", "en-GB", "none", "none", "none", "none", {}, "generic"};
}

std::vector<AvailableCountry> available_countries() {
  std::vector<AvailableCountry> countries;
  for (const AvailableRow& row : kAvailable) {
    countries.push_back({std::string(row.code), std::string(row.name), std::string(row.status)});
  }
  return countries;
}

CompanyCountry company_country(storage::Pool& pool, std::string_view company_id) {
  const std::string value = storage::get_setting(pool, company_id, "country_code", "NL");
  // The active code is not trimmed and the alias is not applied to it, so it can differ from the
  // profile's code: a stored "uk" gives "UK" beside the profile "GB".
  return {std::string(company_id), upper_case_unicode(value), country_profile(value), available_countries()};
}

}  // namespace mendavor::settings
