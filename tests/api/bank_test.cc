// The bank routes in-process: statement import into the staging inbox, the inbox, the profiles.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bank_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kStatement =
    ":20:STARTUMS\r\n"
    ":25:NL91ABNA0417164300EUR\r\n"
    ":28C:00001/001\r\n"
    ":60F:C230101EUR1234,56\r\n"
    ":61:2301020102D100,50NTRFNONREF//B3A0001\r\n"
    ":86:Huur januari\r\n"
    ":61:230103C15,00NMSCNONREF\r\n"
    ":62F:C230103EUR1149,06\r\n";

TEST_F(BankTest, Mt940UploadAnswersTheFileAndStagesEachLineOnce) {
  auto first = upload(form({kStatement}));
  ASSERT_EQ(first.status, 200) << first.body;
  auto file = body_json(first);
  EXPECT_EQ(dump(at(file, {"source_format"})), "\"Mt940\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "account_iban"})), "\"NL91ABNA0417164300\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "opening_balance"})), "\"1234.56\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "account_name"})), "null");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0"})),
            R"({"entry_id":null,"date":"2023-01-02","value_date":null,"amount":"100.50","credit_debit":"Debit",)"
            R"("counterparty_name":null,"counterparty_iban":null,"counterparty_bic":null,"description":"Huur januari",)"
            R"("reference":"B3A0001","transaction_type":null,"matched_relation_id":null,"matched_account_id":"47990",)"
            R"("match_confidence":0.10000000149011612,"booked":false})");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "matched_account_id"})), "\"80002\"");
  EXPECT_EQ(staged(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND amount = '100.50' AND "
                  "debit_credit = 'Debit' AND bank_account_iban = 'NL91ABNA0417164300' AND "
                  "suggested_account_id = '47990' AND status = 'unbooked'"),
            1);

  auto again = upload(form({kStatement}));
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  auto counted = call("GET", "/api/v1/bank/staging/count?company_id=acme", {clerk_});
  EXPECT_EQ(counted.body, R"({"count":2})");
}

// Without a format or a telling file name, MT940 is known by its first lines: a ":20:" line after
// at most four header lines, tagged or not (banks write one or three, Rabobank ":940:"), or the
// SWIFT envelope; a byte-order mark and blank lines before them do not count. Anything else is
// read as CSV.
TEST_F(BankTest, Mt940IsKnownByItsFirstLines) {
  constexpr std::string_view kMessage =
      ":20:STMT\r\n:25:NL01BANK0123456789EUR\r\n:28C:1/1\r\n:60F:C240101EUR0,00\r\n"
      ":61:2401020102C5,00NTRFNONREF\r\n:86:Rente\r\n:62F:C240102EUR5,00\r\n-\r\n";
  struct Case {
    std::string_view name;
    std::string before;
    bool mt940;
  };
  const Case cases[] = {
      {"no header", "", true},
      {"three header lines", "ABNANL2A\r\n940\r\nABNANL2A\r\n", true},
      {"one header line", "0000 01INGBNL2AXXXX00001\r\n", true},
      {"byte-order mark and blank lines", "\xEF\xBB\xBF\r\n  \r\n\r\nABNANL2A\r\n", true},
      {"four header lines", "a\nb\nc\nd\n", true},
      {"five header lines", "a\nb\nc\nd\ne\n", false},
      {"Rabobank's :940: line", ":940:\r\n", true},
  };
  for (const Case& c : cases) {
    auto response = upload(form({c.before + std::string(kMessage)}, "afschrift.txt"));
    if (!c.mt940) {
      EXPECT_EQ(response.status, 400) << c.name;
      EXPECT_TRUE(error_text(response).starts_with("\"Line ")) << c.name << ": " << response.body;
      continue;
    }
    ASSERT_EQ(response.status, 200) << c.name << ": " << response.body;
    const json::Value file = body_json(response);
    EXPECT_EQ(dump(at(file, {"source_format"})), "\"Mt940\"") << c.name;
    EXPECT_EQ(dump(at(file, {"statements", "0", "account_iban"})), "\"NL01BANK0123456789\"") << c.name;
    EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0", "counterparty_name"})), "null") << c.name;
  }
  auto enveloped =
      upload(form({"{1:F01BANKNL2AXXXX0000000000}{2:O940}{4:\r\n" + std::string(kMessage) + "}"}, "afschrift.txt"));
  ASSERT_EQ(enveloped.status, 200) << enveloped.body;
  EXPECT_EQ(dump(at(body_json(enveloped), {"source_format"})), "\"Mt940\"");
  EXPECT_EQ(staged(), 1);
}

// The statement figures the answer adds to each statement, in one line.
std::string statement_figures(const json::Value& file, std::string_view index) {
  std::string figures;
  for (std::string_view key : {"account", "opening", "closing", "count", "credit_total", "debit_total", "balanced"}) {
    if (!figures.empty()) figures += ' ';
    figures += dump(at(file, {"statements", index, key}));
  }
  return figures;
}

