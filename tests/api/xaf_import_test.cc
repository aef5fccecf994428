// The peek and the import of audit files through the router in-process: the round trip of an
// export into a new company, the opening-balance modes, CLAIR files in UTF-8 and ISO-8859-1, the
// refusals that write nothing, and the refusal of a file whose bookings an earlier import brought.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "api/parse_gate.h"
#include "api_fixture.h"
#include "ledger/books.h"
#include "support/books.h"
#include "support/xaf_schema.h"
#include "xaf/audit_file_import.h"
#include "xaf/audit_file_reader.h"

namespace mendavor::api::testing {
namespace {

std::string form(std::string_view file) {
  return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xaf\"\r\n\r\n" + std::string(file) +
         "\r\n--B--\r\n";
}

// The text without the line breaks and indentation between elements.
std::string compact(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A CLAIR file: journal 70 of a type outside the known table, a line with debit 0 and credit
// 25.5, and an account of type "Winst & Verlies". `name` is the company name as bytes.
std::string clair_file(std::string_view declaration, std::string_view name) {
  return std::string(declaration) +
         "<auditfile><header><auditfileVersion>CLAIR2.00.00</auditfileVersion><companyID>x</companyID>"
         "<companyName>" +
         std::string(name) +
         "</companyName><fiscalYear>2024</fiscalYear><startDate>2024-01-01</startDate>"
         "<endDate>2024-12-31</endDate><dateCreated>2024-05-06</dateCreated></header>"
         "<generalLedger><ledgerAccount><accountID>1000</accountID><accountDesc>Kas</accountDesc>"
         "<accountType>Balans</accountType></ledgerAccount><ledgerAccount><accountID>8000</accountID>"
         "<accountDesc>Omzet</accountDesc><accountType>Winst &amp; Verlies</accountType></ledgerAccount>"
         "</generalLedger><transactions><numberEntries>2</numberEntries><totalDebit>25.5</totalDebit>"
         "<totalCredit>25.5</totalCredit><journal><journalID>70</journalID><description>Inkoop</description>"
         "<type>Inkoopboek</type><transaction><transactionID>1</transactionID><period>3</period>"
         "<transactionDate>2024-03-15</transactionDate><line><recordID>1</recordID><accountID>1000</accountID>"
         "<debitAmount>25.5</debitAmount><creditAmount>0</creditAmount></line><line><recordID>2</recordID>"
         "<accountID>8000</accountID><debitAmount>0</debitAmount><creditAmount>25.5</creditAmount></line>"
         "</transaction></journal></transactions></auditfile>";
}

class XafImportTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
  }
  http::Response post(std::string_view route, std::string_view query, std::string body,
                      std::optional<std::pair<std::string, std::string>> who = std::nullopt) {
    return call("POST", fmt::format("/api/v1/xaf/{}{}", route, query),
                {who.value_or(root_), {"content-type", "multipart/form-data; boundary=B"}}, std::move(body));
  }
  std::string export_of(std::string_view company, int year = 2024) {
    auto answer = call("GET", fmt::format("/api/v1/xaf/export?company_id={}&year={}", company, year), {root_});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }
  // The JSON answer, checked for success.
  json::Value ok(const http::Response& answer) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    return body_json(answer);
  }
  static std::string text(const json::Value& body, std::string_view key) {
    const json::Value* value = body.find(key);
    return value ? json::to_string(*value) : "(absent)";
  }
  // Two bookings of 2024 in company default ("Mijn Administratie", as the seed names it outside
  // tests), the first in an Opening journal, with the year's periods; then `more` bookings of four
  // lines in the memorial journal.
  void default_books(int more = 0) {
    ASSERT_TRUE(pool().execute("UPDATE companies SET name = 'Mijn Administratie' WHERE id = 'default'"));
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2024));
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES "
                       "('default', 'BEG', 'Beginbalans', 'Opening'), ('default', 'MEMO', 'Memoriaal', 'Memorial')"));
    mendavor::testing::Books books(pool(), "default");
    books.account("1000").account("8000", "ProfitLoss");
    books.book(2024, {{"1000", "100.00", "Debit"}, {"8000", "100.00", "Credit"}}, {.period = 1, .journal = "BEG"});
    books.book(2024, {{"1000", "12.10", "Debit"}, {"8000", "12.10", "Credit"}}, {.period = 3});
    for (int i = 0; i < more; ++i) {
      std::string amount = fmt::format("{}.{:02}", 10 + i, i % 100);
      books.book(2024,
                 {{"1000", amount, "Debit"},
                  {"8000", amount, "Credit"},
                  {"1000", "0.01", "Debit"},
                  {"8000", "0.01", "Credit"}},
                 {.period = i % 12 + 1});
    }
    ASSERT_TRUE(pool().execute(
        "INSERT INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', ?1)", {2 + more}));
  }
  // A booking of two lines of 7.00 in the memorial journal of company default, under `id`.
  void late_booking(std::int64_t id, int year) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "VALUES ('default', ?1, 'MEMO', 'Later', 5, ?2, ?3)",
        {id, year, fmt::format("{}-05-20", year)}));
    for (auto [nr, account, side] : {std::tuple{1, "1000", "Debit"}, std::tuple{2, "8000", "Credit"}}) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit) VALUES ('default', ?1, ?2, ?3, ?4, 'Later', '7.00', ?5)",
          {id, nr, account, fmt::format("{}-05-20", year), side}));
    }
  }
  // What a bookkeeper reads of the company's 2024: its trial balance and its number of bookings.
  std::pair<std::string, std::int64_t> books_of(std::string_view company) {
    auto balance =
        call("GET", fmt::format("/api/v1/reports/trial-balance?company_id={}&fiscal_year=2024", company), {root_});
    EXPECT_EQ(balance.status, 200) << balance.body;
    return {balance.body, count("SELECT COUNT(*) FROM transactions WHERE company_id = ?1", {std::string(company)})};
  }
  // A parameter of an error answer.
  static std::string param(const http::Response& answer, std::string_view name) {
    const json::Value body = body_json(answer);
    const json::Value* params = body.is_object() ? body.find("error_params") : nullptr;
    const json::Value* value = params && params->is_object() ? params->find(name) : nullptr;
    return value ? value->as_string() : "(absent)";
  }
  // The bookings `first` to `last` of the company deleted through the bulk route.
  void delete_bookings(std::string_view company, std::int64_t first, std::int64_t last) {
    std::string ids;
    for (std::int64_t id = first; id <= last; ++id) ids += fmt::format("{}{}", ids.empty() ? "" : ",", id);
    auto deleted = call("POST", "/api/v1/transactions/bulk", {root_, {"content-type", "application/json"}},
                        fmt::format(R"({{"company_id":"{}","ids":[{}],"action":"delete"}})", company, ids));
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(text(body_json(deleted), "failed_count"), "0") << deleted.body;
  }
  std::int64_t companies() { return count("SELECT COUNT(*) FROM companies"); }
  // The first column of each row of `sql` on `company`, as text.
  std::vector<std::string> texts(std::string_view sql, std::string_view company) {
    auto rows = pool().fetch_all(sql, {company});
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<std::string> out;
    if (rows) {
      for (const auto& row : *rows) out.push_back(std::get<std::string>(row.at(0)));
    }
    return out;
  }
  std::pair<std::string, std::string> root_;
};

