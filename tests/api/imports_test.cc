// The CSV imports under /api/v1/imports, in-process: the checks before the first row, the rules of
// the four importers, what they store, dry runs, and the batches of a large file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// Wraps CSV text in a one-part multipart form, posts it to the import routes and checks both the
// answer, mostly as exact text, and the rows left in the tables. A test goes through `import`,
// which builds the form and posts it as the administrator, or through `post` when it needs another
// user, part name or raw body. The boundary `B` is written here and again in the content type that
// `post` sends, so the two must change together. The counts in an answer are then held against the
// database, read with `row_of` and `count`.
std::string form(std::string_view csv, std::string_view part = "file") {
  return fmt::format(
      "--B\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"data.csv\"\r\nContent-Type: text/csv\r\n\r\n{}"
      "\r\n--B--\r\n",
      part, csv);
}

// Gives each test two logged-in users and the helpers that post a file and read back what it
// stored.
class ImportsTest : public ApiTest {
 protected:
  void SetUp() override {
    // An override replaces the base SetUp, so the base has to be called, and before users and
    // sessions are added to what it prepares.
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    // The clerk's role is in acme and the administrator's in default, so the tests that post as
    // the clerk name `company_id=acme` in the query.
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  }

  // POST /api/v1/imports/csv/<kind><query> with `body` as the multipart form.
  http::Response post(std::string_view kind, std::string body, std::string_view query = "",
                      std::optional<std::pair<std::string, std::string>> who = std::nullopt) {
    // `query` is pasted on as it stands, so it must bring its own `?`. Without `who` the request
    // carries the administrator's session.
    return call("POST", fmt::format("/api/v1/imports/csv/{}{}", kind, query),
                {who.value_or(admin_), {"content-type", "multipart/form-data; boundary=B"}}, std::move(body));
  }
  http::Response import(std::string_view kind, std::string_view csv, std::string_view query = "") {
    return post(kind, form(csv), query);
  }

  // The values of the row `sql` answers joined by "|", NULL as "NULL"; "" when there is no row.
  std::string row_of(std::string_view sql, const storage::Params& params = {}) {
    // A failed query fails the test and gives "", while a query without a row gives "" silently. A
    // single empty text column also reads as "", so compare with "" only where that cannot
    // confuse.
    auto row = pool().fetch_optional(sql, params);
    EXPECT_TRUE(row) << row.error().message();
    if (!row || !*row) return "";
    std::string out;
    for (std::size_t i = 0; i < (*row)->size(); ++i) {
      if (i > 0) out += "|";
      const storage::SqlValue& value = (*row)->at(i);
      // Text and 64-bit integers are the two kinds written out; whatever else a column holds comes
      // out as "NULL", so select one of those two. Empty text stays empty, which keeps it apart
      // from NULL: `a||b` has an empty middle column, `a|NULL|b` a null one.
      if (const auto* text = std::get_if<std::string>(&value)) {
        out += *text;
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*number);
      } else {
        out += "NULL";
      }
    }
    return out;
  }

  // True when every open connection of the pool waits for the disk at its commits again (the
  // import lets its batches skip that and must give the setting back).
  bool every_connection_syncs() {
    // The leases are kept until the function returns. If each went back at the end of its turn,
    // the pool could hand out the same connection again and another would go unchecked.
    std::vector<storage::Lease> leases;
    for (std::size_t i = pool().open_connections(); i > 0; --i) {
      auto lease = pool().acquire();
      if (!lease || lease->fetch_int("PRAGMA synchronous").value_or(-1) != 2) return false;
      leases.push_back(std::move(*lease));
    }
    return true;
  }

  // Header name and value of each user's session, ready to stand first in a request's header list.
  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> clerk_;
};

