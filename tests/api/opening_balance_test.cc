// The trial-balance upload: a small brugstaat built in the test becomes a proposed correction of
// the opening balance and a year-end booking; the upload's refusals; the reader's caps.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "bookings/opening_balance_sheet.h"
#include "xlsx/xlsx_builder.h"

namespace mendavor::api::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Works for the columns A to Z only, so `c` has to stay below 26.
std::string column_letter(std::size_t c) {
  return std::string(1, static_cast<char>('A' + c));
}

// A workbook whose first sheet holds `rows`: "#123.4" is a number cell, any other non-empty text
// an inline string cell.
std::string workbook(const Rows& rows) {
  std::string data;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    data += fmt::format("<row r=\"{}\">", r + 1);
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      // References count rows from 1 and columns from A, so r = 3 and c = 1 give "B4".
      std::string ref = column_letter(c) + std::to_string(r + 1);
      // An empty cell is left out of the XML altogether, so the cells after it are placed by their
      // reference and not by counting.
      if (v.empty()) continue;
      if (v[0] == '#') {
        data += fmt::format("<c r=\"{}\"><v>{}</v></c>", ref, v.substr(1));
      } else {
        // The text goes into the XML unescaped, so test rows must not contain "<" or "&".
        data += fmt::format("<c r=\"{}\" t=\"inlineStr\"><is><t>{}</t></is></c>", ref, v);
      }
    }
    data += "</row>";
  }
  return xlsx::testing::XlsxBuilder().sheet("Brugstaat", data).build();
}

// The brugstaat of 2024: the correction column sums to 250.00, the year-end column holds the two
// spellings of 1234.56 as text.
const Rows kBrugstaat = {
    {"Brugstaat boekjaar 2024"},
    {"Rekening", "Interne saldi", "Correctie", "VJP's"},
    {"", "", "beginbalans", ""},
    {"0100 Gebouwen", "#1000", "#300", "1.234,56"},
    {"1000 Kas", "1.234,56", "#-50", "1,234.56"},
    {"Totaal", "", "#250", ""},
};

struct Part {
  std::string name;
  std::string body;
};

// Writes the parts in the given order and allows the same name more than once, which the config
// test needs.
std::string multipart_body(const std::vector<Part>& parts) {
  std::string body;
  for (const auto& part : parts) {
    body += "--grens\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    // Only the file part gets a file name; a config part is a plain form field.
    if (part.name == "file") body += "; filename=\"brugstaat.xlsx\"";
    body += "\r\n\r\n" + part.body + "\r\n";
  }
  return body + "--grens--\r\n";
}

class OpeningBalanceTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  }
  // The body is always written with the boundary "grens". Passing another content type therefore
  // tests how the route treats the header, not the body.
  http::Response upload(const std::vector<Part>& parts,
                        std::string content_type = "multipart/form-data; boundary=grens") {
    return call("POST", "/api/v1/journals/parse-saldibalans", {admin_, {"content-type", content_type}},
                multipart_body(parts));
  }
  std::pair<std::string, std::string> admin_;
};