TEST_F(XafImportTest, PeekAndImportOfAnExportWithItsOpeningModes) {
  default_books();
  const std::string file = export_of("default");

  auto peek = post("peek", "", form(file));
  ASSERT_EQ(peek.status, 200) << peek.body;
  EXPECT_EQ(peek.body,
            R"({"fiscal_year":2024,"company_name":"Mijn Administratie","start_date":"2024-01-01",)"
            R"("end_date":"2024-12-31","transactions":2,"ledger_accounts":2,"relations":0,"encoding_fallback":false,)"
            R"("already_imported":null})");
  // A fiscal year that is no integer is the year of the start date; without one, the file is refused.
  auto bad = post("peek", "",
                  form(replaced(replaced(file, "<fiscalYear>2024</fiscalYear>", "<fiscalYear>2024.0</fiscalYear>"),
                                "<startDate>2024-01-01</startDate>", "<startDate>x</startDate>")));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(text(body_json(bad), "error"), R"("XAF parse error: invalid type: string \"2024.0\", expected i32")");
  EXPECT_EQ(error_key(bad), "error.import");

  auto first = ok(post("import", "?company_id=imp1", form(file)));
  EXPECT_EQ(text(first, "status"), R"("imported")");
  EXPECT_EQ(text(first, "company_id"), R"("imp1")");
  EXPECT_EQ(text(first, "company_name"), R"("Mijn Administratie")");
  EXPECT_EQ(text(first, "opening_balance_mode_applied"), R"("merge")");
  EXPECT_EQ(text(first, "opening_balance_overlap_detected"), "false");
  EXPECT_EQ(text(first, "journals"), "2");
  EXPECT_EQ(text(first, "ledger_accounts"), "2");
  EXPECT_EQ(text(first, "transactions"), "2");
  EXPECT_EQ(text(first, "transaction_lines"), "4");
  EXPECT_EQ(text(first, "total_debit"), R"("112.10")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'imp1' AND name = 'Mijn Administratie'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE company_id = 'imp1' AND fiscal_year = 2024"), 12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE company_id = 'imp1' AND is_system = 1"), 5);
  // The round trip: the new company's export is the original but for the company's id.
  EXPECT_EQ(export_of("imp1"),
            replaced(file, "<companyIdent>default</companyIdent>", "<companyIdent>imp1</companyIdent>"));

  // The same file again is refused (TheSameFileTwiceIsRefused...); the opening modes are met with
  // files of other books of the same year, which share the master data and the opening journal.
  auto other_books = [&](int n) {
    return replaced(file, "<companyIdent>default</companyIdent>",
                    fmt::format("<companyIdent>elders{}</companyIdent>", n));
  };
  auto again = ok(post("import", "?company_id=imp1", form(other_books(1))));
  for (std::string_view key : {"relations", "ledger_accounts", "vat_codes", "journals"}) {
    EXPECT_EQ(text(again, key), "0") << key;
  }
  EXPECT_EQ(text(again, "opening_balance_overlap_detected"), "true");
  EXPECT_EQ(text(again, "opening_balance_mode_applied"), R"("keep_existing")");
  EXPECT_EQ(text(again, "opening_balance_rows_skipped"), "1");
  EXPECT_EQ(text(again, "transactions"), "1");

  // What points at the opening booking that an overwrite removes goes as the booking delete does it.
  auto opening = count("SELECT id FROM transactions WHERE company_id = 'imp1' AND journal_id = 'BEG'");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, required_group_id, status) "
      "VALUES ('ar1', 'imp1', ?1, 'r', 'g', 'pending')",
      {opening}));
  auto overwrite = ok(post("import", "?company_id=imp1&opening_balance_mode=overwrite", form(other_books(2))));
  EXPECT_EQ(text(overwrite, "opening_balance_mode_applied"), R"("overwrite")");
  EXPECT_EQ(text(overwrite, "opening_balance_overlap_detected"), "true");
  EXPECT_EQ(text(overwrite, "transactions"), "2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'imp1' AND journal_id = 'BEG'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'imp1'"), 4);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'imp1' AND transaction_id = ?1", {opening}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE id = 'ar1' AND status = 'cancelled' "
                  "AND decision_reason = 'auto: tx verwijderd'"),
            1);
  // Any other mode stores the file's opening bookings beside the existing ones.
  auto merged = ok(post("import", "?company_id=imp1&opening_balance_mode=Overwrite", form(other_books(3))));
  EXPECT_EQ(text(merged, "opening_balance_mode_applied"), R"("Overwrite")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'imp1' AND journal_id = 'BEG'"), 2);
}

