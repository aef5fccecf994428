// The booking print: headers of the answer, the text of the page as pdftotext reads it, the
// company name fallback, the not-found answer, and long and non-Latin texts cut to their place.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "core/clock.h"
#include "support/pdf_tools.h"

namespace mendavor::api::testing {
namespace {

// The text pdftotext finds in `pdf` (layout kept).
std::string pdf_text(const std::string& pdf) {
  return mendavor::testing::PdfFile(pdf).text();
}

class BookingPdfTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    clock::set_for_testing(
        clock::TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 5 / 15).time_since_epoch()));
  }
  // Booking 42 of `company` with `lines` lines alternating debit and credit.
  void add_booking(std::string_view company, std::int64_t id, int lines, std::string_view description = "Huur €") {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES (?1, ?2, 'MEMO', ?3, 3, 2024, '2024-03-05')",
        {company, id, description}));
    for (int i = 1; i <= lines; ++i) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES (?1, ?2, ?3, ?4, '2024-03-05', ?5, '10.5', ?6)",
          {company, id, i, i % 2 ? "4000" : "1600", fmt::format("regel {}", i), i % 2 ? "Debit" : "Credit"}));
    }
  }

  std::pair<std::string, std::string> admin_;
};

TEST_F(BookingPdfTest, ABookingPrintsAsAnInlinePdf) {
  add_booking("default", 42, 2);
  auto answer = call("GET", "/api/v1/transactions/pdf?id=42", {admin_});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-type"), "application/pdf");
  EXPECT_EQ(answer.headers.get("content-disposition"), "inline; filename=\"boeking-42.pdf\"");
  ASSERT_TRUE(answer.body.starts_with("%PDF-"));
  EXPECT_NE(answer.body.find("Boeking 42"), std::string::npos);  // the document title

  std::string text = pdf_text(answer.body);
  for (std::string_view expected :
       {"Boeking #42", "Datum: 2024-03-05", "Dagboek: MEMO", "Periode: 3 / Boekjaar: 2024", "Omschrijving: Huur €",
        "Rekening", "regel 1", "10.50", "Totaal", "Gegenereerd op 2024-05-15"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST_F(BookingPdfTest, OnlyThirtyNineLinesFitAndTheTotalsCountThoseDrawn) {
  add_booking("default", 7, 45);
  auto answer = call("GET", "/api/v1/transactions/pdf?id=7", {admin_});
  ASSERT_EQ(answer.status, 200);
  std::string text = pdf_text(answer.body);
  EXPECT_NE(text.find("regel 39"), std::string::npos);
  EXPECT_EQ(text.find("regel 40"), std::string::npos);
  // 20 debit and 19 credit rows of 10.50.
  EXPECT_NE(text.find("210.00"), std::string::npos) << text;
  EXPECT_NE(text.find("199.50"), std::string::npos) << text;
}

TEST_F(BookingPdfTest, AnUnknownBookingIsNotFound) {
  auto missing = call("GET", "/api/v1/transactions/pdf", {admin_});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(body_json(missing).find("error_key")->as_string(), "error.not_found");
  EXPECT_NE(missing.body.find(R"("id":"0")"), std::string::npos) << missing.body;

  // Another company's booking is not reached through this company.
  add_booking("acme", 5, 1);
  EXPECT_EQ(call("GET", "/api/v1/transactions/pdf?id=5", {admin_}).status, 404);
  EXPECT_EQ(call("GET", "/api/v1/transactions/pdf?id=x", {admin_}).status, 400);
}

TEST_F(BookingPdfTest, LongAndNonLatinTextsPrintCutToTheirPlace) {
  const std::string name =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
      "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
      "\xC5\x82\xC5\x91";  // Ελληνικά Кириллица łő
  ASSERT_TRUE(pool().execute(
      "INSERT INTO companies (id, name) VALUES ('default', ?1) ON CONFLICT (id) DO UPDATE SET name = excluded.name",
      {name}));
  add_booking("default", 9, 2, "Begin " + std::string(100 * 1024, 'x'));
  std::string zhe;  // Ж, 100 KiB of it
  for (int i = 0; i < 50 * 1024; ++i) zhe += "\xD0\x96";
  ASSERT_TRUE(pool().execute(
      "UPDATE transaction_lines SET description = ?1 WHERE company_id = 'default' AND transaction_id = 9 AND "
      "line_nr = 1",
      {zhe}));

  auto answer = call("GET", "/api/v1/transactions/pdf?id=9", {admin_});
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  mendavor::testing::PdfFile file(answer.body);
  const std::string text = file.text();
  for (std::string_view expected :
       {std::string_view(name), std::string_view("Omschrijving: Begin xxx"), std::string_view("x\xE2\x80\xA6"),
        std::string_view("\xD0\x96\xD0\x96\xE2\x80\xA6"), std::string_view("regel 2")}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text.substr(0, 2000);
  }
  // The cut line description ends before the debit column (140 mm).
  for (const auto& word : file.words()) {
    if (word.text.starts_with("\xD0\x96")) EXPECT_LE(word.x_max, 138 * 2.834646 + 0.5) << word.text;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
