// The exports module in-process: the six CSV files, the accountant bundle and the full data
// export, with their archives read back entry by entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api_fixture.h"
#include "exports/full_export.h"
#include "support/books.h"
#include "support/zip_entries.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::read_zip_entries;
using mendavor::testing::zip_names;
using mendavor::testing::ZipEntry;

const std::string kBom = "\xEF\xBB\xBF";

class ExportsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  }
  http::Response get(std::string_view target, const std::pair<std::string, std::string>& who) {
    return call("GET", fmt::format("/api/v1/exports{}", target), {who});
  }
  void run(std::string_view sql, const storage::Params& params = {}) {
    ASSERT_TRUE(pool().execute(sql, params)) << sql;
  }
  // The archive of a 200 answer, entry by entry.
  static std::vector<ZipEntry> entries_of(const http::Response& answer) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.headers.get("content-type"), "application/zip");
    auto entries = read_zip_entries(answer.body);
    EXPECT_TRUE(entries) << "not a ZIP archive";
    return entries.value_or(std::vector<ZipEntry>{});
  }
  static const ZipEntry* entry(const std::vector<ZipEntry>& entries, std::string_view name) {
    for (const ZipEntry& e : entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // A documents row of company `company`.
  void add_document(std::string_view company, std::string_view id, std::optional<std::int64_t> booking,
                    std::string_view filename, std::optional<std::string> data,
                    std::optional<std::string> path = std::nullopt, std::string_view uploaded_at = "2024-01-01") {
    // `data` is NOT NULL: a document kept in a file has an empty one.
    std::string bytes = data.value_or("");
    storage::Blob blob{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    run("INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, size_bytes, data, storage_path, "
        "uploaded_at) VALUES (?1, ?2, ?3, ?4, 'application/pdf', 0, ?5, ?6, ?7)",
        {id, company, booking, filename, blob, path, uploaded_at});
  }

  std::pair<std::string, std::string> root_;
  std::pair<std::string, std::string> clerk_;
};

// ---- CSV files

TEST_F(ExportsTest, RelationsCsvQuotesSeparatorsNeutralisesFormulasAndSortsByBytes) {
  run("INSERT INTO relations (company_id, id, name, contact, email) VALUES "
      "('default', '9', 'A;B \"C\"', NULL, 'a@b.nl'), ('default', '10', '=HYPERLINK(\"x\")', 'Jan', ''), "
      "('default', 'b', 'line\nbreak', ' spaced, ', '@home'), ('default', 'B', '-5', '+31 6', 'x'), "
      "('acme', '1', 'Other company', NULL, NULL)");
  auto answer = get("/csv/relations", root_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"relaties.csv\"");
  EXPECT_EQ(answer.body,
            kBom +
                "id;naam;contact;telefoon;email;website;kvk;btw_land;btw_nummer;straat;postcode;plaats;land\n"
                "10;\"'=HYPERLINK(\"\"x\"\")\";Jan;;;;;NL;;;;;NL\n"
                "9;\"A;B \"\"C\"\"\";;;a@b.nl;;;NL;;;;;NL\n"
                "B;'-5;'+31 6;;x;;;NL;;;;;NL\n"
                "b;\"line\nbreak\"; spaced, ;;'@home;;;NL;;;;;NL\n");
  // Another company's file holds only its rows, under the same name.
  auto acme = get("/csv/relations?company_id=acme", clerk_);
  ASSERT_EQ(acme.status, 200) << acme.body;
  EXPECT_EQ(acme.headers.get("content-disposition"), "attachment; filename=\"relaties.csv\"");
  EXPECT_TRUE(acme.body.ends_with("\n1;Other company;;;;;;NL;;;;;NL\n")) << acme.body;
}

TEST_F(ExportsTest, TheOtherCsvFilesFollowTheirColumnRules) {
  run("INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) VALUES "
      "('default', 'V9', 'Negen', '9', '1510'), ('default', 'N', 'Min', '-1.5', NULL)");
  run("INSERT INTO booking_templates (id, company_id, name, journal_id, lines, is_recurring, recurrence_interval) "
      "VALUES ('t1', 'default', 'a', 'MEMO', '[]', 0, NULL), ('t2', 'default', 'b', 'MEMO', ' [1,2,3] ', 2, "
      "'monthly'), ('t3', 'default', 'c', 'MEMO', '{\"a\":1}', 1, NULL), ('t4', 'default', 'd', 'MEMO', '[1', 0, "
      "NULL)");
  run("DELETE FROM currencies");
  run("INSERT INTO currencies (code, name, symbol, decimals, active) VALUES ('AAA', 'A', 'a', 3, 0), "
      "('BBB', 'B', 'b', 2.5, 7), ('CCC', 'C', 'c', 'x', 1)");
  run("INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES ('USD', 'EUR', '0.92', "
      "'2024-01-01'), ('GBP', 'EUR', '1.17', '2024-02-01'), ('CHF', 'EUR', '1.05', '2024-02-01')");
  run("INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2023, 2, 'P2', '2023-02-01', '2023-02-28', 'Closed'), ('default', 2024, 1, 'P1', "
      "'2024-01-01', '2024-01-31', 'Open'), ('default', 2023, 1, 'P1', '2023-01-01', '2023-01-31', 'Closed')");
  struct Case {
    std::string route;
    std::string file;
    std::string body;
  };
  const Case cases[] = {
      {"vat-codes", "btw-codes.csv",
       "code;omschrijving;percentage;rekening_te_betalen;rekening_te_vorderen\nN;Min;-1.5;;\nV9;Negen;9;1510;\n"},
      {"templates", "sjablonen.csv",
       "id;naam;omschrijving;dagboek;aantal_regels;terugkerend;interval;laatste_gebruik\n"
       "t1;a;;MEMO;0;nee;;\nt2;b;;MEMO;3;ja;monthly;\nt3;c;;MEMO;0;ja;;\nt4;d;;MEMO;0;nee;;\n"},
      {"currencies", "valuta.csv", "code;naam;symbool;decimalen;actief\nAAA;A;a;3;nee\nBBB;B;b;2;ja\nCCC;C;c;2;ja\n"},
      {"exchange-rates", "wisselkoersen.csv",
       "datum;van;naar;koers\n2024-02-01;CHF;EUR;1.05\n2024-02-01;GBP;EUR;1.17\n2024-01-01;USD;EUR;0.92\n"},
      {"periods", "periodes.csv",
       "boekjaar;periode;omschrijving;begindatum;einddatum;status\n2024;1;P1;2024-01-01;2024-01-31;Open\n"
       "2023;1;P1;2023-01-01;2023-01-31;Closed\n2023;2;P2;2023-02-01;2023-02-28;Closed\n"},
  };
  for (const Case& c : cases) {
    auto answer = get("/csv/" + c.route, root_);
    ASSERT_EQ(answer.status, 200) << c.route << ": " << answer.body;
    EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"" + c.file + "\"") << c.route;
    EXPECT_EQ(answer.body, kBom + c.body) << c.route;
  }
  // The shared tables are the same whatever company is named; a company without rows gets the header.
  EXPECT_EQ(get("/csv/currencies?company_id=acme", clerk_).body, get("/csv/currencies", root_).body);
  EXPECT_EQ(get("/csv/vat-codes?company_id=acme", clerk_).body,
            kBom + "code;omschrijving;percentage;rekening_te_betalen;rekening_te_vorderen\n");
}

TEST_F(ExportsTest, CsvQueryFaultsAndCompanyReach) {
  auto twice = get("/csv/relations?company_id=a&company_id=b", root_);
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.headers.get("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(twice.body.starts_with("Failed to deserialize query string: ")) << twice.body;
  EXPECT_NE(twice.body.find("company_id"), std::string::npos) << twice.body;
  for (std::string_view route : {"relations", "vat-codes", "templates", "periods"}) {
    EXPECT_EQ(get(fmt::format("/csv/{}?company_id=beta", route), clerk_).status, 403) << route;
    EXPECT_EQ(get(fmt::format("/csv/{}?company_id=acme", route), clerk_).status, 200) << route;
  }
  // An empty company id is its own (empty) company, not "default", and no company has it.
  run("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Een')");
  EXPECT_EQ(
      get("/csv/relations?company_id=", root_).body,
      R"({"error":"Company '' not found","error_key":"error.not_found","error_params":{"entity":"Company","id":""}})");
}

// ---- accountant bundle

TEST_F(ExportsTest, AccountantBundleWithoutAttachmentsHoldsExactlyTheThreeFiles) {
  auto answer = get("/accountant?year=2024&include_attachments=false", root_);
  EXPECT_EQ(answer.headers.get("content-disposition"), "attachment; filename=\"accountant-bundle-default-2024.zip\"");
  auto entries = entries_of(answer);
  EXPECT_EQ(zip_names(entries), (std::vector<std::string>{"xaf-2024.xml", "proefbalans-2024.csv", "README.txt"}));
  for (const ZipEntry& e : entries) {
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.dos_time, 0) << e.name;
    EXPECT_EQ(e.dos_date, 0x21) << e.name;
  }
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].content.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile"));
  EXPECT_NE(entries[0].content.find("<fiscalYear>2024</fiscalYear>"), std::string::npos);
  EXPECT_EQ(entries[1].content, "Rekening;Omschrijving;Type;Debet;Credit;Saldo\nTOTAAL;;;0,00;0,00;0,00\n");
  auto readme = lines_of(entries[2].content);
  ASSERT_EQ(readme.size(), 16u) << entries[2].content;
  EXPECT_EQ(readme[0], "Accountants-export 2024");
  EXPECT_EQ(readme[1], std::string(50, '='));
  EXPECT_TRUE(readme[3].starts_with("Gegenereerd op: 20")) << readme[3];
  EXPECT_EQ(readme[3].size(), 16u + 16u);
  EXPECT_EQ(readme[4], "Bedrijf:        default");
  EXPECT_EQ(readme[5], "Boekjaar:       2024");
  EXPECT_EQ(readme[6], "Boekingen:      0");
  EXPECT_EQ(readme[10], "- xaf-2024.xml       XAF 3.2 audit file (primaire bron)");
  EXPECT_EQ(readme[11], "- proefbalans-2024.csv  Proefbalans (semicolon-separated, NL decimaal)");
  EXPECT_EQ(readme[12], "- README.txt           Dit bestand");
  EXPECT_EQ(readme[15], "De CSV is bedoeld voor snelle controle in Excel.");
}