// A file of two accounts without envelopes (as Triodos writes it): each line is staged on its own
// statement's account, and the answer sums up each statement; one that does not add up is staged
// all the same and says so. Rows an earlier upload staged on the file's last account are moved to
// their own account when the file is read again, unless they are booked or dismissed; a line of
// another upload's account with the same date, amount, side and description keeps its row.
TEST_F(BankTest, EachStatementOfAFileIsStagedOnItsOwnAccount) {
  const std::string two_accounts =
      ":20:A\r\n:25:NL12TRIO0123456789\r\n:28C:1/1\r\n:60F:C230101EUR100,00\r\n"
      ":61:230102C50,00NTRFNONREF\r\n:86:Huur\r\n:61:230102D20,00NTRFNONREF\r\n:86:Kosten\r\n"
      ":61:230102D1,00NTRFNONREF\r\n:86:Bankkosten\r\n:62F:C230102EUR129,00\r\n-\r\n"
      ":20:B\r\n:25:NL34TRIO0987654321\r\n:28C:1/1\r\n:60F:D230101EUR10,00\r\n"
      ":61:230103D5,00NTRFNONREF\r\n:86:Rente\r\n:62F:D230103EUR20,00\r\n-\r\n";
  auto response = upload(form({two_accounts}, "triodos.txt"));
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value file = body_json(response);
  EXPECT_EQ(statement_figures(file, "0"), R"("NL12TRIO0123456789" "100.00" "129.00" 3 "50.00" "21.00" true)");
  EXPECT_EQ(statement_figures(file, "1"), R"("NL34TRIO0987654321" "-10.00" "-20.00" 1 "0" "5.00" false)");
  auto accounts = [&] {
    std::string out;
    auto rows = pool().fetch_all(
        "SELECT description, bank_account_iban, status FROM bank_staging_lines WHERE company_id = 'acme' ORDER BY id");
    for (const auto& row : rows.value()) {
      out += row.text("description").value() + " " + row.text("bank_account_iban").value() + " " +
             row.text("status").value() + "\n";
    }
    return out;
  };
  const std::string on_their_own =
      "Huur NL12TRIO0123456789 unbooked\nKosten NL12TRIO0123456789 unbooked\n"
      "Bankkosten NL12TRIO0123456789 unbooked\nRente NL34TRIO0987654321 unbooked\n";
  EXPECT_EQ(accounts(), on_their_own);

  // As an earlier reader staged them: every line on the last account.
  ASSERT_TRUE(pool().execute("UPDATE bank_staging_lines SET bank_account_iban = 'NL34TRIO0987654321'"));
  ASSERT_TRUE(pool().execute("UPDATE bank_staging_lines SET status = 'dismissed' WHERE description = 'Kosten'"));
  ASSERT_TRUE(pool().execute("UPDATE bank_staging_lines SET status = 'booked' WHERE description = 'Bankkosten'"));
  ASSERT_EQ(upload(form({two_accounts}, "triodos.txt")).status, 200);
  EXPECT_EQ(accounts(),
            "Huur NL12TRIO0123456789 unbooked\nKosten NL34TRIO0987654321 dismissed\n"
            "Bankkosten NL34TRIO0987654321 booked\nRente NL34TRIO0987654321 unbooked\n");

  // The same line on an account of another upload: its hash is taken, so it is not staged again,
  // and the row stays on the account that staged it first.
  const std::string other_account = ":20:C\r\n:25:NL56TRIO0555555555\r\n:61:230102C50,00NTRFNONREF\r\n:86:Huur\r\n";
  ASSERT_EQ(upload(form({other_account}, "triodos.txt")).status, 200);
  EXPECT_EQ(staged(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE description = 'Huur' AND "
                  "bank_account_iban = 'NL12TRIO0123456789'"),
            1);
}

TEST_F(BankTest, RefusedUploadsStageNothing) {
  struct Case {
    std::string body;
    std::string query;
    int status;
    std::string answer;  // the error text, or the plain body
  };
  const Case cases[] = {
      {form({":61:2301\n"}), "company_id=acme", 400, "\"MT940 :61: line too short: 2301\""},
      {form({""}), "company_id=acme", 400, "\"No file uploaded\""},
      {"--B--\r\n", "company_id=acme", 400, "\"No file uploaded\""},
      {form({"h\n2024-01-15,1,a\n\n\nbad,1,a\n"}, "x.csv"), "company_id=acme&format=csv", 400,
       "\"Line 5: invalid date 'bad': input contains invalid characters\""},
      // A CSV file that is no UTF-8 is read as Windows-1252; its bad amount is still refused.
      {form({"h\n2024-01-15,1,ok\n2024-01-16,\xff,bad\n"}, "x.csv"), "company_id=acme", 400,
       "\"Line 3: invalid amount '\xC3\xBF': Invalid decimal: unknown character\""},
      {form({"<?xml version=\"1.0\"?><Document/>"}, "c.xml"), "company_id=acme", 400,
       "\"CAMT.053 parse error: missing field `BkToCstmrStmt`\""},
      {form({"<?xml version=\"1.0\"?><Document><BkToCstmrStmt><Stmt><Acct><Id/></Acct>"}, "c.xml"), "company_id=acme",
       400, "\"CAMT.053 parse error: start tag not closed: `</Stmt>` not found before end of input\""},
      {form({"<?xml version=\"1.0\"?><!DOCTYPE D [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><D>&e;</D>"}, "c.xml"),
       "company_id=acme", 400, "\"CAMT.053 parse error: a document type declaration is not allowed\""},
      {form({std::string(300, '<')}, "c.xml"), "company_id=acme", 400, ""},
      {"--B\r\nbroken", "company_id=acme", 400, ""},
  };
  for (const Case& c : cases) {
    auto response = upload(c.body, c.query);
    EXPECT_EQ(response.status, c.status) << c.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(error_text(response), c.answer) << c.body;
      EXPECT_EQ(error_key(response), "error.import") << c.body;
    }
  }
  auto plain = call("POST", "/api/v1/bank/parse?company_id=acme", {clerk_, {"content-type", "text/plain"}}, "x");
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.body, "Error parsing `multipart/form-data` request");
  EXPECT_EQ(staged(), 0);
}

