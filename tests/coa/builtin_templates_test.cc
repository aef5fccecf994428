// The content of the built-in templates: the shape every one of them shares and the figures that
// tell them apart. A slip in a data file shows here rather than in a company's chart of accounts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "coa/template_catalogue.h"
#include "json/json.h"
#include "json/record.h"

namespace mendavor::coa {
namespace {

struct Expected {
  std::string_view id;
  std::size_t balance_accounts;
  std::size_t profit_loss_accounts;
  std::size_t journals;
  std::size_t widgets;
  std::size_t branches;
};

const Expected kExpected[] = {
    {"algemeen", 22, 25, 4, 6, 3},     {"bouw", 24, 22, 4, 6, 8},        {"creatief", 17, 23, 4, 5, 7},
    {"detailhandel", 23, 22, 5, 6, 6}, {"groothandel", 27, 29, 4, 6, 5}, {"horeca", 24, 25, 5, 5, 7},
    {"transport", 16, 26, 4, 5, 6},    {"verhuur", 22, 18, 4, 5, 5},     {"zorg", 13, 23, 4, 5, 8},
    {"zzp-dienst", 17, 22, 4, 6, 8},
};

const std::set<std::string> kCategories = {"Vaste activa",
                                           "Liquide middelen",
                                           "Vorderingen",
                                           "Voorraad",
                                           "BTW",
                                           "Schulden kort",
                                           "Schulden lang",
                                           "Eigen vermogen",
                                           "Inkoop",
                                           "Omzet",
                                           "Opbrengsten financieel",
                                           "Kosten — Afschrijvingen",
                                           "Kosten — Algemeen",
                                           "Kosten — Communicatie",
                                           "Kosten — Financieel",
                                           "Kosten — Huisvesting",
                                           "Kosten — Inhuur",
                                           "Kosten — Kantoor",
                                           "Kosten — Locatie",
                                           "Kosten — Marketing",
                                           "Kosten — Opleiding",
                                           "Kosten — Operationeel",
                                           "Kosten — Personeel",
                                           "Kosten — Reizen",
                                           "Kosten — Software",
                                           "Kosten — Vastgoed",
                                           "Kosten — Voertuig"};
const std::set<std::string> kVatCodes = {"21in", "21uit", "9in", "9uit", "0in", "0uit", "verlegd"};

// The raw JSON of a built-in file, to see which keys the file itself carries.
json::Value raw_file(std::string_view id) {
  for (const BuiltinEntry& entry : builtin_template_table()) {
    if (entry.name == std::string(id) + ".json") return *json::parse(entry.bytes);
  }
  ADD_FAILURE() << "no built-in file for " << id;
  return {};
}

bool is_balance_number(const std::string& id) {
  return std::stoi(id) < 40000 || id == "99997" || id == "99998";
}

TEST(BuiltinTemplatesTest, EachTemplateHasItsFiguresAndTheSharedShape) {
  auto templates = load_templates(std::nullopt);
  ASSERT_EQ(templates.size(), std::size(kExpected));
  std::set<std::string> categories_used;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const Template& t = templates[i];
    const Expected& e = kExpected[i];
    SCOPED_TRACE(t.id);
    EXPECT_EQ(t.id, e.id);
    EXPECT_EQ(t.schema_version, "1.0");
    EXPECT_EQ(t.country, "NL");
    EXPECT_EQ(t.tax_year_min, 2024);
    EXPECT_FALSE(t.extends);
    EXPECT_TRUE(t.icon);
    EXPECT_TRUE(t.name.en && t.name.de && t.name.fr);
    EXPECT_TRUE(t.description.en && !t.description.de && !t.description.fr);
    EXPECT_EQ(t.journals.size(), e.journals);
    EXPECT_EQ(t.default_widgets.size(), e.widgets);
    EXPECT_EQ(t.branches.size(), e.branches);

    json::Value raw = raw_file(t.id);
    EXPECT_TRUE(raw.find("extends") && raw.find("extends")->is_null());
    const auto& raw_accounts = raw.find("accounts")->as_array();
    ASSERT_EQ(raw_accounts.size(), t.accounts.size());

    std::size_t balance = 0;
    std::size_t profit_loss = 0;
    std::set<std::string> ids;
    for (std::size_t a = 0; a < t.accounts.size(); ++a) {
      const TemplateAccount& account = t.accounts[a];
      SCOPED_TRACE(account.id);
      EXPECT_TRUE(ids.insert(account.id).second) << "account id twice";
      EXPECT_EQ(account.id.size(), 5u);
      EXPECT_FALSE(account.description.en);
      EXPECT_FALSE(account.rgs_code);
      ASSERT_TRUE(account.category);
      EXPECT_TRUE(kCategories.contains(*account.category));
      categories_used.insert(*account.category);
      bool has_vat_key = raw_accounts[a].find("default_vat_code") != nullptr;
      if (is_balance_number(account.id)) {
        EXPECT_EQ(account.account_type, "Balance");
        EXPECT_FALSE(has_vat_key);
        EXPECT_EQ(profit_loss, 0u) << "balance accounts come first";
        ++balance;
      } else {
        EXPECT_EQ(account.account_type, "ProfitLoss");
        EXPECT_TRUE(has_vat_key);
        if (account.default_vat_code) {
          EXPECT_TRUE(kVatCodes.contains(*account.default_vat_code));
        }
        ++profit_loss;
      }
    }
    EXPECT_EQ(balance, e.balance_accounts);
    EXPECT_EQ(profit_loss, e.profit_loss_accounts);
    for (const char* must : {"13000", "47200", "48000", "80000"}) EXPECT_TRUE(ids.contains(must)) << must;

    std::vector<std::string> journal_ids;
    for (const TemplateJournal& j : t.journals) journal_ids.push_back(j.id);
    std::vector<std::string> expected_journals = {"INKOOP", "VERKOOP", "BANK", "MEMO"};
    if (e.journals == 5) expected_journals.insert(expected_journals.begin() + 2, "KAS");
    EXPECT_EQ(journal_ids, expected_journals);
  }
  EXPECT_EQ(categories_used, kCategories);
}

TEST(BuiltinTemplatesTest, TenAccountsStandIdenticallyInEveryTemplate) {
  std::map<std::string, std::set<std::string>> forms;
  for (const Template& t : load_templates(std::nullopt)) {
    for (const TemplateAccount& a : t.accounts) {
      static const std::set<std::string> kShared = {"10000", "11000", "12000", "16000", "20000",
                                                    "21000", "22000", "99997", "99998", "47100"};
      if (kShared.contains(a.id)) forms[a.id].insert(json::write_to_string(a));
    }
  }
  ASSERT_EQ(forms.size(), 10u);
  for (const auto& [id, written] : forms) EXPECT_EQ(written.size(), 1u) << id;
  EXPECT_EQ(*forms["47100"].begin(),
            R"({"id":"47100","description":{"nl":"Accountantskosten"},"account_type":"ProfitLoss",)"
            R"("default_vat_code":"21in","category":"Kosten — Algemeen"})");
}

TEST(BuiltinTemplatesTest, AlgemeenWrittenBackDropsNullKeys) {
  auto algemeen = find_template(std::nullopt, "algemeen");
  ASSERT_TRUE(algemeen);
  std::string written = json::write_to_string(*algemeen);
  EXPECT_EQ(written.find("\"extends\""), std::string::npos);
  EXPECT_NE(written.find(R"({"id":"44200","description":{"nl":"Wegenbelasting / verzekering voertuig"},)"
                         R"("account_type":"ProfitLoss","category":"Kosten — Voertuig"})"),
            std::string::npos);
  EXPECT_NE(written.find(R"({"id":"40000","description":{"nl":"Inkoop goederen"},"account_type":"ProfitLoss",)"
                         R"("default_vat_code":"21in","category":"Inkoop"})"),
            std::string::npos);
}

TEST(BuiltinTemplatesTest, ZorgHasNoVatAccountsAndSpecialJournalNames) {
  auto zorg = find_template(std::nullopt, "zorg");
  ASSERT_TRUE(zorg);
  for (const TemplateAccount& a : zorg->accounts) EXPECT_NE(a.category, "BTW") << a.id;
  EXPECT_EQ(zorg->journals[1].description, "Verkoop / facturatie");
  auto verhuur = find_template(std::nullopt, "verhuur");
  EXPECT_EQ(verhuur->journals[0].description, "Inkoop / kosten");
  EXPECT_EQ(verhuur->journals[1].description, "Huurfacturatie");
}

}  // namespace
}  // namespace mendavor::coa