TEST_F(ExportsTest, AccountantTrialBalanceAndReadMeOfABookedYear) {
  mendavor::testing::Books books(pool(), "acme");
  books.account("1000").account("1300").account("4000", "ProfitLoss").account("8000", "ProfitLoss").account("9999");
  run("UPDATE ledger_accounts SET description = '=SUM(\"A\";B)' WHERE company_id = 'acme' AND id = '8000'");
  run("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEMO', 'Memo', "
      "'Memorial')");
  books.book(2024, {{"1000", "10.99", "Debit"}, {"8000", "10.99", "Credit"}});
  books.book(2024, {{"1300", "100", "Debit"}, {"1300", "100.00", "Credit"}});
  books.book(2024, {{"4000", "5", "Debit", std::nullopt, "7.50"}, {"1000", "7.50", "Credit"}});
  books.book(2024, {{"9999", "50", "Debit"}, {"1000", "50", "Credit"}}, {.posted = false});
  books.book(2023, {{"9999", "60", "Debit"}, {"1000", "60", "Credit"}});
  run("INSERT INTO settings (company_id, key, value) VALUES ('acme', 'company_name', 'Acme BV'), "
      "('acme', 'company_kvk', '12345678')");

  auto entries = entries_of(get("/accountant?company_id=acme&year=2024", clerk_));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].content,
            "Rekening;Omschrijving;Type;Debet;Credit;Saldo\n"
            "1000;\"Rekening 1000\";Balans;10,99;7,50;3,49\n"
            "1300;\"Rekening 1300\";Balans;100,00;100,00;0,00\n"
            "4000;\"Rekening 4000\";W&V;7,50;0,00;7,50\n"
            "8000;\"'=SUM(''A'',B)\";W&V;0,00;10,99;-10,99\n"
            "TOTAAL;;;118,49;118,49;0,00\n");
  auto readme = lines_of(entries[2].content);
  ASSERT_EQ(readme.size(), 17u) << entries[2].content;
  EXPECT_EQ(readme[4], "Bedrijf:        Acme BV");
  EXPECT_EQ(readme[5], "KvK-nummer:     12345678");
  EXPECT_EQ(readme[6], "Boekjaar:       2024");
  EXPECT_EQ(readme[7], "Boekingen:      4");  // the unposted booking too

  // Books whose audit file would be invalid give no bundle: its XAF file is the primary source.
  run("UPDATE transaction_lines SET amount = '10.999' WHERE company_id = 'acme' AND transaction_id = 1");
  auto refused = get("/accountant?company_id=acme&year=2024", clerk_);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("booking 1 line 1: amount 10.999 has more than 2 decimals"), std::string::npos)
      << refused.body;
}