// The same file twice into one company: refused whatever the opening-balance mode, naming the
// first import, and the books stay as they were. The peek tells it beforehand, for that company.
TEST_F(XafImportTest, TheSameFileTwiceIsRefusedAndTheBooksStayAsTheyWere) {
  default_books(3);
  const std::string file = export_of("default");
  ok(post("import", "?company_id=twice", form(file)));
  const auto books = books_of("twice");
  ASSERT_EQ(books.second, 5);
  for (std::string_view mode : {"", "&opening_balance_mode=overwrite", "&opening_balance_mode=merge"}) {
    auto again = post("import", fmt::format("?company_id=twice{}", mode), form(file));
    EXPECT_EQ(again.status, 409) << mode << " " << again.body;
    EXPECT_EQ(error_key(again), "error.xaf.already_imported");
    EXPECT_EQ(param(again, "match"), "file");
    EXPECT_EQ(param(again, "import_id"), "1");
    EXPECT_EQ(param(again, "file_name"), "a.xaf");
    EXPECT_EQ(param(again, "fiscal_year"), "2024");
    EXPECT_EQ(param(again, "transactions"), "5");
    EXPECT_EQ(param(again, "first_booking_id"), "1");
    EXPECT_EQ(param(again, "last_booking_id"), "5");
    EXPECT_NE(param(again, "imported_at"), "");
    EXPECT_EQ(books_of("twice"), books) << mode;
  }

  const json::Value peek = ok(post("peek", "?company_id=twice", form(file)));
  const json::Value* earlier = peek.find("already_imported");
  ASSERT_TRUE(earlier && earlier->is_object()) << json::to_string(peek);
  EXPECT_EQ(text(*earlier, "import_id"), "1");
  EXPECT_EQ(text(*earlier, "file_name"), R"("a.xaf")");
  EXPECT_EQ(text(*earlier, "match"), R"("file")");
  EXPECT_EQ(text(*earlier, "first_booking_id"), "1");
  EXPECT_EQ(text(*earlier, "last_booking_id"), "5");
  // Another company has not seen the file, and takes it.
  EXPECT_EQ(text(ok(post("peek", "?company_id=acme", form(file))), "already_imported"), "null");
  EXPECT_EQ(text(ok(post("import", "?company_id=acme", form(file))), "transactions"), "5");
  // The peek tells about a company only to whom reaches it.
  const auto clerk = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  EXPECT_EQ(post("peek", "?company_id=twice", form(file), clerk).status, 403);
  EXPECT_NE(text(ok(post("peek", "?company_id=acme", form(file), clerk)), "already_imported"), "null");
}