TEST_F(ImportsTest, ARelationsFileIsCountedAndADryRunWritesNothing) {
  // The dry run comes first, on an empty table, and must foretell the counts of the real import
  // after it; only the `dry_run` value differs.
  auto dry = post("relations", form("id;naam\nR1;Acme\n"), "?company_id=acme&dry_run=true", clerk_);
  ASSERT_EQ(dry.status, 200) << dry.body;
  EXPECT_EQ(dry.body, R"({"imported":1,"created":1,"updated":0,"skipped":0,"errors":[],"repeated":[],"dry_run":true})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 0);

  auto done = post("relations", form("id;naam\nR1;Acme\n"), "?company_id=acme", clerk_);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body,
            R"({"imported":1,"created":1,"updated":0,"skipped":0,"errors":[],"repeated":[],"dry_run":false})");
  EXPECT_EQ(row_of("SELECT company_id, id, name FROM relations"), "acme|R1|Acme");

  // Again, with the id twice and a new one: two rows are not two relations, and the answer says
  // which row wrote over which (the last one wins), as the dry run does beforehand.
  const std::string again = "id;naam\nR1;Acme BV\nR2;Beta\nR1;Acme Holding BV\n";
  // The header is row 1, so R1 stands on rows 2 and 4 and R2 on row 3. R2 is created and both R1
  // rows are updates, since R1 is already stored: 1 + 2 = 3 imported, though the table ends with
  // two relations. The text stops right before the `dry_run` value so that both answers can share
  // it.
  const std::string counted = R"({"imported":3,"created":1,"updated":2,"skipped":0,"errors":[],)"
                              R"("repeated":[{"row":4,"message":"relatie R1: staat al op rij 2"}],"dry_run":)";
  // This has to run before the real import: once R2 is stored, the same file would count three
  // updates and nothing created.
  auto dry_again = post("relations", form(again), "?company_id=acme&dry_run=true", clerk_);
  EXPECT_EQ(dry_again.body, counted + "true}");
  auto done_again = post("relations", form(again), "?company_id=acme", clerk_);
  EXPECT_EQ(done_again.body, counted + "false}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 2);
  EXPECT_EQ(row_of("SELECT name FROM relations WHERE id = 'R1'"), "Acme Holding BV");
}

TEST_F(ImportsTest, BlankLinesTakeNoRowNumberAndRowsWithoutKeyOrNameAreCountedApart) {
  // R1 is row 2, the blank line gets no number, and R2 is therefore row 3. R2 has a key but no
  // name, which is an error; `;;` has no key and only raises `skipped`.
  auto answer = import("relations", "id;naam\nR1;Acme\n\nR2;\n;;\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body,
            R"({"imported":1,"created":1,"updated":0,"skipped":1,)"
            R"("errors":[{"row":3,"message":"relatie R2: naam is verplicht"}],"repeated":[],"dry_run":false})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 1);
}

TEST_F(ImportsTest, TheChecksBeforeTheFirstRowRefuseAndWriteNothing) {
  struct Case {
    std::string_view kind;
    std::string body;
    std::string_view key;
    // Error keys that carry no parameters still answer with an empty object, hence the default.
    std::string_view params = "{}";
  };
  // `cols` names the whole required set, not just what is absent: a file with only `id` is told
  // `id naam`. `ID ;naam` fails on the space, as header names are not trimmed, while their case is
  // ignored. An empty file lacks the columns too but is answered with the missing rows, so that
  // check comes first. The part name is matched with its case, so `FILE` is not `file`.
  const Case cases[] = {
      {"relations", form("id\nR1\n"), "error.csv_missing_required_columns", R"({"cols":"id naam"})"},
      {"relations", form("ID ;naam\nR1;Acme\n"), "error.csv_missing_required_columns", R"({"cols":"id naam"})"},
      {"vat-codes", form("code;percentage\nH;21\n"), "error.csv_missing_required_columns",
       R"({"cols":"code omschrijving percentage"})"},
      {"exchange-rates", form("datum;van\n2024-01-01;USD\n"), "error.csv_missing_required_columns",
       R"({"cols":"datum van naar koers"})"},
      {"currencies", form("naam\nEuro\n"), "error.csv_missing_required_columns", R"({"cols":"code naam"})"},
      {"relations", form(""), "error.csv_no_data_rows"},
      {"relations", form("id;naam\n"), "error.csv_no_data_rows"},
      {"relations", form("id;naam\n\n  \n"), "error.csv_no_data_rows"},
      {"relations", form("id;naam\rR1;Acme\r"), "error.csv_no_data_rows"},  // CR alone ends no line
      {"relations", form("id;naam\nR1;Acme\n", "FILE"), "error.no_csv_uploaded"},
      {"relations", "--B--\r\n", "error.no_csv_uploaded"},
      {"relations", form("id;naam\nR1;Acme\n", "other") + form("id;naam\nR2;Beta\n", "FILE"), "error.no_csv_uploaded"},
  };
  for (const Case& c : cases) {
    // Names the posted body in a failure, since the cases share the assertions below.
    SCOPED_TRACE(c.body);
    auto answer = post(c.kind, c.body);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(error_key(answer), c.key);
    // Compares the serialised object, so the order and spelling of the column names count as well.
    EXPECT_EQ(json::to_string(*body_json(answer).find("error_params")), c.params);
  }

  // The form breaks off without its closing boundary. Its CSV would be importable as far as it
  // goes, but a cut-off upload has to be refused whole, with an error of its own rather than the
  // one for a missing file.
  auto broken = post("relations", "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nid;naam\nR1;Acme");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(error_key(broken), "error.validation");
  EXPECT_TRUE(body_json(broken).find("error")->as_string().starts_with("multipart: ")) << broken.body;

  // Several refused bodies above hold a complete relation, so an empty table shows that the
  // refusal came before any write.
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 0);
}

TEST_F(ImportsTest, AnUnreadableQueryOrBodyIsRefusedInPlainText) {
  // `yes` is refused and not read as false; otherwise a caller who meant a dry run would get a
  // real import.
  auto yes = import("relations", "id;naam\nR1;Acme\n", "?dry_run=yes");
  EXPECT_EQ(yes.status, 400);
  EXPECT_TRUE(yes.body.starts_with("Failed to deserialize query string: ")) << yes.body;

  // Repeating the field is refused even when both values agree.
  auto twice = import("relations", "id;naam\nR1;Acme\n", "?dry_run=true&dry_run=true");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `dry_run`");

  // These answers are plain text, so the body is compared directly instead of through `error_key`.
  auto json = call_json("POST", "/api/v1/imports/csv/relations", {admin_}, R"({"id":"R1"})");
  EXPECT_EQ(json.status, 400);
  EXPECT_EQ(json.body, "Error parsing `multipart/form-data` request");

  // No transport runs in-process, so the test sets the flag itself. The body `--B` is no complete
  // form either; a 413 instead of a 400 shows that the limit is judged before the form is parsed.
  http::Request large = make_request("POST", "/api/v1/imports/csv/relations",
                                     {admin_, {"content-type", "multipart/form-data; boundary=B"}}, "--B");
  large.body_over_limit = true;  // what the transport hands on past the 2 MiB limit
  auto too_large = call(std::move(large));
  EXPECT_EQ(too_large.status, 413);
  EXPECT_EQ(too_large.body, "Failed to buffer the request body: length limit exceeded");

  EXPECT_EQ(count("SELECT COUNT(*) FROM relations"), 0);
}

TEST_F(ImportsTest, RelationCellsAreTrimmedExceptTheStreetAddressAndCountriesDefaultToNl) {
  // The byte order mark must not stick to `ID`, or the required column would be missing. In R1 the
  // empty phone and the blank email both become NULL, and `land` is trimmed, but street and city
  // keep their spaces. R2 is shorter than the header and has a quoted name with the separator
  // inside it.
  auto answer = import("relations",
                       "\xEF\xBB\xBF"
                       "ID;Naam;contact;telefoon;email;website;kvk;btw_land;btw_nummer;straat;postcode;"
                       "plaats;land\n"
                       " R1 ; Acme BV ; Jan ;;  ;www;12345678; BE ;BE0123; Kade 1 ;1234 AB; Utrecht ; DE \n"
                       "R2;\"Smit; Zn\"\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(body_json(answer).find("imported")->as_u64(), 2u);
  EXPECT_EQ(row_of("SELECT id, name, contact, telephone, email, website, commerce_nr, tax_registration_country, "
                   "tax_ident, street_address_street, street_address_postal_code, street_address_city, "
                   "street_address_country FROM relations WHERE id = 'R1'"),
            "R1|Acme BV|Jan|NULL|NULL|www|12345678|BE|BE0123| Kade 1 |1234 AB| Utrecht |DE");
  // Cells that are absent do not all end alike: both countries fall back to NL and the street
  // becomes empty text, not NULL.
  EXPECT_EQ(row_of("SELECT name, tax_registration_country, street_address_street, street_address_country "
                   "FROM relations WHERE id = 'R2'"),
            "Smit; Zn|NL||NL");
}

// Re-importing writes the row as a fresh import would (columns the file does not name back to
// their defaults) but keeps the row, and with it what hangs on it.
TEST_F(ImportsTest, AReimportedRelationOrVatCodeKeepsItsRowAndWhatHangsOnIt) {
  // Written straight to the tables, because fax, postal address, bank accounts, mappings and rate
  // periods are not in the files imported below.
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO relations (company_id, id, name, fax, postal_address_street, postal_address_city, "
      "created_at, updated_at) VALUES ('default', 'R1', 'Oud', '020', 'Postbus 1', 'Amsterdam', '2020-01-01', "
      "'2020-01-01');"
      "INSERT INTO relation_bank_accounts (company_id, relation_id, account_nr) VALUES ('default', 'R1', 'NL01');"
      "INSERT INTO relation_external_mappings (id, company_id, relation_id, source, external_id, last_synced_at) "
      "VALUES ('m1', 'default', 'R1', 'crm', 'x1', '2024-01-01');"
      "INSERT INTO vat_codes (company_id, id, description, rate) VALUES ('default', 'H', 'Hoog', '21');"
      "INSERT INTO vat_rate_periods (company_id, vat_code_id, rate, valid_from) VALUES ('default', 'H', '19', "
      "'2001-01-01');"));

  ASSERT_EQ(import("relations", "id;naam\nR1;Nieuw\n").status, 200);
  ASSERT_EQ(import("vat-codes", "code;omschrijving;percentage\nH;Hoog tarief;21\n").status, 200);

  // Comparisons yield 1 in SQLite when true, so the last two columns say that both timestamps
  // moved on from 2020. `created_at` is therefore also renewed by a second import.
  EXPECT_EQ(row_of("SELECT name, fax, postal_address_street, postal_address_city, created_at > '2020-01-01', "
                   "updated_at > '2020-01-01' FROM relations"),
            "Nieuw|NULL|NULL|NULL|1|1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_bank_accounts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings"), 1);
  EXPECT_EQ(row_of("SELECT description, rate FROM vat_codes"), "Hoog tarief|21");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_rate_periods"), 1);
}