TEST_F(BankTest, TheTwentyFirstImportWithinFiveMinutesIsRefused) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(upload(form({fmt::format("h\n2024-01-01,{},regel\n", i + 1)}, "x.csv")).status, 200) << i;
  }
  auto refused = upload(form({"h\n2024-01-01,99,te veel\n"}, "x.csv"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(error_text(refused), "\"error.bank.rate_limited\"");
  EXPECT_EQ(staged(), 20);
  // Another caller has its own count.
  EXPECT_EQ(upload(form({"h\n2024-01-01,99,ander\n"}, "x.csv"), "company_id=acme", &root_).status, 200);
}

TEST_F(BankTest, Camt053UploadAnswersTheFileAndStagesItsEntries) {
  constexpr std::string_view kCamt =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><BkToCstmrStmt><Stmt>"
      "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>"
      "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt></Bal>"
      "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">150.00</Amt></Bal>"
      "<Ntry><Amt Ccy=\"EUR\">75.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-05</Dt></BookgDt>"
      "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Klant BV</Nm></Dbtr><Cdtr><Nm>Acme BV</Nm></Cdtr></RltdPties>"
      "</TxDtls></NtryDtls></Ntry>"
      "<Ntry><Amt Ccy=\"EUR\">25.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"
      "</Stmt></BkToCstmrStmt></Document>";
  auto response = upload(form({kCamt}, "x.xml"));
  ASSERT_EQ(response.status, 200) << response.body;
  auto file = body_json(response);
  EXPECT_EQ(dump(at(file, {"source_format"})), "\"Camt053\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "opening_balance"})), "\"100.00\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "closing_balance"})), "\"150.00\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "from_date"})), "\"2024-03-01\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "to_date"})), "\"2024-03-05\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0", "credit_debit"})), "\"Credit\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0", "amount"})), "\"75.00\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "0", "counterparty_name"})), "\"Klant BV\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "credit_debit"})), "\"Debit\"");
  EXPECT_EQ(dump(at(file, {"statements", "0", "entries", "1", "amount"})), "\"25.00\"");
  EXPECT_EQ(statement_figures(file, "0"), R"("NL91ABNA0417164300" "100.00" "150.00" 2 "75.00" "25.00" true)");
  EXPECT_EQ(staged(), 2);
}

TEST_F(BankTest, AFailingInsertFailsTheImportAndStagesNothing) {
  // The fault this guards: failed inserts were ignored and the import answered success.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_boom BEFORE INSERT ON bank_staging_lines WHEN NEW.description = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  auto response = upload(form({"h\n2024-01-01,1,fine\n2024-01-02,2,boom\n2024-01-03,3,late\n"}, "x.csv"));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(error_key(response), "error.storage");
  EXPECT_EQ(staged(), 0);
}

TEST_F(BankTest, CsvImportUsesTheDedupHashAndJoinsParts) {
  auto response = upload(form({"h\n2024-03-01,125.00,Huur maart\n"}, "x.txt"), "format=csv", &root_);
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'default' AND dedup_hash = "
                  "'ed5109b756a6f3516b3f90cd06a694a7b2821742446f920708af42b73f7b042d'"),
            1);
  // Two parts are one file; account_iban names the account of a CSV file.
  auto joined = upload(form({"h\n2024-03-02,-1", "0.00,Twee delen\n"}, "x.txt"), "company_id=acme&account_iban=NL01");
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND amount = '10.00' AND "
                  "debit_credit = 'Debit' AND bank_account_iban = 'NL01'"),
            1);
}