// A new export of the same books and year differs in its creation date and layout: its bookings
// are the first import's, and it is refused; so is a later export of the year that holds them and
// more, and a CLAIR file read again in other bytes.
TEST_F(XafImportTest, TheSameBookingsInOtherBytesAreRefused) {
  default_books(2);
  const std::string file = export_of("default");
  ok(post("import", "?company_id=again", form(file)));
  const std::string clair = clair_file("", "Klok");
  ok(post("import", "?company_id=again", form(clair)));
  const auto books = books_of("again");

  std::string redated = file;
  const auto created = redated.find("<dateCreated>");
  ASSERT_NE(created, std::string::npos);
  redated.replace(created + 13, 10, "2001-02-03");
  late_booking(100, 2024);
  const std::string more = export_of("default");
  const std::pair<std::string, std::string> cases[] = {
      {"another creation date", redated},
      {"no white space between the elements", compact(file)},
      {"the year's bookings with one more", more},
      {"the CLAIR file with an XML declaration", "<?xml version=\"1.0\"?>\n" + clair},
  };
  for (const auto& [name, body] : cases) {
    auto peek = ok(post("peek", "?company_id=again", form(body)));
    EXPECT_EQ(text(*peek.find("already_imported"), "match"), R"("bookings")") << name;
    auto refused = post("import", "?company_id=again", form(body));
    EXPECT_EQ(refused.status, 409) << name << ": " << refused.body;
    EXPECT_EQ(error_key(refused), "error.xaf.already_imported") << name;
    EXPECT_EQ(param(refused, "match"), "bookings") << name;
    EXPECT_EQ(books_of("again"), books) << name;
  }
  EXPECT_EQ(param(post("import", "?company_id=again", form(more)), "import_id"), "1");
  auto clair_again = post("import", "?company_id=again", form(clair));
  EXPECT_EQ(param(clair_again, "match"), "file");
  EXPECT_EQ(param(clair_again, "import_id"), "2");
  EXPECT_EQ(books_of("again"), books);
}

// What is not an earlier import's comes in: another year of the same books, the same year of other
// books, and bookings of the year that the first file did not hold.
TEST_F(XafImportTest, OtherYearsOtherBooksAndNewBookingsOfTheYearImport) {
  default_books();
  const std::string file = export_of("default");
  ok(post("import", "?company_id=parts", form(file)));

  late_booking(100, 2025);
  EXPECT_EQ(text(ok(post("import", "?company_id=parts", form(export_of("default", 2025)))), "transactions"), "1");
  const std::string other =
      replaced(file, "<companyName>Mijn Administratie</companyName>", "<companyName>Andere BV</companyName>");
  EXPECT_EQ(text(ok(post("import", "?company_id=parts&opening_balance_mode=merge", form(other))), "transactions"), "2");
  // The source's year without the two bookings imported, and with one new one.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id IN (1, 2)"));
  late_booking(101, 2024);
  EXPECT_EQ(text(ok(post("import", "?company_id=parts", form(export_of("default")))), "transactions"), "1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'parts'"), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_file_imports WHERE company_id = 'parts'"), 4);
}

// A file is imported again on purpose by deleting the bookings of its earlier import (the refusal
// names their numbers): while one of them is left the file is still refused.
TEST_F(XafImportTest, DeletingTheEarlierImportsBookingsLetsTheFileInAgain) {
  default_books(1);
  const std::string file = export_of("default");
  ok(post("import", "?company_id=redo", form(file)));
  auto refused = post("import", "?company_id=redo", form(file));
  ASSERT_EQ(refused.status, 409) << refused.body;
  const std::int64_t first = std::stoll(param(refused, "first_booking_id"));
  const std::int64_t last = std::stoll(param(refused, "last_booking_id"));
  ASSERT_EQ(last - first, 2);

  delete_bookings("redo", first, last - 1);
  EXPECT_EQ(post("import", "?company_id=redo", form(file)).status, 409);
  EXPECT_NE(text(ok(post("peek", "?company_id=redo", form(file))), "already_imported"), "null");
  // A file of the same bookings in other bytes likewise.
  EXPECT_EQ(post("import", "?company_id=redo", form(compact(file))).status, 409);

  delete_bookings("redo", last, last);
  EXPECT_EQ(text(ok(post("peek", "?company_id=redo", form(file))), "already_imported"), "null");
  EXPECT_EQ(text(ok(post("import", "?company_id=redo", form(file))), "transactions"), "3");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'redo'"), 3);
  // The new import counts in its turn.
  auto second = post("import", "?company_id=redo", form(file));
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(param(second, "import_id"), "2");
  EXPECT_EQ(param(second, "first_booking_id"), std::to_string(last + 1));
}