TEST_F(ImportsTest, VatCodeRowsNeedADescriptionAndADecimalPercentage) {
  // Row 2 has no code and is skipped. H lacks description and percentage but reports just the
  // description, so a row gives one error and the description is checked first. `21,0` is refused
  // for its comma, and ` 21.0 ` is trimmed but keeps its written decimal.
  auto answer = import("vat-codes",
                       "code;omschrijving;percentage;rekening_te_betalen\n"
                       ";Leeg;21\n"
                       "H;;\n"
                       "L;Laag;\n"
                       "K;Komma;21,0\n"
                       "V; Hoog ; 21.0 ;1500\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      answer.body,
      R"({"imported":1,"created":1,"updated":0,"skipped":1,"errors":[{"row":3,"message":"BTW-code H: omschrijving leeg"},)"
      R"({"row":4,"message":"BTW-code L: percentage leeg"},{"row":5,"message":"BTW-code K: percentage ongeldig"}],)"
      R"("repeated":[],"dry_run":false})");
  EXPECT_EQ(row_of("SELECT id, description, rate, to_pay_account_id, to_claim_account_id FROM vat_codes"),
            "V|Hoog|21.0|1500|NULL");
  // The codes stay readable by the VAT-code reads, which take the rate as a decimal.
  auto codes = state_.pool.list_vat_codes("default");
  ASSERT_TRUE(codes) << codes.error().message();
  EXPECT_EQ(codes->size(), 1u);
}

