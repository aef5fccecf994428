// Country profiles: the table and the normalisation of the stored code.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "settings/country_profile.h"

namespace mendavor::settings {
namespace {

struct ProfileCase {
  std::string_view value;
  std::string_view code;
  std::string_view name;
  std::string_view currency;
  std::string_view locale;
  std::string_view tax;
  std::string_view audit;
  std::string_view audit_status;
  std::size_t legal_forms;
  std::string_view preset;
};

TEST(CountryProfiles, EveryCodeGivesItsRowAnyOtherTextTheFallback) {
  const ProfileCase cases[] = {
      {"NL", "NL", "Nederland", "EUR", "nl-NL", "nl_ob", "xaf_3_2", "production", 9, "nl_decimaalstelsel"},
      {"be", "BE", "België", "EUR", "nl-BE", "be_btw", "none", "planned", 5, "be_mar"},
      {" de ", "DE", "Deutschland", "EUR", "de-DE", "de_ustva", "gobd", "planned", 8, "de_skr03"},
      {"\xE3\x80\x80"
       "fr\xC2\xA0",
       "FR", "France", "EUR", "fr-FR", "fr_tva", "fec", "planned", 7, "fr_pcg"},
      {"gb", "GB", "United Kingdom", "GBP", "en-GB", "uk_vat", "none", "planned", 5, "uk_generic"},
      {"uk", "GB", "United Kingdom", "GBP", "en-GB", "uk_vat", "none", "planned", 5, "uk_generic"},
      {"Us", "US", "United States", "USD", "en-US", "us_sales_tax", "none", "planned", 6, "us_gaap"},
      {"nld", "NLD", "NLD", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
      {"", "", "", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
      {"\xC3\x9F", "SS", "SS", "EUR", "en-GB", "none", "none", "none", 0, "generic"},  // full case mapping
      {"n l", "N L", "N L", "EUR", "en-GB", "none", "none", "none", 0, "generic"},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.value);
    auto profile = country_profile(c.value);
    EXPECT_EQ(profile.country_code, c.code);
    EXPECT_EQ(profile.country_name, c.name);
    EXPECT_EQ(profile.currency, c.currency);
    EXPECT_EQ(profile.locale_default, c.locale);
    EXPECT_EQ(profile.tax_module, c.tax);
    EXPECT_EQ(profile.tax_module_status, c.code == "NL" ? "production" : c.tax == "none" ? "none" : "planned");
    EXPECT_EQ(profile.audit_export, c.audit);
    EXPECT_EQ(profile.audit_export_status, c.audit_status);
    EXPECT_EQ(profile.legal_forms.size(), c.legal_forms);
    EXPECT_EQ(profile.account_code_preset, c.preset);
  }
  EXPECT_EQ(country_profile("nl").legal_forms,
            (std::vector<std::string>{"eenmanszaak", "vof", "maatschap", "cv", "bv", "nv", "stichting", "vereniging",
                                      "cooperatie"}));
}

}  // namespace
}  // namespace mendavor::settings