TEST_F(XafImportTest, ClairFilesInUtf8AndLatin1) {
  const std::string utf8 = clair_file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "Caf\xC3\xA9 UTF");
  const std::string latin1 = clair_file("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "Caf\xE9");
  auto peek = ok(post("peek", "", form(latin1)));
  EXPECT_EQ(text(peek, "company_name"), "\"Caf\u00e9\"");
  EXPECT_EQ(text(peek, "transactions"), "1");
  EXPECT_EQ(text(ok(post("peek", "", form(utf8))), "company_name"), "\"Caf\u00e9 UTF\"");

  auto imported = ok(post("import", "?company_id=clair1", form(latin1)));
  EXPECT_EQ(text(imported, "company_name"), "\"Caf\u00e9\"");
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE company_id = 'clair1' AND id = '70' "
                  "AND journal_type = 'Memorial'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'clair1' AND name = 'Caf\u00e9'"), 1);
  std::string exported = compact(export_of("clair1"));
  EXPECT_NE(exported.find("<amnt>25.5</amnt><amntTp>C</amntTp>"), std::string::npos) << exported;
  EXPECT_NE(exported.find("<accID>8000</accID><accDesc>Omzet</accDesc><accTp>P</accTp>"), std::string::npos);
  EXPECT_NE(exported.find("<jrnTp>M</jrnTp>"), std::string::npos);
}

// Files of other programs that the schema accepts: each peeks and imports, and the company's
// export is valid again.
TEST_F(XafImportTest, FilesOfOtherProgramsImport) {
  default_books();
  const std::string file = export_of("default");
  const std::size_t memo = file.find("<jrnID>MEMO</jrnID>");
  auto in_memo = [&](std::string_view from, std::string_view to) {
    std::string text = file;
    text.replace(text.find(from, memo), from.size(), to);
    return text;
  };
  const std::string company_head_end = "</taxRegIdent>";
  struct Case {
    std::string name;
    std::string file;
    std::string check;  // a query on company ?1 that must count 1
    bool fallback = false;
  };
  const Case cases[] = {
      {"journal type Z", in_memo("<jrnTp>M</jrnTp>", "<jrnTp>Z</jrnTp>"),
       "SELECT COUNT(*) FROM journals WHERE company_id = ?1 AND id = 'MEMO' AND journal_type = 'Memorial'"},
      {"a line number repeated in a booking", in_memo("<nr>2</nr>", "<nr>1</nr>"),
       "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND line_nr = 2 AND amount = '12.10'"},
      {"text line numbers", in_memo("<nr>2</nr>", "<nr>String</nr>"),
       "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND line_nr = 2 AND amount = '12.10'"},
      {"an address number of text",
       replaced(file, company_head_end, company_head_end + "<streetAddress><number>String</number></streetAddress>"),
       "SELECT COUNT(*) FROM companies WHERE id = ?1"},
      {"Latin-1 under a UTF-8 declaration",
       replaced(file, "<companyName>Mijn Administratie</companyName>", "<companyName>Caf\xE9</companyName>"),
       "SELECT COUNT(*) FROM companies WHERE id = ?1 AND name = 'Caf\u00e9'", true},
      {"a CLAIR file whose lines share a recordID",
       replaced(clair_file("", "Gedeeld"), "<recordID>2</recordID>", "<recordID>1</recordID>"),
       "SELECT COUNT(*) FROM transaction_lines WHERE company_id = ?1 AND line_nr = 2 AND debit_credit = 'Credit'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string company = fmt::format("other{}", ++n);
    auto peek = ok(post("peek", "", form(c.file)));
    EXPECT_EQ(text(peek, "encoding_fallback"), c.fallback ? "true" : "false") << c.name;
    auto imported = post("import", "?company_id=" + company, form(c.file));
    ASSERT_EQ(imported.status, 200) << c.name << ": " << imported.body;
    EXPECT_EQ(count(c.check, {company}), 1) << c.name;
    EXPECT_EQ(xaf::testing::schema_errors(export_of(company)), "") << c.name;
  }
}

// A line booked in another currency comes back whole from the audit file: its amount in that
// currency, the currency, its base amount and the rate of the booking, so the books and their
// next export are the same. A booking whose lines do not all name one currency stays in the base
// currency; a currency the system does not keep is refused.
TEST_F(XafImportTest, ALineInAnotherCurrencyComesBackWhole) {
  default_books();
  // In a journal of its own, so that the import numbers the bookings as the books do.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', 'VK', 'Verkoop', 'Sales');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "currency, exchange_rate) VALUES ('default', 3, 'VK', 'Factuur USD', 4, 2024, '2024-04-02', 'USD', '0.9');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, base_amount) VALUES "
      "('default', 3, 1, '1000', '2024-04-02', 'd', '1000.00', 'Debit', '900.00'), "
      "('default', 3, 2, '8000', '2024-04-02', 'c', '1000.00', 'Credit', '900.00');"
      "UPDATE sequences SET value = 3 WHERE company_id = 'default' AND name = 'transaction_id';"));
  const std::string file = export_of("default");
  ASSERT_NE(compact(file).find("<currency><curCode>USD</curCode><curAmnt>1000.00</curAmnt></currency>"),
            std::string::npos);
  const std::string lines_sql =
      "SELECT t.currency || ' ' || IFNULL(t.exchange_rate, '-') || ' ' || l.amount || ' ' || "
      "IFNULL(l.base_amount, '-') FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id "
      "AND l.transaction_id = t.id WHERE t.company_id = ?1 AND t.description = 'Factuur USD' ORDER BY l.line_nr";

  ok(post("import", "?company_id=usd1", form(file)));
  EXPECT_EQ(texts(lines_sql, "usd1"), (std::vector<std::string>{"USD 0.9 1000.00 900.00", "USD 0.9 1000.00 900.00"}));
  auto [original, bookings] = books_of("default");
  EXPECT_EQ(books_of("usd1").first, replaced(original, R"("company_id":"default")", R"("company_id":"usd1")"));
  EXPECT_EQ(export_of("usd1"),
            replaced(file, "<companyIdent>default</companyIdent>", "<companyIdent>usd1</companyIdent>"));

  // Other books of the same year (not refused as the same file), with the currency changed.
  auto other = [&](std::string_view ident, std::string_view first_code, std::string_view second_code) {
    std::string text =
        replaced(file, "<companyIdent>default</companyIdent>", fmt::format("<companyIdent>{}</companyIdent>", ident));
    text = replaced(text, "<curCode>USD</curCode>", fmt::format("<curCode>{}</curCode>", first_code));
    return replaced(text, "<curCode>USD</curCode>", fmt::format("<curCode>{}</curCode>", second_code));
  };
  ok(post("import", "?company_id=usd2", form(other("mixed", "USD", "GBP"))));
  EXPECT_EQ(texts(lines_sql, "usd2"), (std::vector<std::string>{"EUR - 900.00 -", "EUR - 900.00 -"}));
  EXPECT_EQ(books_of("usd2").first, replaced(original, R"("company_id":"default")", R"("company_id":"usd2")"));

  auto unknown = post("import", "?company_id=usd3", form(other("unknown", "XYZ", "XYZ")));
  EXPECT_EQ(unknown.status, 400) << unknown.body;
  EXPECT_NE(unknown.body.find("currency 'XYZ' is not one of the system's currencies"), std::string::npos)
      << unknown.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'usd3'"), 0);
}