TEST_F(ExportsTest, AccountantDocumentsOfPostedBookingsOfTheYear) {
  mendavor::testing::Books books(pool(), "default");
  books.account("1000");
  run("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', 'Memo', "
      "'Memorial')");
  for (int i = 0; i < 7; ++i) books.book(2024, {{"1000", "1", "Debit"}, {"1000", "1", "Credit"}});
  books.book(2024, {{"1000", "1", "Debit"}}, {.posted = false});  // booking 8
  books.book(2023, {{"1000", "1", "Debit"}});                     // booking 9
  const std::filesystem::path folder = dir_ / "docs" / "default";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "f.pdf") << "on disk";
  std::ofstream(dir_ / "outside.pdf") << "secret";
  set("document_storage_path", (dir_ / "docs").string());
  add_document("default", "d1", 7, "scan/2024\\a.pdf", "AAA", std::nullopt, "2024-01-01");
  add_document("default", "d2", 7, "scan/2024\\a.pdf", "BBB", std::nullopt, "2024-01-02");  // same name: left out
  add_document("default", "d3", 3, "leeg.pdf", std::nullopt, std::nullopt);
  add_document("default", "d4", 2, "disk.pdf", std::nullopt, (folder / "f.pdf").string());
  add_document("default", "d5", 2, "weg.pdf", std::nullopt, (folder / "missing.pdf").string());
  add_document("default", "d6", 2, "buiten.pdf", std::nullopt, (folder / ".." / ".." / "outside.pdf").string());
  add_document("default", "d7", 2, "leeg-pad.pdf", "x", std::string());
  add_document("default", "d8", 8, "concept.pdf", "x");
  add_document("default", "d9", 9, "vorig-jaar.pdf", "x");
  add_document("acme", "d10", 7, "ander.pdf", "x");

  auto entries = entries_of(get("/accountant?year=2024", root_));
  EXPECT_EQ(zip_names(entries),
            (std::vector<std::string>{"xaf-2024.xml", "proefbalans-2024.csv", "README.txt", "documents/2__disk.pdf",
                                      "documents/3__leeg.pdf", "documents/7__scan_2024_a.pdf"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[3].content, "on disk");
  EXPECT_EQ(entries[4].content, "");
  EXPECT_EQ(entries[5].content, "AAA");
  EXPECT_EQ(entries[5].method, 8);
}

TEST_F(ExportsTest, AccountantQueryFaults) {
  for (std::string_view query : {"", "?year=abc", "?year=3000000000", "?year=2024&year=2025",
                                 "?year=2024&include_attachments=yes", "?year=2024&company_id=a&company_id=b"}) {
    auto answer = get(fmt::format("/accountant{}", query), root_);
    EXPECT_EQ(answer.status, 400) << query;
    EXPECT_EQ(answer.headers.get("content-type"), "text/plain; charset=utf-8") << query;
    EXPECT_TRUE(answer.body.starts_with("Failed to deserialize query string: ")) << query << ": " << answer.body;
  }
  auto invalid = get("/accountant?year=300000", root_);
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(body_json(invalid).find("error")->as_string(), "error.invalid_date|year=300000&month=1&day=1");
  EXPECT_EQ(get("/accountant?year=2024&company_id=beta", clerk_).status, 403);
}

TEST_F(ExportsTest, DownloadNamesEscapeQuotesAndBackslashesAndReplaceControlCharacters) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES (?1, 'A'), (?2, 'X')", {"a\"b\\c\r\nd", "x\"y"}));
  auto accountant = get("/accountant?year=2024&company_id=a%22b%5Cc%0D%0Ad", root_);
  EXPECT_EQ(accountant.headers.get("content-disposition"),
            "attachment; filename=\"accountant-bundle-a\\\"b\\\\c__d-2024.zip\"");
  auto full = get("/full?company_id=x%22y", root_);
  ASSERT_EQ(full.status, 200) << full.body;
  EXPECT_TRUE(full.headers.get("content-disposition")
                  .value_or("")
                  .starts_with("attachment; filename=\"mendavor-full-x\\\"y-20"));
}