TEST_F(BankTest, EveryBuiltInProfileReadsItsBanksFile) {
  struct Case {
    std::string_view profile;
    std::string_view text;    // written from the bank's documented export layout
    std::string_view entry;   // the first: date|amount|side|description|counterparty name|counterparty iban|reference
    std::string_view totals;  // count|credit total|debit total
  };
  const Case cases[] = {
      {"ing",  // today's layout: ';' and quoted fields
       "\"Datum\";\"Naam / Omschrijving\";\"Rekening\";\"Tegenrekening\";\"Code\";\"Af Bij\";\"Bedrag (EUR)\";"
       "\"Mutatiesoort\";\"Mededelingen\";\"Saldo na mutatie\";\"Tag\"\n"
       "\"20240105\";\"Klant A\";\"NL01INGB0001234567\";\"NL02KLNT0000000001\";\"GT\";\"Af\";\"12,50\";"
       "\"Online bankieren\";\"Factuur 7\";\"987,50\";\"\"\n"
       "\"20240106\";\"Klant B\";\"NL01INGB0001234567\";\"NL03KLNT0000000002\";\"OV\";\"Bij\";\"1000,00\";"
       "\"Overschrijving\";\"Betaling; dank\";\"1987,50\";\"\"\n",
       "2024-01-05|12.50|Debit|Factuur 7|Klant A|NL02KLNT0000000001|-", "2|1000.00|12.50"},
      {"ing",  // the comma-separated layout
       "\"Datum\",\"Naam / Omschrijving\",\"Rekening\",\"Tegenrekening\",\"Code\",\"Af Bij\",\"Bedrag (EUR)\","
       "\"Mutatiesoort\",\"Mededelingen\"\n"
       "\"20240105\",\"Klant A\",\"NL01INGB0001234567\",\"NL02KLNT0000000001\",\"GT\",\"Af\",\"12,50\","
       "\"Online bankieren\",\"Factuur 7\"\n"
       "\"20240106\",\"Klant B\",\"NL01INGB0001234567\",\"NL03KLNT0000000002\",\"OV\",\"Bij\",\"1000,00\","
       "\"Overschrijving\",\"Betaling, dank\"\n",
       "2024-01-05|12.50|Debit|Factuur 7|Klant A|NL02KLNT0000000001|-", "2|1000.00|12.50"},
      {"rabo",  // the three description columns read as one text
       "\"IBAN/BBAN\",\"Munt\",\"BIC\",\"Volgnr\",\"Datum\",\"Rentedatum\",\"Bedrag\",\"Saldo na trn\","
       "\"Tegenrekening IBAN/BBAN\",\"Naam tegenpartij\",\"Naam uiteindelijke partij\",\"Naam initi\xc3\xab"
       "rende partij\",\"BIC tegenpartij\",\"Code\",\"Batch ID\",\"Transactiereferentie\",\"Machtigingskenmerk\","
       "\"Incassant ID\",\"Betalingskenmerk\",\"Omschrijving-1\",\"Omschrijving-2\",\"Omschrijving-3\","
       "\"Reden retour\",\"Oorspr bedrag\",\"Oorspr munt\",\"Koers\"\n"
       "\"NL11RABO0101010101\",\"EUR\",\"RABONL2U\",\"000000000000000001\",\"2024-01-05\",\"2024-01-05\","
       "\"-1245,00\",\"8755,00\",\"NL02KLNT0000000001\",\"Verhuur B\",\"\",\"\",\"ABNANL2A\",\"ei\",\"\",\"\",\"\","
       "\"\",\"REF5\",\"Huur januari\",\"\",\"kenmerk 12\",\"\",\"\",\"\",\"\"\n"
       "\"NL11RABO0101010101\",\"EUR\",\"RABONL2U\",\"000000000000000002\",\"2024-01-06\",\"2024-01-06\","
       "\"+100,00\",\"8855,00\",\"NL03KLNT0000000002\",\"Klant A\",\"\",\"\",\"INGBNL2A\",\"cb\",\"\",\"\",\"\","
       "\"\",\"\",\"Factuur 8, dank\",\"\",\"\",\"\",\"\",\"\",\"\"\n",
       "2024-01-05|1245.00|Debit|Huur januari kenmerk 12|Verhuur B|NL02KLNT0000000001|REF5", "2|100.00|1245.00"},
      {"rabo",  // saved in Windows-1252, as Rabobank's export often is: the names read as written
       "\"IBAN/BBAN\",\"Munt\",\"BIC\",\"Volgnr\",\"Datum\",\"Rentedatum\",\"Bedrag\",\"Saldo na trn\","
       "\"Tegenrekening IBAN/BBAN\",\"Naam tegenpartij\",\"Naam uiteindelijke partij\",\"Naam initi\xeb"
       "rende partij\",\"BIC tegenpartij\",\"Code\",\"Batch ID\",\"Transactiereferentie\",\"Machtigingskenmerk\","
       "\"Incassant ID\",\"Betalingskenmerk\",\"Omschrijving-1\",\"Omschrijving-2\",\"Omschrijving-3\","
       "\"Reden retour\",\"Oorspr bedrag\",\"Oorspr munt\",\"Koers\"\n"
       "\"NL11RABO0101010101\",\"EUR\",\"RABONL2U\",\"000000000000000001\",\"2024-01-05\",\"2024-01-05\","
       "\"-4,50\",\"8755,00\",\"NL02KLNT0000000001\",\"Caf\xe9 Zo\xeb\",\"\",\"\",\"ABNANL2A\",\"bc\",\"\",\"\",\"\","
       "\"\",\"\",\"Koffie\",\"\",\"\",\"\",\"\",\"\",\"\"\n",
       "2024-01-05|4.50|Debit|Koffie|Caf\xc3\xa9 Zo\xc3\xab|NL02KLNT0000000001|-", "1|0|4.50"},
      {"abn",  // TXT/TAB: no header; the first line is a payment
       "123456789\tEUR\t20240105\t1000,00\t975,00\t20240105\t-25,00\tBEA   NR:12345 Koffie\n"
       "123456789\tEUR\t20240106\t975,00\t1075,00\t20240106\t100,00\tSEPA Overboeking\n",
       "2024-01-05|25.00|Debit|BEA   NR:12345 Koffie|-|-|-", "2|100.00|25.00"},
      {"knab",
       "KNAB EXPORT;;;\n"
       "Rekeningnummer;Transactiedatum;Valutacode;CreditDebet;Bedrag;Tegenrekeningnummer;Tegenrekeninghouder;"
       "Valutadatum;Betaalwijze;Omschrijving;Type betaling;Machtigingsnummer;Incassant ID;Adres;Referentie;"
       "Boekdatum\n"
       "\"NL01KNAB0123456789\";\"05-01-2024\";\"EUR\";\"C\";\"7,00\";\"NL02KLNT0000000001\";\"Klant A\";"
       "\"05-01-2024\";\"Overboeking\";\"Rente\";\"\";\"\";\"\";\"\";\"REF9\";\"05-01-2024\"\n"
       "\"NL01KNAB0123456789\";\"06-01-2024\";\"EUR\";\"D\";\"1250,00\";\"NL03VERH0000000002\";\"Verhuur B\";"
       "\"06-01-2024\";\"Incasso\";\"Huur\";\"\";\"\";\"\";\"\";\"REF10\";\"06-01-2024\"\n",
       "2024-01-05|7.00|Credit|Rente|Klant A|NL02KLNT0000000001|REF9", "2|7.00|1250.00"},
      {"sns",  // the de Volksbank export with ','
       "05-01-2024,NL01SNSB0123456789,NL02KLNT0000000001,Klant A,Straat 1,1234AB,Utrecht,EUR,1000.00,EUR,-4.00,"
       "05-01-2024,05-01-2024,8810,IC,1001,REF1,Lunch,1\n"
       "06-01-2024,NL01SNSB0123456789,NL03KLNT0000000002,Klant B,,,,EUR,996.00,EUR,100.00,"
       "06-01-2024,06-01-2024,8810,IC,1002,,Terugbetaling,1\n",
       "2024-01-05|4.00|Debit|Lunch|Klant A|NL02KLNT0000000001|REF1", "2|100.00|4.00"},
      {"asn",  // and with ';'
       "05-01-2024;NL01ASNB0123456789;NL02KLNT0000000001;Klant A;;;;EUR;1000,00;EUR;4,00;"
       "05-01-2024;05-01-2024;8810;IC;1001;;Terug;1\n",
       "2024-01-05|4.00|Credit|Terug|Klant A|NL02KLNT0000000001|-", "1|4.00|0"},
      {"regiobank",
       "05-01-2024;NL01RBRB0123456789;NL02KLNT0000000001;;;;;EUR;1000,00;EUR;-1.500,00;"
       "05-01-2024;05-01-2024;8810;IC;1001;;R;1\n",
       "2024-01-05|1500.00|Debit|R|-|NL02KLNT0000000001|-", "1|0|1500.00"},
      {"triodos",  // no header: the first line reads as data and is kept
       "\"05-01-2024\",\"NL01TRIO0123456789\",\"1.234,56\",\"Debet\",\"Klant A\",\"NL02KLNT0000000001\",\"ID\","
       "\"Abonnement\",\"5000,00\"\n"
       "\"06-01-2024\",\"NL01TRIO0123456789\",\"9,99\",\"Credit\",\"Klant B\",\"NL03KLNT0000000002\",\"ID\","
       "\"Terug\",\"5009,99\"\n",
       "2024-01-05|1234.56|Debit|Abonnement|Klant A|NL02KLNT0000000001|-", "2|9.99|1234.56"},
      {"bunq",  // ',' with decimal points
       "\"Date\",\"Interest Date\",\"Amount\",\"Account\",\"Counterparty\",\"Name\",\"Description\"\n"
       "\"2024-01-05\",\"2024-01-05\",\"-1500.00\",\"NL01BUNQ0123456789\",\"NL02KLNT0000000001\",\"Verhuur B\","
       "\"Huur\"\n"
       "\"2024-01-06\",\"2024-01-06\",\"8.25\",\"NL01BUNQ0123456789\",\"NL03KLNT0000000002\",\"Klant A\","
       "\"Terug\"\n",
       "2024-01-05|1500.00|Debit|Huur|Verhuur B|NL02KLNT0000000001|-", "2|8.25|1500.00"},
      {"bunq",  // ';' with decimal commas and thousands points
       "\"Date\";\"Interest Date\";\"Amount\";\"Account\";\"Counterparty\";\"Name\";\"Description\"\n"
       "\"2024-01-05\";\"2024-01-05\";\"-1.500,00\";\"NL01BUNQ0123456789\";\"NL02KLNT0000000001\";\"Verhuur B\";"
       "\"Huur\"\n",
       "2024-01-05|1500.00|Debit|Huur|Verhuur B|NL02KLNT0000000001|-", "1|0|1500.00"},
      {"bunq",  // an older export without the Account column
       "\"Date\",\"Interest Date\",\"Amount\",\"Counterparty\",\"Name\",\"Description\"\n"
       "\"2024-01-05\",\"2024-01-05\",\"-1500.00\",\"NL02KLNT0000000001\",\"Verhuur B\",\"Huur\"\n",
       "2024-01-05|1500.00|Debit|Huur|Verhuur B|NL02KLNT0000000001|-", "1|0|1500.00"},
      {"camt053", "h\n2024-01-05,2.00,As CSV\n", "2024-01-05|2.00|Credit|As CSV|-|-|-", "1|2.00|0"},
  };
  for (const Case& c : cases) {
    auto response = upload(form({c.text}, "x.csv"), "company_id=acme&format=csv_" + std::string(c.profile));
    ASSERT_EQ(response.status, 200) << c.profile << ": " << response.body;
    const json::Value answer = body_json(response);
    const json::Value* e = at(answer, {"statements", "0", "entries", "0"});
    ASSERT_TRUE(e) << c.profile;
    std::string got;
    for (std::string_view key :
         {"date", "amount", "credit_debit", "description", "counterparty_name", "counterparty_iban", "reference"}) {
      const json::Value* v = e->find(key);
      if (!got.empty()) got += '|';
      got += v && v->is_string() ? v->as_string() : "-";
    }
    EXPECT_EQ(got, c.entry) << c.profile;
    std::string totals = dump(at(answer, {"statements", "0", "count"})) + "|" +
                         dump(at(answer, {"statements", "0", "credit_total"})) + "|" +
                         dump(at(answer, {"statements", "0", "debit_total"}));
    std::erase(totals, '"');
    EXPECT_EQ(totals, c.totals) << c.profile;
    EXPECT_EQ(dump(at(answer, {"skipped_lines"})), "[]") << c.profile;
    EXPECT_EQ(dump(at(answer, {"csv_profile"})), "\"" + std::string(c.profile) + "\"") << c.profile;
    const bool windows_1252 = c.text.find("Caf\xe9") != std::string_view::npos;
    EXPECT_EQ(dump(at(answer, {"encoding"})), windows_1252 ? "\"Windows-1252\"" : "\"UTF-8\"") << c.profile;

    // Sent without a format, a file whose header is its bank's reads with that bank's profile
    // (sent by another caller, whose uploads count on their own).
    if (c.profile == "ing" || c.profile == "rabo" || c.profile == "knab" || c.profile == "bunq") {
      auto guessed = upload(form({c.text}, "x.csv"), "company_id=acme", &root_);
      ASSERT_EQ(guessed.status, 200) << c.profile << ": " << guessed.body;
      const json::Value read = body_json(guessed);
      EXPECT_EQ(dump(at(read, {"csv_profile"})), "\"" + std::string(c.profile) + "\"") << c.profile;
      EXPECT_EQ(dump(at(read, {"statements", "0", "entries", "0"})), dump(e)) << c.profile;
    }
  }
}