TEST_F(XafImportTest, RefusalsWriteNothing) {
  default_books();
  const std::string file = export_of("default");
  const std::string clair = clair_file("", "X");
  struct Case {
    std::string query;
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"?company_id=n1", form(replaced(clair, "<debitAmount>25.5</debitAmount>", "<debitAmount>12,50</debitAmount>")),
       400, "Invalid debitAmount '12,50': Invalid decimal: unknown character"},
      {"?company_id=n1", form(replaced(clair, "<fiscalYear>2024</fiscalYear>", "")), 400,
       "Invalid fiscalYear: cannot parse integer from empty string"},
      {"?company_id=n1", form(replaced(clair, "<fiscalYear>2024</fiscalYear>", "<fiscalYear>99999</fiscalYear>")), 400,
       "Invalid fiscalYear: input is out of range"},
      {"?company_id=n1", "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nx\r\n" + form(file), 400,
       "XAF parse error: "},
      {"?company_id=n1", "--B--\r\n", 400, "No file uploaded"},
      {"?company_id=", form(file), 400, "error.company.id_required"},
      {"?company_id=%20", form(file), 400, "error.company.id_required"},
  };
  const auto before = count("SELECT COUNT(*) FROM transactions");
  for (const Case& c : cases) {
    auto answer = post("import", c.query, c.body);
    EXPECT_EQ(answer.status, c.status) << c.query << " " << answer.body;
    const json::Value body = body_json(answer);
    std::string error = body.is_object() && body.find("error") ? body.find("error")->as_string() : answer.body;
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(companies(), 4) << c.error;  // default, system, acme, beta
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), before);
  }

  // Over the upload limit: the transport hands the handler a cut-short body.
  auto big = make_request("POST", "/api/v1/xaf/import?company_id=n1",
                          {root_, {"content-type", "multipart/form-data; boundary=B"}}, form(file));
  big.body_over_limit = true;
  auto refused = call(std::move(big));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_json(refused).find("error")->as_string(),
            "Failed to read upload: the body is larger than 268435456 bytes");

  // Not a multipart form: the HTTP layer's plain answer.
  auto plain = call("POST", "/api/v1/xaf/import?company_id=n1", {root_, {"content-type", "text/xml"}}, file);
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.body, "Error parsing `multipart/form-data` request");
  EXPECT_EQ(companies(), 4);
}