TEST_F(ImportsTest, ExchangeRateRowsNeedAPositiveRateOnAnIsoDateAndTheLastOfAPairAndDateWins) {
  // Row 2 has neither date nor source currency and is skipped, though the rest is filled; row 3
  // has a source currency, so its missing date is an error. Row 6 has the wrong date form and row
  // 7 a day that does not exist. Rows 8 and 9 match once trimmed, which makes one created and one
  // updated.
  auto answer = import("exchange-rates",
                       "datum;van;naar;koers\n"
                       ";;USD;1.1\n"
                       ";USD;EUR;1.1\n"
                       "2024-01-01;USD;EUR;abc\n"
                       "2024-01-01;USD;EUR;0\n"
                       "1-1-2024;USD;EUR;0.9\n"
                       "2024-02-30;USD;EUR;0.9\n"
                       "2024-01-01;USD;EUR;0.9\n"
                       " 2024-01-01 ;USD;EUR; 0.95 \n",
                       "?company_id=nobody");  // the shared tables ignore the company
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      answer.body,
      R"({"imported":2,"created":1,"updated":1,"skipped":1,"errors":[{"row":3,"message":"datum/van/naar/koers leeg"},)"
      R"({"row":4,"message":"error.currency.invalid_rate"},{"row":5,"message":"error.currency.invalid_rate"},)"
      R"({"row":6,"message":"error.currency.invalid_date"},{"row":7,"message":"error.currency.invalid_date"}],)"
      R"("repeated":[{"row":9,"message":"koers USD/EUR 2024-01-01: staat al op rij 8"}],"dry_run":false})");
  // The other columns stand beside COUNT(*) without grouping, which SQLite allows; they can be
  // relied on because the count is 1.
  EXPECT_EQ(row_of("SELECT COUNT(*), date, from_currency, to_currency, rate FROM exchange_rates"),
            "1|2024-01-01|USD|EUR|0.95");
  // Flushed first so that the audit entry is in the table when it is read. It is filed under
  // default, not under the `nobody` of the query.
  state_.audit_writer->flush();
  EXPECT_EQ(row_of("SELECT company_id, entity_type FROM audit_log"), "default|imports");
}