// Without a format, a CSV file that no profile's header names and that reads no line with the
// default columns is refused, listing the profiles to choose from; one that does read is kept.
TEST_F(BankTest, ACsvFileOfNoKnownLayoutIsRefusedWithTheProfiles) {
  auto refused = upload(form({"Boekdatum;Bedrag;Omschrijving\n05-01-2024;12,50;Koffie\n"}, "x.csv"));
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.bank.csv_layout_unknown");
  EXPECT_EQ(dump(at(body_json(refused), {"error_params"})),
            R"({"profiles":"abn,asn,ing,knab,rabo,regiobank,sns,triodos,bunq"})");
  EXPECT_EQ(staged(), 0);

  auto plain = upload(form({"datum,bedrag,omschrijving\n2024-01-05,12.50,Koffie\n"}, "x.csv"));
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(dump(at(body_json(plain), {"csv_profile"})), "null");
  EXPECT_EQ(staged(), 1);
}

// An MT940 file in Windows-1252 (one accented name) is read as such and the answer says so; a
// Dutch bank's coded ":86:" gives the counterparty's IBAN and name, and a newest-first statement
// covers its earliest to its latest day.
TEST_F(BankTest, AnMt940FileInWindows1252IsReadAndItsCounterpartiesFound) {
  const std::string text =
      ":20:STMT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:60F:C240101EUR0,00\r\n"
      ":61:240110C25,00N654NONREF\r\n"
      ":86:/TRTP/SEPA OVERBOEKING/IBAN/NL44RABO0123456789/BIC/RABONL2U/NAME/Caf\xe9 Zo\xeb/REMI/Borrel\r\n"
      ":61:240102D5,00N426NONREF\r\n:86:Kosten\r\n:62F:C240110EUR20,00\r\n";
  auto response = upload(form({text}));
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value answer = body_json(response);
  EXPECT_EQ(dump(at(answer, {"encoding"})), "\"Windows-1252\"");
  EXPECT_EQ(dump(at(answer, {"csv_profile"})), "null");
  const json::Value* entry = at(answer, {"statements", "0", "entries", "0"});
  EXPECT_EQ(dump(at(*entry, {"counterparty_name"})), "\"Caf\xc3\xa9 Zo\xc3\xab\"");
  EXPECT_EQ(dump(at(*entry, {"counterparty_iban"})), "\"NL44RABO0123456789\"");
  EXPECT_EQ(dump(at(*entry, {"counterparty_bic"})), "\"RABONL2U\"");
  EXPECT_EQ(dump(at(*entry, {"description"})), "\"Borrel\"");
  EXPECT_EQ(dump(at(answer, {"statements", "0", "from_date"})), "\"2024-01-02\"");
  EXPECT_EQ(dump(at(answer, {"statements", "0", "to_date"})), "\"2024-01-10\"");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = 'acme' AND "
                  "counterparty_iban = 'NL44RABO0123456789' AND counterparty_name = 'Caf\xc3\xa9 Zo\xc3\xab'"),
            1);
}