// ---- full data export

TEST_F(ExportsTest, FullExportOfACompanyWithoutRows) {
  EXPECT_EQ(get("/full?company_id=nope", root_).status, 404);
  run("INSERT INTO companies (id, name) VALUES ('leeg', 'Leeg')");
  auto answer = get("/full?company_id=leeg", root_);
  auto entries = entries_of(answer);
  std::vector<std::string> expected{"company.json"};
  for (std::string_view table : exports::FULL_EXPORT_TABLES) expected.push_back(std::string(table) + ".json");
  expected.push_back("manifest.json");
  expected.push_back("README.txt");
  ASSERT_EQ(zip_names(entries), expected);
  EXPECT_TRUE(entries[0].content.starts_with("{\n  \"id\": \"leeg\",\n  \"name\": \"Leeg\",\n")) << entries[0].content;
  for (std::size_t i = 1; i <= 30; ++i) EXPECT_EQ(entries[i].content, "[]") << entries[i].name;
  for (const ZipEntry& e : entries) EXPECT_EQ(e.dos_date, 0x21) << e.name;

  const std::string& manifest = entries[31].content;
  EXPECT_FALSE(manifest.ends_with("\n"));
  auto parsed = json::parse(manifest);
  ASSERT_TRUE(parsed) << manifest;
  EXPECT_EQ(parsed->find("format")->as_string(), "mendavor-full-export");
  EXPECT_EQ(parsed->find("format_version")->as_i64(), 2);
  EXPECT_EQ(parsed->find("company_id")->as_string(), "leeg");
  EXPECT_EQ(parsed->find("mendavor_version")->as_string(), "0.94.0");
  EXPECT_EQ(parsed->find("attachments_layout")->as_string(), "documents/<id>__<filename>");
  EXPECT_EQ(parsed->find("attachments_total_bytes")->as_i64(), 0);
  EXPECT_TRUE(parsed->find("exported_at")->as_string().ends_with("+00:00"));
  const auto& counts = parsed->find("row_counts")->as_object();
  ASSERT_EQ(counts.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(counts[i].first, exports::FULL_EXPORT_TABLES[i]);
    EXPECT_EQ(counts[i].second.as_i64(), 0);
  }
  EXPECT_TRUE(manifest.starts_with("{\n  \"format\": \"mendavor-full-export\",\n  \"format_version\": 2,\n"))
      << manifest;
  EXPECT_NE(manifest.find("\"row_counts\": {\n    \"relations\": 0,\n    \"relation_bank_accounts\": 0,"),
            std::string::npos);

  auto readme = lines_of(entries[32].content);
  ASSERT_EQ(readme.size(), 49u);
  EXPECT_EQ(readme[3], "Bedrijf:    leeg");
  EXPECT_EQ(readme[4], "Versie:     Mendavor 0.94.0");
  EXPECT_EQ(readme[8], "rechtstreeks gedumpt uit de database. Per tabel \xC3\xA9\xC3\xA9n bestand.");
  EXPECT_EQ(readme[14], "- company.json       Bedrijfsgegevens");
  EXPECT_EQ(readme[16], "- relations.json");
  EXPECT_EQ(readme[45], "- budgets.json");
  EXPECT_EQ(readme[48], "bevatten. Behandel deze ZIP als vertrouwelijk.");
}