TEST_F(ImportsTest, CurrencyDecimalsAndActiveFlagsAreReadLeniently) {
  // Decimals that are no whole number or overflow become 2, as they do when the cell is absent;
  // `-1` is stored as given and ` +3 ` as 3. `Ja` and `TRUE` are active, `nee`, `no` and `0` are
  // not, and an absent flag means active. The symbol keeps its spaces.
  auto answer = import("currencies",
                       "code;naam;symbool;decimalen;actief\n"
                       "XAA;A; $ ;abc;Ja\n"
                       "XAB;B;;2.0;TRUE\n"
                       "XAC;C;;-1;nee\n"
                       "XAD;D;; +3 ;0\n"
                       "XAE;E;;99999999999999999999;no\n"
                       "XAF;F\n"
                       "XAG;;;;\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(
      answer.body,
      R"({"imported":6,"created":6,"updated":0,"skipped":0,"errors":[{"row":8,"message":"valuta XAG: naam leeg"}],)"
      R"("repeated":[],"dry_run":false})");
  auto rows =
      pool().fetch_all("SELECT code, symbol, decimals, active FROM currencies WHERE code LIKE 'XA%' ORDER BY code");
  ASSERT_TRUE(rows);
  std::vector<std::string> got;
  for (const auto& row : *rows) {
    got.push_back(fmt::format("{}|{}|{}|{}", *row.lenient_text("code"), *row.lenient_text("symbol"),
                              *row.lenient_int64("decimals"), *row.lenient_int64("active")));
  }
  const std::vector<std::string> want = {"XAA| $ |2|1", "XAB||2|1", "XAC||-1|0", "XAD||3|0", "XAE||2|0", "XAF||2|1"};
  EXPECT_EQ(got, want);
}