// A line that is no data (a bank's closing total) is left out, and the answer says so.
TEST_F(BankTest, ALineThatIsNoDataIsReportedInTheAnswer) {
  auto response = upload(form({"h\n2024-01-01,1,a\nTotaal,,\n2024-01-02,-2,b\n"}, "x.csv"));
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(dump(at(body_json(response), {"skipped_lines"})),
            R"([{"line":3,"reason":"Line 3: invalid date 'Totaal': input contains invalid characters"}])");
  EXPECT_EQ(staged(), 2);
}

TEST_F(BankTest, ProfilesListSaveAndDelete) {
  auto ids = [&] {
    std::string out;
    auto response = call("GET", "/api/v1/bank/profiles?company_id=acme", {clerk_});
    const json::Value list = body_json(response);
    const json::Value* items = at(list, {"items"});
    if (!items || !items->is_array()) return std::to_string(response.status) + response.body;
    for (const json::Value& p : items->as_array()) {
      out += p.find("id")->as_string() + " ";
    }
    return out;
  };
  EXPECT_EQ(ids(), "abn asn camt053 ing knab rabo regiobank sns triodos bunq ");
  auto listed = call("GET", "/api/v1/bank/profiles?company_id=acme", {clerk_});
  EXPECT_NE(
      listed.body.find(
          R"(2 Transactiedatum (YYYYMMDD), 3 Beginsaldo, 4 Eindsaldo, 5 Rentedatum, 6 Transactiebedrag (signed), )"
          R"(7 Omschrijving","delimiter":"\t","has_header":false,"date_column":2,"date_format":"%Y%m%d",)"
          R"("amount_column":6,"description_column":7,"counterparty_name_column":null,)"
          R"("counterparty_iban_column":null,"reference_column":null,"amount_is_signed":true,)"
          R"("credit_debit_column":null,"is_builtin":true,"skip_lines":0,"detect_delimiter":false,)"
          R"("column_names":null,"either_decimal_mark":true})"),
      std::string::npos)
      << listed.body;

  const std::string mine =
      R"({"id":"mijn","name":"Mijn bank","delimiter":";","has_header":true,"date_column":0,"date_format":"%Y%m%d",)"
      R"("amount_column":6,"description_column":8,"amount_is_signed":false,"extra":1})";
  // Profiles are shared by every company: a company's bookkeeper may not change them.
  EXPECT_EQ(call_json("POST", "/api/v1/bank/profiles?company_id=acme", {clerk_}, mine).status, 403);
  EXPECT_EQ(call("DELETE", "/api/v1/bank/profiles/delete?company_id=acme&id=nope", {clerk_}).status, 403);
  auto saved = call_json("POST", "/api/v1/bank/profiles", {root_}, mine);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"status":"saved","id":"mijn"})");
  EXPECT_EQ(ids(), "abn asn camt053 ing knab rabo regiobank sns triodos bunq mijn ");
  // The layout fields are optional: a profile saved without them reads files as before.
  EXPECT_NE(call("GET", "/api/v1/bank/profiles", {root_})
                .body.find(R"("is_builtin":false,"skip_lines":0,"detect_delimiter":false,"column_names":null,)"
                           R"("either_decimal_mark":false})"),
            std::string::npos);
  EXPECT_EQ(call("DELETE", "/api/v1/bank/profiles/delete?id=mijn", {root_}).body, R"({"status":"deleted"})");
  EXPECT_EQ(call("DELETE", "/api/v1/bank/profiles/delete?id=mijn", {root_}).status, 404);  // gone already
  EXPECT_EQ(call("DELETE", "/api/v1/bank/profiles/delete", {root_}).body,
            R"({"error":"BankProfile '' not found","error_key":"error.not_found",)"
            R"("error_params":{"entity":"BankProfile","id":""}})");
  EXPECT_EQ(ids(), "abn asn camt053 ing knab rabo regiobank sns triodos bunq ");
}