// A start tag the XML reader's duplicate check would take tens of seconds over is refused by the
// scan in front of it, on the peek and the import alike, and nothing is written.
TEST_F(XafImportTest, AStartTagWithTooManyAttributesOrTooLongIsRefused) {
  default_books();
  const std::string file = export_of("default");
  auto with_header_attributes = [&](std::string attributes) {
    return replaced(file, "<header>", "<header" + attributes + ">");
  };
  std::string many;
  for (int i = 0; i < 100000; ++i) many += fmt::format(" a{}=\"\"", i);
  const std::pair<std::string, std::string> cases[] = {
      {with_header_attributes(many), "XAF parse error: a start tag has more than 256 attributes"},
      {with_header_attributes(" a=\"" + std::string(70000, '>') + "\""),
       "XAF parse error: a start tag is longer than 65536 bytes"},
  };
  const auto before = count("SELECT COUNT(*) FROM transactions");
  for (const auto& [document, text] : cases) {
    // The peek holds the file against a company that exists; the import would create n1.
    for (auto [route, company] : {std::pair{"peek", "acme"}, std::pair{"import", "n1"}}) {
      auto answer = post(route, std::string("?company_id=") + company, form(document));
      EXPECT_EQ(answer.status, 400) << route << " " << answer.body;
      const json::Value body = body_json(answer);
      EXPECT_EQ(body.is_object() && body.find("error") ? body.find("error")->as_string() : answer.body, text);
    }
  }
  EXPECT_EQ(companies(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), before);
}

// While every slot of the parse gate is taken, a further upload is refused at once and ordinary
// requests are still answered; a slot given back lets the next upload in.
TEST_F(XafImportTest, UploadsBeyondTheParseSlotsAreRefusedAndOrdinaryRequestsGoOn) {
  default_books();
  const std::string file = export_of("default");
  {
    std::vector<ParseGate::Slot> held;
    for (std::size_t i = 0; i < upload_parse_gate().slots(); ++i) held.push_back(*upload_parse_gate().enter());
    auto busy = post("peek", "", form(file));
    EXPECT_EQ(busy.status, 429) << busy.body;
    EXPECT_EQ(body_json(busy).find("error")->as_string(), "error.upload.busy");
    EXPECT_EQ(call("GET", "/api/v1/xaf/export?company_id=default&year=2024", {root_}).status, 200);
  }
  EXPECT_EQ(upload_parse_gate().in_use(), 0u);
  EXPECT_EQ(post("peek", "", form(file)).status, 200);
  EXPECT_EQ(upload_parse_gate().in_use(), 0u);
}

TEST_F(XafImportTest, OnlyACompanyAdministratorCreatesACompany) {
  default_books();
  const std::string file = export_of("default");
  // Keeps the books of default and is listed for a company that does not exist yet.
  auto clerk = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}}, {"default", "ghost"})));
  auto refused = post("import", "?company_id=ghost", form(file), clerk);
  EXPECT_GE(refused.status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'ghost'"), 0);
  // Into a company it keeps, the same user imports.
  auto allowed = post("import", "?company_id=default&opening_balance_mode=merge", form(file), clerk);
  EXPECT_EQ(allowed.status, 200) << allowed.body;
}

TEST_F(XafImportTest, ARefusalHalfwayLeavesTheCompanyAsItWas) {
  default_books();
  // An account the ledger lacks: the import refuses the second booking after the first is written.
  std::string file = export_of("default");
  auto account = file.find("<accID>8000</accID>", file.find("<jrnID>MEMO</jrnID>"));
  ASSERT_NE(account, std::string::npos);
  file.replace(account, 19, "<accID>8001</accID>");
  auto answer = post("import", "?company_id=half", form(file));
  EXPECT_EQ(answer.status, 400) << answer.body;
  EXPECT_TRUE(body_json(answer).find("error")->as_string().starts_with("Journal 'MEMO', transaction ")) << answer.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'half'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'half'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_accounts WHERE company_id = 'half'"), 0);
}