// 2,500 rows go in three batches. A row the database refuses is one entry of `errors` and leaves
// nothing behind; a failure that ends the batch itself ends the import, keeping earlier batches.
// Either way the connection leaves the import with its commits durable again.
TEST_F(ImportsTest, ALargeFileGoesInBatchesWhereARefusedRowIsOneError) {
  // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction open,
  // so the batch can go on after the refused row.
  ASSERT_TRUE(
      pool().execute_batch("CREATE TRIGGER refuse_bad BEFORE INSERT ON currencies WHEN NEW.code = 'BAD' "
                           "BEGIN SELECT RAISE(ABORT, 'bad code'); END;"));
  std::string csv = "code;naam\n";
  // Entry `i` is row `i + 2`, after the header and counting from 1, so the BAD entries 7 and 2222
  // are rows 9 and 2224.
  for (int i = 0; i < 2500; ++i) csv += i == 7 || i == 2222 ? "BAD;Slecht\n" : fmt::format("C{:04};Munt {}\n", i, i);

  auto dry = import("currencies", csv, "?dry_run=true");
  ASSERT_EQ(dry.status, 200) << dry.body;
  // The dry run cannot know the database will refuse BAD, so it counts the second BAD as written over the first.
  EXPECT_EQ(dry.body, R"({"imported":2500,"created":2499,"updated":1,"skipped":0,"errors":[],)"
                      R"("repeated":[{"row":2224,"message":"valuta BAD: staat al op rij 9"}],"dry_run":true})");

  auto answer = import("currencies", csv);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::string refused = "error returned from database: (code: 1811) bad code";
  // 2500 rows less the two refused gives 2498. `repeated` is empty, unlike in the dry run, because
  // the first BAD was never stored and the second wrote over nothing. Doubled braces are literal
  // ones for fmt.
  EXPECT_EQ(answer.body, fmt::format(R"({{"imported":2498,"created":2498,"updated":0,"skipped":0,)"
                                     R"("errors":[{{"row":9,"message":"{0}"}},)"
                                     R"({{"row":2224,"message":"{0}"}}],"repeated":[],"dry_run":false}})",
                                     refused));
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies WHERE code GLOB 'C[0-9]*'"), 2498);
  EXPECT_TRUE(every_connection_syncs());

  // The earlier rows go first so that the count below measures this import alone. RAISE(ROLLBACK)
  // ends the whole transaction, unlike ABORT above, so the batch cannot continue.
  ASSERT_TRUE(
      pool().execute_batch("DELETE FROM currencies WHERE code GLOB 'C[0-9]*';"
                           "CREATE TRIGGER end_batch BEFORE INSERT ON currencies WHEN NEW.code = 'C1500' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'gone'); END;"));
  auto ended = import("currencies", csv);
  EXPECT_EQ(ended.status, 500) << ended.body;
  // A batch is 1000 rows: entries 0 to 999 less the BAD at 7 leaves 999. C1000 to C1499 went in
  // before the trigger fired in the second batch and were rolled back with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies WHERE code GLOB 'C[0-9]*'"), 999);  // the first batch
  // Checked again because the failing path must restore the setting too, not only the one that
  // reaches the end of the file.
  EXPECT_TRUE(every_connection_syncs());
}

}  // namespace
}  // namespace mendavor::api::testing