// The built-in profiles belong to every company: neither a save under a built-in id nor a delete
// may turn one into a user profile or remove it.
TEST_F(BankTest, BuiltInProfilesCannotBeReplacedOrDeleted) {
  auto abn = [&] {
    auto row = pool().fetch_one(
        "SELECT name || '|' || delimiter || '|' || amount_column || '|' || is_builtin AS v FROM bank_profiles "
        "WHERE id = 'abn'");
    return row ? row->text("v").value_or("") : std::string("no row");
  };
  const std::string before = abn();
  EXPECT_EQ(before, "ABN AMRO|\t|6|1");

  auto replaced =
      call_json("POST", "/api/v1/bank/profiles", {root_},
                R"({"id":"abn","name":"Mijn ABN","delimiter":";","has_header":true,"date_column":0,)"
                R"("date_format":"%Y%m%d","amount_column":2,"description_column":3,"amount_is_signed":true})");
  EXPECT_EQ(replaced.status, 409) << replaced.body;
  EXPECT_EQ(error_key(replaced), "error.bank.builtin_readonly");
  EXPECT_NE(replaced.body.find(R"("error_params":{"id":"abn"})"), std::string::npos) << replaced.body;

  auto removed = call("DELETE", "/api/v1/bank/profiles/delete?id=abn", {root_});
  EXPECT_EQ(removed.status, 409) << removed.body;
  EXPECT_EQ(error_key(removed), "error.bank.builtin_readonly");

  EXPECT_EQ(abn(), before);
}