// The upload has no config part, so the year and all options come from the sheet and the defaults.
TEST_F(OpeningBalanceTest, ACorrectionColumnSummingTo250GetsAClosingLineOn99997) {
  auto answer = upload({{"file", workbook(kBrugstaat)}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto body = body_json(answer);
  EXPECT_EQ(body.find("status")->as_string(), "ok") << answer.body;
  // The year is taken from the title in the first row, "Brugstaat boekjaar 2024".
  EXPECT_EQ(body.find("fiscal_year")->as_i64(), 2024);
  // Columns and the header row are counted from 0, so header_row 1 is the second row. The heading
  // of column 2 is spread over two rows, "Correctie" above "beginbalans", and is only recognised
  // when both are read together.
  EXPECT_EQ(
      json::to_string(*body.find("columns")),
      R"({"account_col":0,"interne_col":1,"correctie_begin_col":2,"vjp_col":3,"jaarrekening_col":null,"header_row":1})");
  // Here source_row counts from 1, as a spreadsheet shows it. The heading rows and the "Totaal"
  // row have no account number and are left out.
  EXPECT_EQ(
      json::to_string(*body.find("rows")),
      R"([{"source_row":4,"account_id":"0100","description":"Gebouwen","interne":"1000.00","correctie_begin":"300.00","vjp":"1234.56","jaarrekening":null},)"
      R"({"source_row":5,"account_id":"1000","description":"Kas","interne":"1234.56","correctie_begin":"-50.00","vjp":"1234.56","jaarrekening":null}])");

  const json::Value& entries = *body.find("proposal")->find("entries");
  ASSERT_EQ(entries.as_array().size(), 2u);
  // A positive amount becomes a debit and a negative one a credit without its sign. 300.00 debit
  // less 50.00 credit leaves 250.00, which the closing line puts on the credit side. The raw
  // strings use the delimiter j because the text itself contains a bracket followed by a quote.
  EXPECT_EQ(
      json::to_string(entries.as_array()[0]),
      R"({"journal_id":"MEMO","date":"2024-01-01","description":"Correctie beginbalans 2024","lines":[)"
      R"j({"account_id":"0100","debit":"300.00","credit":null,"description":"Correctie beginbalans 2024 (Gebouwen)"},)j"
      R"j({"account_id":"1000","debit":null,"credit":"50.00","description":"Correctie beginbalans 2024 (Kas)"},)j"
      R"j({"account_id":"99997","debit":null,"credit":"250.00","description":"Correctie beginbalans 2024 (sluitpost)"}]})j");
  EXPECT_EQ(entries.as_array()[1].find("description")->as_string(), "VJP's 2024");
  EXPECT_EQ(entries.as_array()[1].find("date")->as_string(), "2024-12-31");
  // The second delta is twice 1234.56, or 2469.12, which shows that both spellings were read as
  // the same amount.
  EXPECT_EQ(json::to_string(*body.find("proposal")->find("warnings")),
            R"(["Kolom 'correctie beginbalans' had een delta van 250.00; automatisch sluitpost toegevoegd op 99997.",)"
            R"("Kolom 'vjp's' had een delta van 2469.12; automatisch sluitpost toegevoegd op 99998."])");
  EXPECT_EQ(json::to_string(*body.find("warnings")), "[]");
  // The options in use are sent back in full, also when none were given.
  EXPECT_EQ(
      json::to_string(*body.find("config")),
      R"({"fiscal_year":2024,"tegen_rek_correctie":"99997","tegen_rek_vjp":"99998","date_correctie":"2024-01-01",)"
      R"("date_vjp":"2024-12-31","include_correctie":true,"include_vjp":true})");
}

TEST_F(OpeningBalanceTest, AConfigPartSteersTheProposal) {
  // Both parts occur twice and the last of each counts: the blank config and the broken workbook
  // are overruled without an error. The unknown key "extra" is ignored.
  auto answer = upload({{"config", "   "},
                        {"file", "not a workbook"},
                        {"file", workbook(kBrugstaat)},
                        {"config", R"({"fiscal_year":2023,"include_vjp":false,"date_correctie":"","extra":1,)"
                                   R"("tegen_rek_correctie":"0100"})"}});
  auto body = body_json(answer);
  ASSERT_EQ(body.find("status")->as_string(), "ok") << answer.body;
  const auto& entries = body.find("proposal")->find("entries")->as_array();
  // The year-end entry is gone because include_vjp is false.
  ASSERT_EQ(entries.size(), 1u);
  // The year of the config wins over the 2024 in the title. The empty date falls back on the first
  // of January of that year, while the config sent back below still shows it empty.
  EXPECT_EQ(entries[0].find("date")->as_string(), "2023-01-01");
  EXPECT_EQ(entries[0].find("lines")->as_array().size(), 2u);  // the counter account is a row: no closing line
  EXPECT_EQ(body.find("proposal")->find("warnings")->as_array()[0].as_string(),
            "Kolom 'correctie beginbalans' is niet in balans (delta: 250.00) ondanks dat sluitrekening 0100 al "
            "voorkomt — controleer de bron.");
  EXPECT_EQ(json::to_string(*body.find("config")),
            R"({"fiscal_year":2023,"tegen_rek_correctie":"0100","tegen_rek_vjp":"99998","date_correctie":"",)"
            R"("date_vjp":"2023-12-31","include_correctie":true,"include_vjp":false})");
}

// A form that is incomplete or has no file gives a 400. A file or config that arrives but cannot
// be used gives a 200 with the status parse_error.
TEST_F(OpeningBalanceTest, UnusableUploadsAreAnsweredPlainly) {
  struct Case {
    std::vector<Part> parts;
    int status;
    std::string starts_with;
  };
  // A text file, a sheet without either amount column, a config without its year and a config with
  // null for a flag. The last shows that null is not the same as leaving the flag out.
  const Case cases[] = {
      {{{"config", R"({"fiscal_year":2024})"}},
       400,
       R"({"error":"error.no_file_uploaded","error_key":"error.no_file_uploaded")"},
      {{{"file", "a;b;c\n1;2;3"}}, 200, R"({"status":"parse_error","error":"kan xlsx niet openen: )"},
      {{{"file", workbook({{"Rekening", "Saldo"}, {"0100 Gebouwen", "#1"}})}},
       200,
       R"({"status":"parse_error","error":"geen 'correctie beginbalans' of 'vjp's' kolom gevonden — is dit echt een brugstaat?"})"},
      {{{"file", workbook(kBrugstaat)}, {"config", "{}"}},
       200,
       R"({"status":"parse_error","error":"invalid config json: missing field `fiscal_year`)"},
      {{{"file", workbook(kBrugstaat)}, {"config", R"({"fiscal_year":2024,"include_vjp":null})"}},
       200,
       R"({"status":"parse_error","error":"invalid config json: )"},
  };
  for (const auto& c : cases) {
    auto answer = upload(c.parts);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // Only the start is compared, since some messages go on with details that the test does not
    // fix.
    EXPECT_TRUE(answer.body.starts_with(c.starts_with)) << answer.body;
  }
  auto not_multipart = upload({{"file", "x"}}, "application/octet-stream");
  EXPECT_EQ(not_multipart.status, 400);
  EXPECT_EQ(not_multipart.body, "Error parsing `multipart/form-data` request");
  // Built by hand, because multipart_body() always adds the closing delimiter that has to be
  // missing here.
  auto broken = call("POST", "/api/v1/journals/parse-saldibalans",
                     {admin_, {"content-type", "multipart/form-data; boundary=grens"}}, "--grens\r\nno end");
  EXPECT_EQ(broken.status, 400);
  EXPECT_TRUE(body_json(broken).find("error")->as_string().starts_with("multipart: ")) << broken.body;
}

TEST(TrialBalanceCells, AmountsAreReadAsExactDecimals) {
  auto text = [](std::string t) { return xlsx::Cell{xlsx::CellKind::Text, std::move(t)}; };
  auto number = [](std::string t) { return xlsx::Cell{xlsx::CellKind::Number, std::move(t)}; };
  struct Case {
    xlsx::Cell cell;
    std::optional<std::string> amount;
  };
  // In text the last separator is the decimal one, so "1,234" is 1.234 and not a thousand, and its
  // digits are kept. Number cells are rounded to two decimals from their decimal text: 1.005 gives
  // 1.01, where a binary double would lie just below the half. Currency signs, brackets and
  // underscores give no amount.
  const Case cases[] = {
      {text("1.234,56"), "1234.56"}, {text("1,234.56"), "1234.56"},
      {text("1 234,56"), "1234.56"}, {text("1234,56"), "1234.56"},
      {text("1,234"), "1.234"},      {text(" -7.50 "), "-7.50"},
      {text("€ 100"), std::nullopt}, {text("(100)"), std::nullopt},
      {text(""), std::nullopt},      {text("1_000"), std::nullopt},
      {number("1234.5"), "1234.50"}, {number("0.30000000000000004"), "0.30"},
      {number("1.005"), "1.01"},     {number("-2.5E2"), "-250.00"},
      {number("1E-3"), "0.00"},      {xlsx::Cell{xlsx::CellKind::Boolean, "true", true}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bookings::parse_amount_cell(c.cell), c.amount) << c.cell.text;
  }
}

TEST(TrialBalanceCells, AccountCellsAndHeaders) {
  EXPECT_EQ(bookings::parse_account_cell("0100 Gebouwen")->account_id, "0100");
  // No description, a number that is too short, one that is too long, a letter in front, and only
  // spaces after the number.
  for (std::string_view no : {"0100", "1 Kas", "123456789 Kas", "A100 Kas", "0100   "}) {
    EXPECT_FALSE(bookings::parse_account_cell(no)) << no;
  }
  using bookings::ColumnRole;
  // "vjp" decides even when "correctie" is there too, while "correctie" without "beginbalans" is
  // not enough to choose a column.
  EXPECT_EQ(bookings::classify_trial_balance_header("correctie vjp"), ColumnRole::YearEnd);
  EXPECT_EQ(bookings::classify_trial_balance_header("correctie"), ColumnRole::None);
  EXPECT_EQ(bookings::classify_trial_balance_header("correctie beginbalans"), ColumnRole::Correction);
  EXPECT_EQ(bookings::classify_trial_balance_header("interne saldi"), ColumnRole::Internal);
}

TEST(TrialBalanceSheet, AWorkbookThatInflatesBeyondTheCapsIsRefused) {
  // A few kilobytes that unpack to 40 MiB of shared strings: beyond the cap of one part.
  std::string huge = "<si><t>" + std::string(40u * 1024 * 1024, 'a') + "</t></si>";
  // The sheet is empty and no cell uses the string, so its unpacked size is the only thing that
  // can be refused.
  std::string bytes = xlsx::testing::XlsxBuilder().sheet("S", "").shared_strings({huge}).build();
  // Makes sure the file itself stays under 1 MiB; otherwise a refusal could be about the size of
  // the upload.
  ASSERT_LT(bytes.size(), 1024u * 1024);
  auto sheet = bookings::read_trial_balance_sheet(bytes);
  ASSERT_FALSE(sheet);
  EXPECT_TRUE(sheet.error().starts_with("kan xlsx niet openen: ")) << sheet.error();
}

}  // namespace
}  // namespace mendavor::api::testing