// Enough bookings and lines that the store writes whole batches and a remainder of each: the
// round trip keeps every row, and a refused line late in the file still leaves nothing.
TEST_F(XafImportTest, ManyBookingsRoundTripAndALateFailureWritesNothing) {
  default_books(45);
  const std::string file = export_of("default");

  auto imported = ok(post("import", "?company_id=many", form(file)));
  EXPECT_EQ(text(imported, "transactions"), "47");
  EXPECT_EQ(text(imported, "transaction_lines"), "184");
  // Every line with its booking's journal, period and date, whatever numbers the bookings got (the
  // file lists the newest first, the import numbers in file order).
  auto rows_of = [&](std::string_view company) {
    return texts(
        "SELECT t.journal_id || '|' || t.period_number || '|' || t.date || '|' || t.currency || '|' || l.line_nr || "
        "'|' || l.account_id || '|' || l.amount || '|' || l.debit_credit || '|' || l.effective_date || '|' || "
        "l.description AS x FROM transactions t JOIN transaction_lines l "
        "ON l.company_id = t.company_id AND l.transaction_id = t.id WHERE t.company_id = ?1 ORDER BY x",
        company);
  };
  EXPECT_EQ(rows_of("many").size(), 184u);
  EXPECT_EQ(rows_of("many"), rows_of("default"));

  // The last booking's last line on an account the ledger lacks.
  std::string broken = file;
  auto last = broken.rfind("<accID>");
  ASSERT_NE(last, std::string::npos);
  broken.insert(last + 7, "x");
  auto refused = post("import", "?company_id=late", form(broken));
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'late'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'late'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'late'"), 0);
}

// Enough bookings that the reading hands them over in several batches while it reads on: the
// import stores exactly what reading the whole file first and then storing it stores, numbers
// included, and a fault of the file found after batches were stored (alone, or after the store
// failed) decides the answer and leaves nothing.
TEST_F(XafImportTest, BookingsStoredWhileTheFileIsReadAreThoseOfTheWholeFile) {
  default_books(600);
  const std::string file = export_of("default");
  ok(post("import", "?company_id=streamed", form(file)));
  auto parsed = xaf::parse_audit_file(file);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(xaf::import_parsed_audit_file(state_.pool, *parsed, {"whole", std::nullopt, true}));
  auto rows_of = [&](std::string_view company) {
    return texts(
        "SELECT t.id || '|' || t.journal_id || '|' || t.description || '|' || t.period_number || '|' || "
        "t.fiscal_year || '|' || t.date || '|' || t.currency || '|' || l.line_nr || '|' || l.account_id || '|' || "
        "IFNULL(l.doc_ref, '-') || '|' || l.effective_date || '|' || l.description || '|' || l.amount || '|' || "
        "l.debit_credit || '|' || IFNULL(l.relation_id, '-') || '|' || IFNULL(l.invoice_ref, '-') AS x "
        "FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id AND l.transaction_id = t.id "
        "WHERE t.company_id = ?1 ORDER BY t.id, l.line_nr",
        company);
  };
  EXPECT_EQ(rows_of("streamed").size(), 602u * 4 - 4);
  EXPECT_EQ(rows_of("streamed"), rows_of("whole"));
  const std::string sequence = "SELECT value FROM sequences WHERE name = 'transaction_id' AND company_id = ?1";
  EXPECT_EQ(count(sequence, {"streamed"}), 602);
  EXPECT_EQ(count(sequence, {"whole"}), 602);

  // The import refuses the first booking of the memorial journal (an account the ledger lacks).
  std::string refused = file;
  auto account = refused.find("<accID>8000</accID>", refused.find("<jrnID>MEMO</jrnID>"));
  ASSERT_NE(account, std::string::npos);
  refused.replace(account, 19, "<accID>8001</accID>");
  auto broken_end = [](std::string text) { return replaced(std::move(text), "</transactions>", "</transaction>"); };
  auto bad_last_amount = [](std::string text) {
    auto at = text.rfind("<amnt>");
    text.replace(at, 6, "<amnt>1,");
    return text;
  };
  struct Case {
    std::string name;
    std::string file;
    int status;
    std::string error;  // its beginning
  };
  const Case cases[] = {
      {"broken XML at the end", broken_end(file), 400, "XAF parse error: "},
      {"a bad amount in the last booking", bad_last_amount(file), 400, "Invalid amount '1,"},
      {"a refused booking, then broken XML", broken_end(refused), 400, "XAF parse error: "},
      {"a refused booking, then a bad amount", bad_last_amount(refused), 400, "Invalid amount '1,"},
      {"a refused booking", refused, 400, "Journal 'MEMO', transaction "},
  };
  const auto before = count("SELECT COUNT(*) FROM transactions");
  for (const Case& c : cases) {
    auto answer = post("import", "?company_id=late", form(c.file));
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    const json::Value body = body_json(answer);
    std::string error = body.is_object() && body.find("error") ? body.find("error")->as_string() : answer.body;
    EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 'late'"), 0) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), before) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines WHERE company_id = 'late'"), 0) << c.name;
  }
}

}  // namespace
}  // namespace mendavor::api::testing