TEST_F(BankTest, StagingListCountAndDismiss) {
  ASSERT_EQ(upload(form({"h\n2024-01-01,1,a\n2024-01-02,-2,b\n"}, "x.csv")).status, 200);
  ASSERT_EQ(upload(form({"h\n2024-01-01,5,other\n"}, "x.csv"), "company_id=beta", &root_).status, 200);
  auto list = call("GET", "/api/v1/bank/staging?company_id=acme", {clerk_});
  ASSERT_EQ(list.status, 200);
  const json::Value items = body_json(list);
  const json::Value* first = at(items, {"items", "0"});
  ASSERT_TRUE(first);
  std::int64_t newest = pool().fetch_int("SELECT MAX(id) FROM bank_staging_lines WHERE company_id = 'acme'").value();
  std::int64_t foreign = pool().fetch_int("SELECT MAX(id) FROM bank_staging_lines WHERE company_id = 'beta'").value();
  std::string imported_at = first->find("imported_at")->as_string();
  EXPECT_EQ(dump(first),
            fmt::format(R"({{"id":{},"date":"2024-01-02","amount":"2","credit_debit":"Debit","description":"b",)"
                        R"("counterparty_name":null,"counterparty_iban":null,"bank_account_iban":"",)"
                        R"("suggested_account_id":"47990","suggested_relation_id":null,"suggested_invoice_ref":null,)"
                        R"("imported_at":"{}"}})",
                        newest, imported_at));

  auto dismissed = call_json("POST", "/api/v1/bank/staging/dismiss?company_id=acme", {clerk_},
                             fmt::format(R"({{"company_id":"acme","ids":[{0},{0},{1}]}})", newest, foreign));
  // Another company's line is not found for this one: it is listed as failed and stays as it was.
  EXPECT_EQ(dismissed.body,
            fmt::format(R"({{"status":"dismissed","count":1,"failed":[{{"id":{},"error":"not_found"}}]}})", foreign))
      << dismissed.status;
  EXPECT_EQ(call("GET", "/api/v1/bank/staging/count?company_id=acme", {clerk_}).body, R"({"count":1})");
  EXPECT_EQ(call("GET", "/api/v1/bank/staging/count?company_id=beta", {root_}).body, R"({"count":1})");
  EXPECT_EQ(call_json("POST", "/api/v1/bank/staging/dismiss?company_id=acme", {clerk_}, R"(["acme",[]])").body,
            R"({"status":"dismissed","count":0,"failed":[]})");
  // A dismissed line stays dismissed when its statement is imported again.
  ASSERT_EQ(upload(form({"h\n2024-01-01,1,a\n2024-01-02,-2,b\n"}, "x.csv")).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/bank/staging/count?company_id=acme", {clerk_}).body, R"({"count":1})");
  EXPECT_EQ(call("GET", "/api/v1/bank/staging?company_id=nobody", {clerk_}).status, 403);
}

}  // namespace
}  // namespace mendavor::api::testing