TEST_F(ExportsTest, FullExportDumpsRowsKeepsSecretsSealedAndAddsDocuments) {
  run("UPDATE companies SET name = 'Mijn BV', city = 'Utrecht' WHERE id = 'default'");
  run("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Een \"1\"'), ('acme', 'R2', 'Twee')");
  run("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'smtp_password', 'enc:v1:QUJD'), "
      "('default', 'mailbox_imap_password', 'hunter2'), ('default', 'kvk_api_key', ''), "
      "('default', 'company_name', 'hunter3')");
  const std::filesystem::path folder = dir_ / "docs" / "default";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "f.pdf") << "0123456789";
  set("document_storage_path", (dir_ / "docs").string());
  add_document("default", "d1", std::nullopt, "a/b\\c.pdf", "abc", std::nullopt, "2024-01-01");
  add_document("default", "d2", 5, "disk.pdf", std::nullopt, (folder / "f.pdf").string(), "2024-01-02");
  add_document("default", "d3", 5, "weg.pdf", std::nullopt, (folder / "missing.pdf").string(), "2024-01-03");
  add_document("default", "d4", 5, "leeg.pdf", std::nullopt, std::nullopt, "2024-01-04");

  auto answer = get("/full", root_);
  auto entries = entries_of(answer);
  EXPECT_TRUE(answer.headers.get("content-disposition")
                  .value_or("")
                  .starts_with("attachment; filename=\"mendavor-full-default-20"));
  const std::string company = entries[0].content;
  EXPECT_TRUE(company.starts_with("{\n  \"id\": \"default\",\n  \"name\": \"Mijn BV\",\n  \"tax_ident\": null,"))
      << company;
  EXPECT_NE(company.find("\"city\": \"Utrecht\""), std::string::npos);

  const ZipEntry* relations = entry(entries, "relations.json");
  ASSERT_TRUE(relations);
  auto rows = json::parse(relations->content);
  ASSERT_TRUE(rows && rows->is_array()) << relations->content;
  ASSERT_EQ(rows->as_array().size(), 1u);
  EXPECT_EQ(rows->as_array()[0].find("name")->as_string(), "Een \"1\"");
  EXPECT_EQ(rows->as_array()[0].find("company_id")->as_string(), "default");

  const ZipEntry* documents = entry(entries, "documents.json");
  ASSERT_TRUE(documents);
  EXPECT_EQ(documents->content.find("\"data\""), std::string::npos) << documents->content;
  EXPECT_NE(documents->content.find("\"storage_path\""), std::string::npos);

  const ZipEntry* settings = entry(entries, "settings.json");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->content.find("hunter2"), std::string::npos);
  EXPECT_NE(settings->content.find("\"key\":\"mailbox_imap_password\",\"value\":null"), std::string::npos);
  EXPECT_NE(settings->content.find("\"key\":\"smtp_password\",\"value\":\"enc:v1:QUJD\""), std::string::npos);
  EXPECT_NE(settings->content.find("\"key\":\"kvk_api_key\",\"value\":\"\""), std::string::npos);
  EXPECT_NE(settings->content.find("\"key\":\"company_name\",\"value\":\"hunter3\""), std::string::npos);
  EXPECT_EQ(entry(entries, "exchange_rates.json")->content, "[]");

  std::vector<std::string> document_entries;
  for (const ZipEntry& e : entries) {
    if (e.name.starts_with("documents/")) document_entries.push_back(e.name + "=" + e.content);
  }
  EXPECT_EQ(document_entries,
            (std::vector<std::string>{"documents/d1__a_b_c.pdf=abc", "documents/d2__disk.pdf=0123456789",
                                      "documents/d4__leeg.pdf="}));
  auto manifest = json::parse(entry(entries, "manifest.json")->content);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->find("attachments_total_bytes")->as_i64(), 13);
  const auto& counts = manifest->find("row_counts")->as_object();
  EXPECT_EQ(counts[0].second.as_i64(), 1);   // relations
  EXPECT_EQ(counts[12].second.as_i64(), 4);  // documents
  EXPECT_EQ(entries.back().name, "README.txt");
}

TEST_F(ExportsTest, FullExportFailsWholeOnABlobInAnotherColumnAndReachesOnlyTheCallersCompanies) {
  run("INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', X'00FF')");
  auto answer = get("/full", root_);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(error_key(answer), "error.storage");
  EXPECT_EQ(get("/full?company_id=beta", clerk_).status, 403);
  EXPECT_EQ(get("/full?company_id=acme", clerk_).status, 200);
}

TEST_F(ExportsTest, TheTwentyFirstFullExportWithinFiveMinutesIsRefused) {
  clock::set_for_testing(clock::now());
  // A query that cannot be read costs no attempt.
  EXPECT_EQ(get("/full?company_id=a&company_id=b", root_).status, 400);
  run("INSERT INTO companies (id, name) VALUES ('leeg', 'Leeg')");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(get("/full?company_id=leeg", root_).status, 200) << i;
  auto refused = get("/full?company_id=leeg", root_);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.export.rate_limited");
  EXPECT_EQ(get("/full?company_id=acme", clerk_).status, 200);  // another caller
  clock::set_for_testing(clock::now() + std::chrono::minutes(6));
  EXPECT_EQ(get("/full?company_id=leeg", root_).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
