// The JSON forms of the API's own records (api/records/) and of the chart's translated texts,
// read through the API's readers: exact output, and reading back what was written. The core
// records' forms of records/ are tested in tests/records/.
#include <gtest/gtest.h>

#include <string>

#include "api/records/shared_enums.h"
#include "api/records/shared_records.h"
#include "api/request_readers.h"
#include "coa/chart_template.h"
#include "json/record.h"

namespace mendavor {
namespace {

using coa::I18nString;

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}
Date day(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

template <class T>
T read_back(const std::string& text) {
  auto read = api::read_json_record<T>("application/json", text);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().body);
  return read.value_or(T{});
}

TEST(SharedRecordsTest, RecordsReadBackAsWrittenWithTheirScale) {
  VatRatePeriod rate{std::nullopt, "c", "21", dec("21.00"), day(2024, 1, 1), std::nullopt, "Hoog"};
  EXPECT_EQ(read_back<VatRatePeriod>(json::write_to_string(rate)), rate);

  SuggestedBooking s{
      "2024-02-29", "Webshop", {{"8000", dec("0"), dec("121.00"), "Omzet", std::nullopt, "T-1"}}, {"no vat"}};
  EXPECT_EQ(read_back<SuggestedBooking>(json::write_to_string(s)), s);
  auto stored = api::read_stored_json_record<SuggestedBooking>(json::write_to_string(s));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, s);

  I18nString i{"Kas", "Cash", std::nullopt, std::nullopt};
  EXPECT_EQ(read_back<I18nString>(json::write_to_string(i)), i);
}

TEST(SharedRecordsTest, EmptyFieldsAreNullOrLeftOutAsEachRecordSays) {
  SuggestedLine line{"8000", dec("1.00"), dec("0"), "d", std::nullopt, std::nullopt};
  EXPECT_EQ(json::write_to_string(line), R"({"account_id":"8000","debit":"1.00","credit":"0","description":"d"})");
  EXPECT_EQ(json::write_to_string(I18nString{"Kas", std::nullopt, "Kasse", std::nullopt}),
            R"({"nl":"Kas","de":"Kasse"})");
  EXPECT_EQ(
      json::write_to_string(VatRatePeriod{7, "c", "21", dec("9"), day(2019, 1, 1), day(2023, 12, 31), std::nullopt}),
      R"({"id":7,"company_id":"c","vat_code_id":"21","rate":"9","valid_from":"2019-01-01","valid_to":"2023-12-31","description":null})");
}

TEST(SharedRecordsTest, ReadingEdgeCases) {
  auto rate =
      read_back<VatRatePeriod>(R"({"company_id":"c","vat_code_id":"21","rate":"21","valid_from":"2024-01-01"})");
  EXPECT_FALSE(rate.id);
  EXPECT_FALSE(rate.valid_to);
}

TEST(SharedRecordsTest, EnumWireNames) {
  EXPECT_EQ(json::write_to_string(std::vector<Severity>{Severity::Info, Severity::Warning, Severity::Critical}),
            R"(["info","warning","critical"])");
  EXPECT_EQ(
      json::write_to_string(std::vector<SourceFormat>{SourceFormat::Camt053, SourceFormat::Mt940, SourceFormat::Csv}),
      R"(["Camt053","Mt940","Csv"])");
  EXPECT_EQ(json::write_to_string(CreditDebit::Credit), R"("Credit")");
}

}  // namespace
}  // namespace mendavor
