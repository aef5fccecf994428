// Loket, Employes and Nmbrs against stub services on loopback: the paths, headers and SOAP body
// they send, the draft each stores for one month, the answers that mean "not available yet", and
// the failures that store nothing (before any request, on a status, on an unreadable answer).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/clock.h"
#include "integrations/payroll/employes_provider.h"
#include "integrations/payroll/loket_provider.h"
#include "integrations/payroll/nmbrs_provider.h"
#include "json/json.h"
#include "provider_fixture.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// Fixes the clock, gives a key and puts a stub in place of the service, so a test only sets the
// configuration, the reply and the cursor, and then looks at the requests and the stored events.
class PayrollProviderTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // Mid-June 2025 (UTC): May 2025 is the latest month that is over.
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2025} / 6 / 15)));
    // The key that Loket and Employes read. The Nmbrs fixture replaces it with a user name and
    // token.
    credentials_ = *json::parse(R"({"api_key":"key-1"})");
  }
  // The clock is set through a free function and not through a member, so it has to be cleared
  // here. Otherwise later tests in the same process would still run in June 2025.
  void TearDown() override {
    clock::set_for_testing(std::nullopt);
    ProviderTest::TearDown();
  }

  // The configuration: the stub as base, then `members`.
  void configure(std::string_view members) { set_config(stub_.url(), members); }
  // The external id is the administration or company as configured, a hyphen and the month, such
  // as "7-2024-02". No value comes back when there is no such event, so callers assert on the
  // result before they use it.
  std::optional<SuggestedBooking> stored_draft(std::string_view external_id) {
    auto text_of = text("SELECT suggested_lines_json FROM integration_events WHERE external_id = ?1", {external_id});
    return text_of ? parse_suggested_booking(*text_of) : std::nullopt;
  }
  // Counts all events without a filter, so zero means that nothing was stored under any id.
  std::int64_t events() { return count("SELECT COUNT(*) FROM integration_events"); }

  // One reply for every request: the one set last.
  StubService stub_;
};

// ---------------------------------------------------------------- Loket

TEST_F(PayrollProviderTest, LoketAsksTheMonthAfterTheCursorAndStoresItsDraft) {
  const LoketProvider loket;
  // The id holds a space and a slash so that the path and the stored id can be told apart: the
  // path must carry SA%201%2F2, the external id the text as configured.
  configure(R"("salary_administration_id":"SA 1/2","bruto_loon_account_id":"4000")");
  // Mixes amounts as text and as a number: 1000.5 must keep its single decimal in the draft. The
  // unknown member "extra" mustn't disturb the reading.
  stub_.answer(R"({"employeeCount":12,"grossSalary":"5000.00","wageTax":1000.5,"netSalary":"3999.50","extra":[1]})");
  // From December 2024 the run must move to January 2025, so both the year and the month of the
  // request change.
  auto run = loket.sync(context("2024-12"));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(*run, (SyncOutcome{"2025-01", std::nullopt, 1, 0}));
  ASSERT_EQ(stub_.requests().size(), 1u);
  const StubRequest request = stub_.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  // An unencoded slash would split the id into two path segments. The month is written with two
  // digits.
  EXPECT_EQ(request.target, "/salaryadministrations/SA%201%2F2/monthly-totals?year=2025&month=01");
  EXPECT_EQ(request.header("authorization"), "Bearer key-1");
  // The version is part of the expected text, so this line has to change whenever the user agent
  // does.
  EXPECT_EQ(request.header("user-agent"), "Mendavor/0.94.0");

  const auto draft = stored_draft("SA 1/2-2025-01");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->date, "2025-01-31");
  EXPECT_EQ(draft->description, "Loonjournaal loket 01/2025 (12 werknemers)");
  // Totals that the answer doesn't mention count as zero and give no line, which leaves gross
  // salary, tax and net salary.
  ASSERT_EQ(draft->lines.size(), 3u);
  EXPECT_EQ(draft->lines[0].account_id, "4000");
  EXPECT_EQ(draft->lines[1].credit.to_string(), "1000.5");
  // The payload is stored exactly as it was received, including the member that the draft doesn't
  // use.
  EXPECT_EQ(text("SELECT payload_json FROM integration_events"),
            R"({"employeeCount":12,"grossSalary":"5000.00","wageTax":1000.5,"netSalary":"3999.50","extra":[1]})");
  EXPECT_EQ(text("SELECT provider || ' ' || event_type || ' ' || match_status FROM integration_events"),
            "loket payroll.monthly pending_review");
}

// No accounts are configured here, so the lines use the defaults 4100, 1820 and 1840. The second
// run gets the old cursor again and so asks for the same month; the id "7-2024-02" is already
// there, and the run counts one skipped without adding a row.
TEST_F(PayrollProviderTest, LoketFebruary2024GivesThreeLinesAndTheSameMonthAgainIsSkipped) {
  const LoketProvider loket;
  configure(R"("salary_administration_id":"7")");
  stub_.answer(R"({"employeeCount":1,"grossSalary":"3000.00","wageTax":"800.00","netSalary":"2200.00"})");
  ASSERT_EQ(*loket.sync(context("2024-01")), (SyncOutcome{"2024-02", std::nullopt, 1, 0}));
  const auto draft = stored_draft("7-2024-02");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->date, "2024-02-29");
  ASSERT_EQ(draft->lines.size(), 3u);
  const std::tuple<std::string_view, std::string_view, std::string_view> want[] = {
      {"4100", "3000.00", "0"}, {"1820", "0", "800.00"}, {"1840", "0", "2200.00"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(draft->lines[i].account_id, std::get<0>(want[i]));
    EXPECT_EQ(draft->lines[i].debit.to_string(), std::get<1>(want[i]));
    EXPECT_EQ(draft->lines[i].credit.to_string(), std::get<2>(want[i]));
  }
  EXPECT_EQ(*loket.sync(context("2024-01")), (SyncOutcome{"2024-02", std::nullopt, 0, 1}));
  EXPECT_EQ(events(), 1);
}

// A 404 means that the month has no run yet, which is a success with a note. Other statuses and
// unreadable bodies are errors. In both cases no event is stored, and with the 404 the cursor
// stays at 2025-03, so April is asked for again next time.
TEST_F(PayrollProviderTest, LoketAnswersThatStoreNothing) {
  const LoketProvider loket;
  configure(R"("salary_administration_id":"7")");
  const struct {
    StubReply reply;
    std::string_view error;  // empty: the period is not available
  } cases[] = {
      {{.status = 404, .body = "no run"}, ""},
      {{.status = 401, .body = "secret detail"}, "provider: Loket /monthly-totals returned 401 Unauthorized"},
      {{.status = 500, .body = "secret detail"}, "provider: Loket /monthly-totals returned 500 Internal Server Error"},
      {{.body = "<html>"}, "provider: parse JSON: "},
  };
  for (const auto& c : cases) {
    stub_.answer(c.reply);
    auto run = loket.sync(context("2025-03"));
    if (c.error.empty()) {
      ASSERT_TRUE(run) << run.error().message();
      EXPECT_EQ(*run, (SyncOutcome{"2025-03", "integrations.payroll.period_not_available", 0, 0}));
    } else {
      ASSERT_FALSE(run) << c.reply.status;
      // Only the start is compared, because the parser adds its own explanation after "parse JSON:
      // ".
      EXPECT_TRUE(error_of(run.error()).starts_with(c.error)) << error_of(run.error());
      // The body of a refusal mustn't reach the error text, since it could hold details that don't
      // belong in a message.
      EXPECT_EQ(run.error().text().find("secret"), std::string::npos);
    }
    EXPECT_EQ(events(), 0) << c.reply.status;
  }
}

// Valid JSON of an unexpected shape isn't an error. Each member that can't be read counts as zero,
// so the month is stored with an empty draft and 0 employees, and the cursor moves on to 2025-04.
TEST_F(PayrollProviderTest, LoketOddBodiesGiveADraftWithoutLines) {
  const LoketProvider loket;
  configure(R"("salary_administration_id":"7")");
  for (std::string_view body : {"null", "[]", R"({"employeeCount":"12","grossSalary":"12,50","wageTax":true})",
                                R"({"employeeCount":-1})", R"({"employeeCount":12.0})"}) {
    stub_.answer(std::string(body));
    auto run = loket.sync(context("2025-03"));
    ASSERT_TRUE(run) << body;
    EXPECT_EQ(run->new_cursor, "2025-04");
    const auto draft = stored_draft("7-2025-04");
    ASSERT_TRUE(draft) << body;
    EXPECT_TRUE(draft->lines.empty()) << body;
    EXPECT_EQ(draft->description, "Loonjournaal loket 04/2025 (0 werknemers)") << body;
    // All bodies lead to the same external id. Without this delete the second round would be
    // skipped as a duplicate, and the check would read the draft of the round before.
    ASSERT_TRUE(pool().execute("DELETE FROM integration_events"));
  }
}

// Empty text and a value of the wrong type are treated like a missing one. The key and the
// administration are tested separately: rows with a bad key have a good administration and the
// other way round.
TEST_F(PayrollProviderTest, LoketRefusesBeforeAnyRequest) {
  const LoketProvider loket;
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {R"({})", R"("salary_administration_id":"7")", "invalid_credentials: api_key missing"},
      {R"({"api_key":""})", R"("salary_administration_id":"7")", "invalid_credentials: api_key missing"},
      {R"({"api_key":1})", R"("salary_administration_id":"7")", "invalid_credentials: api_key missing"},
      {R"({"api_key":"k"})", "", "config: salary_administration_id missing"},
      {R"({"api_key":"k"})", R"("salary_administration_id":"")", "config: salary_administration_id missing"},
      {R"({"api_key":"k"})", R"("salary_administration_id":7)", "config: salary_administration_id missing"},
  };
  for (const auto& [credentials, members, want] : cases) {
    credentials_ = *json::parse(credentials);
    configure(members);
    auto run = loket.sync(context());
    ASSERT_FALSE(run) << credentials << members;
    EXPECT_EQ(error_of(run.error()), want);
  }
  // Checked once after the loop, because the stub keeps all requests: none of the six runs may
  // have sent one.
  EXPECT_TRUE(stub_.requests().empty());
}

// The check is made against the clock and before the request, so a half-finished month can't be
// stored as a final one. At 23:00 on 30 June the answer is still no; on 1 July it becomes yes.
TEST_F(PayrollProviderTest, AMonthNotOverYetIsNotAskedFor) {
  const LoketProvider loket;
  configure(R"("salary_administration_id":"7")");
  stub_.answer(R"({"employeeCount":1,"grossSalary":"1.00"})");
  // Cursor May 2025 on 15 June: June is still running.
  EXPECT_EQ(*loket.sync(context("2025-05")),
            (SyncOutcome{"2025-05", "integrations.payroll.period_not_available", 0, 0}));
  // On its last day still not; the day after it is.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2025} / 6 / 30)) +
                         std::chrono::hours(23));
  EXPECT_EQ(loket.sync(context("2025-05"))->note, "integrations.payroll.period_not_available");
  // Neither of the two runs so far may have reached the service, although the stub had an answer
  // with amounts ready.
  EXPECT_TRUE(stub_.requests().empty());
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2025} / 7 / 1)));
  EXPECT_EQ(*loket.sync(context("2025-05")), (SyncOutcome{"2025-06", std::nullopt, 1, 0}));
  // Without a cursor the month before today is asked for.
  EXPECT_EQ(loket.sync(context())->new_cursor, "2025-06");
  // Both requests were made on 1 July. The run without a cursor asked for June again, which was
  // already stored, and still came back with the cursor 2025-06.
  EXPECT_EQ(stub_.requests().size(), 2u);
}

TEST_F(PayrollProviderTest, LoketConnectionTestReadsMe) {
  const LoketProvider loket;
  // The connection test needs only the key, so no administration is configured.
  configure("");
  stub_.answer(R"({"id":"u1"})");
  ASSERT_TRUE(loket.test_connection(context()));
  ASSERT_EQ(stub_.requests().size(), 1u);
  EXPECT_EQ(stub_.requests()[0].target, "/me");
  EXPECT_EQ(stub_.requests()[0].header("authorization"), "Bearer key-1");
  // Only a 401 is reported as bad credentials; another status is a provider error with its number
  // and name. 599 has no standard name and gets a fixed text instead. The body of the reply
  // appears in none of the messages.
  const std::pair<int, std::string_view> refusals[] = {
      {401, "invalid_credentials: Loket API-key afgewezen (401)"},
      {404, "provider: Loket /me returned 404 Not Found"},
      {503, "provider: Loket /me returned 503 Service Unavailable"},
      {599, "provider: Loket /me returned 599 <unknown status code>"},
  };
  for (const auto& [status, want] : refusals) {
    stub_.answer(StubReply{.status = status, .body = "body text"});
    auto tested = loket.test_connection(context());
    ASSERT_FALSE(tested) << status;
    EXPECT_EQ(error_of(tested.error()), want);
  }
}

TEST_F(PayrollProviderTest, AnEmptyMockBaseUrlUsesThePublicBase) {
  EXPECT_EQ(loket_base_url(*json::parse(R"({"mock_base_url":""})")), "https://api.loket.nl/v2");
  EXPECT_EQ(loket_base_url(*json::parse(R"({"mock_base_url":"http://127.0.0.1:9"})")), "http://127.0.0.1:9");
  EXPECT_EQ(employes_base_url(*json::parse(R"({"mock_base_url":7})")), "https://api.employes.nl/v4");
  EXPECT_EQ(nmbrs_base_url(json::Value::object()), "https://api.nmbrs.nl/soap/v3");
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  // The same configuration as above now gives the public address, so the variable alone makes the
  // difference.
  EXPECT_EQ(loket_base_url(*json::parse(R"({"mock_base_url":"http://127.0.0.1:9"})")), "https://api.loket.nl/v2");
}

// Needs neither the stub nor the database, so it is a plain TEST without the fixture.
TEST(PayrollProviders, IdentityAndFields) {
  const LoketProvider loket;
  const EmployesProvider employes;
  const NmbrsProvider nmbrs;
  EXPECT_EQ(loket.label_key(), "integrations.provider.loket");
  EXPECT_EQ(employes.description_key(), "integrations.provider.employes.description");
  EXPECT_EQ(nmbrs.api_version(), "v3");
  // Goes through the common base class, so the three providers are held to the same form: one
  // field of their own, then the nine accounts.
  for (const IntegrationProvider* provider :
       std::initializer_list<const IntegrationProvider*>{&loket, &employes, &nmbrs}) {
    EXPECT_FALSE(provider->supports_sandbox());
    const auto fields = provider->config_fields();
    ASSERT_EQ(fields.size(), 10u) << provider->id();
    EXPECT_EQ(fields[1].id, "bruto_loon_account_id");
    // Only Loket asks for help texts with its accounts.
    EXPECT_EQ(fields[1].help_key.has_value(), provider == &loket);
  }
  EXPECT_EQ(loket.config_fields()[0], (ConfigField{"salary_administration_id",
                                                   "integrations.field.salary_administration_id",
                                                   "integrations.help.salary_administration_id",
                                                   FieldKind::Text,
                                                   {},
                                                   true,
                                                   std::nullopt}));
  EXPECT_EQ(employes.config_fields()[0].label_key, "integrations.employes.field.company_id");
  EXPECT_EQ(nmbrs.config_fields()[0].help_key, "integrations.nmbrs.help.company_id");
  EXPECT_EQ(loket.credential_fields(), (std::vector<ConfigField>{{"api_key",
                                                                  "integrations.field.api_key",
                                                                  "integrations.help.loket_api_key",
                                                                  FieldKind::Password,
                                                                  {},
                                                                  true,
                                                                  std::nullopt}}));
  EXPECT_EQ(employes.credential_fields()[0].help_key, "integrations.help.employes_api_key");
  // Nmbrs logs in with a user name and a token where the others have a single key, so its form has
  // two fields, the first of them of the e-mail kind.
  const auto credentials = nmbrs.credential_fields();
  ASSERT_EQ(credentials.size(), 2u);
  EXPECT_EQ(credentials[0].kind, FieldKind::Email);
  EXPECT_EQ(credentials[0].help_key, "integrations.help.nmbrs_username");
  EXPECT_TRUE(credentials[0].placeholder);
  EXPECT_EQ(credentials[1], (ConfigField{"token",
                                         "integrations.field.token",
                                         "integrations.help.nmbrs_token",
                                         FieldKind::Password,
                                         {},
                                         true,
                                         std::nullopt}));
}

// ---------------------------------------------------------------- Employes

TEST_F(PayrollProviderTest, EmployesEncodesTheCompanyAndStoresItAsConfigured) {
  const EmployesProvider employes;
  // The slash in the company id must become %2F in the path but stay as it is in the external id.
  configure(R"("company_id":"acme/nl")");
  // Employes uses its own names for the totals: grossWages goes to 4100, employerPension to 4120,
  // payrollTax to 1820, pensionTotal to 1830 and netPayable to 1840. The debits 3000.00 and 187.60
  // make 3187.60, as do the credits 812.40, 375.20 and 2000.
  stub_.answer(R"({"employeeCount":3,"grossWages":"3000.00","payrollTax":"812.40","netPayable":2000,)"
               R"("pensionTotal":"375.20","employerPension":"187.60"})");
  auto run = employes.sync(context("2025-02"));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(*run, (SyncOutcome{"2025-03", std::nullopt, 1, 0}));
  EXPECT_EQ(stub_.requests().at(0).target, "/companies/acme%2Fnl/payruns/2025-03/totals");
  EXPECT_EQ(stub_.requests().at(0).header("authorization"), "Bearer key-1");
  const auto draft = stored_draft("acme/nl-2025-03");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->description, "Loonjournaal employes 03/2025 (3 werknemers)");
  // Puts the account, debit and credit of each line into one text, so a single comparison covers
  // the amounts, the sides and the order.
  std::vector<std::string> amounts;
  for (const auto& line : draft->lines)
    amounts.push_back(line.account_id + " " + line.debit.to_string() + "/" + line.credit.to_string());
  EXPECT_EQ(amounts, (std::vector<std::string>{"4100 3000.00/0", "4120 187.60/0", "1820 0/812.40", "1830 0/375.20",
                                               "1840 0/2000"}));

  ASSERT_TRUE(employes.test_connection(context()));
  // Request 0 was the sync, so the connection test is at place 1. It asks for the company itself
  // and not for a month.
  EXPECT_EQ(stub_.requests().at(1).target, "/companies/acme%2Fnl");
}

// The same status means different things in the two calls. A 404 is an error in the connection
// test, where the company should exist, but in a sync it means that the month isn't there yet. A
// 401 is reported as bad credentials by the test and as a provider error by the sync.
TEST_F(PayrollProviderTest, EmployesStatusesInTestAndSync) {
  const EmployesProvider employes;
  configure(R"("company_id":"c1")");
  stub_.answer(StubReply{.status = 404, .body = "{}"});
  EXPECT_EQ(error_of(employes.test_connection(context()).error()),
            "provider: Employes /companies returned 404 Not Found");
  EXPECT_EQ(employes.sync(context("2025-01"))->note, "integrations.payroll.period_not_available");
  stub_.answer(StubReply{.status = 401, .body = "{}"});
  EXPECT_EQ(error_of(employes.test_connection(context()).error()),
            "invalid_credentials: Employes API-key afgewezen (401)");
  EXPECT_EQ(error_of(employes.sync(context("2025-01")).error()),
            "provider: Employes /payruns returned 401 Unauthorized");
  EXPECT_EQ(events(), 0);
}

TEST_F(PayrollProviderTest, EmployesNeedsItsCompanyBeforeAnyRequest) {
  const EmployesProvider employes;
  // A mock_base_url of the wrong type makes the whole record unreadable, the company with it.
  for (std::string_view config : {"{}", R"({"company_id":""})", R"({"company_id":null})", R"({"company_id":42})",
                                  R"({"company_id":"c1","mock_base_url":5})", "[]", "null"}) {
    // Set directly and not through configure(), because some of these records aren't objects at
    // all.
    config_ = *json::parse(config);
    EXPECT_EQ(error_of(employes.test_connection(context()).error()), "config: company_id missing") << config;
    EXPECT_EQ(error_of(employes.sync(context()).error()), "config: company_id missing") << config;
  }
  // The configuration is still the last one from the loop, null, so now both are wrong. The key is
  // the one reported, which shows that credentials are checked before the company.
  credentials_ = json::Value::object();
  EXPECT_EQ(error_of(employes.test_connection(context()).error()), "invalid_credentials: api_key missing");
  EXPECT_TRUE(stub_.requests().empty());
}

// ---------------------------------------------------------------- Nmbrs

std::string journal_answer(std::string_view inside) {
  // Wraps the given XML in the envelope of a successful journal answer. The text is inserted
  // without escaping, so callers must pass well-formed XML or nothing.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Journal_GetByYearMonthResponse "
         "xmlns=\"https://api.nmbrs.nl\"><Journal_GetByYearMonthResult>" +
         std::string(inside) +
         "</Journal_GetByYearMonthResult></Journal_GetByYearMonthResponse></soap:Body>"
         "</soap:Envelope>";
}

// The fault text speaks of credentials, yet the expected errors name only the call that failed: a
// fault isn't read as a 401, and its own text isn't repeated.
constexpr std::string_view kSoapFault =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
    "<faultcode>soap:Client</faultcode><faultstring>Invalid credentials</faultstring></soap:Fault></soap:Body>"
    "</soap:Envelope>";

// The user name, token and company each hold a character that XML reserves, so a request built
// without escaping wouldn't contain the expected text.
class NmbrsTest : public PayrollProviderTest {
 protected:
  // The base set-up comes first because it writes the API key into the same member, which is then
  // replaced.
  void SetUp() override {
    PayrollProviderTest::SetUp();
    credentials_ = *json::parse(R"({"username":"a&b","token":"t<k"})");
    configure(R"("company_id":"A&B")");
  }
  NmbrsProvider nmbrs_;
};

TEST_F(NmbrsTest, TheJournalRequestCarriesTheEscapedEnvelopeAndHeaders) {
  // GrossWages appears twice, and the draft below takes the last value: 200.00, not 100.00 and not
  // the sum 300.00. It equals the credits 50.00 and 150.00.
  stub_.answer(
      journal_answer("<Journal><GrossWages>100.00</GrossWages><GrossWages>200.00</GrossWages>"
                     "<WageTax>50.00</WageTax><NetWages>150.00</NetWages><EmployeeCount>2</EmployeeCount>"
                     "</Journal>"));
  auto run = nmbrs_.sync(context("2025-02"));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(*run, (SyncOutcome{"2025-03", std::nullopt, 1, 0}));
  ASSERT_EQ(stub_.requests().size(), 1u);
  const StubRequest request = stub_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/CompanyService.asmx");
  EXPECT_EQ(request.header("content-type"), "text/xml; charset=utf-8");
  // The quotes are part of the header value: SOAP 1.1 writes the action as a quoted address.
  EXPECT_EQ(request.header("soapaction"), "\"https://api.nmbrs.nl/Journal_GetByYearMonth\"");
  // The user name and token travel inside the envelope, so there must be no authorization header.
  EXPECT_FALSE(request.header("authorization"));
  // Compares the spaces and line breaks as well, so a change in the layout of the envelope breaks
  // this check even where the XML means the same.
  EXPECT_NE(request.body.find("      <Username>a&amp;b</Username>\n      <Token>t&lt;k</Token>\n"), std::string::npos)
      << request.body;
  // The month is sent as a plain 3, without the leading zero it has in the cursor and the external
  // id.
  EXPECT_NE(request.body.find("<Journal_GetByYearMonth xmlns=\"https://api.nmbrs.nl\"><CompanyId>A&amp;B</CompanyId>"
                              "<Year>2025</Year><Month>3</Month></Journal_GetByYearMonth>"),
            std::string::npos)
      << request.body;

  // Escaping belongs to the request only; the stored id has the company as configured.
  const auto draft = stored_draft("A&B-2025-03");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->description, "Loonjournaal nmbrs 03/2025 (2 werknemers)");
  ASSERT_EQ(draft->lines.size(), 3u);
  EXPECT_EQ(draft->lines[0].description, "Brutoloon");
  EXPECT_EQ(draft->lines[0].debit.to_string(), "200.00");
  // The answer is kept as it came.
  EXPECT_EQ(
      text("SELECT payload_json FROM integration_events"),
      journal_answer("<Journal><GrossWages>100.00</GrossWages><GrossWages>200.00</GrossWages><WageTax>50.00</WageTax>"
                     "<NetWages>150.00</NetWages><EmployeeCount>2</EmployeeCount></Journal>"));
}

// An answer without a Journal element means that the month isn't there, even when it holds
// amounts, as in the first row. Unlike with Loket and Employes, a 404 is an error here. A fault is
// recognised in an answer with a normal status, but when the status itself is an error, the status
// is what gets reported.
TEST_F(NmbrsTest, AnswersThatStoreNothing) {
  const struct {
    StubReply reply;
    std::string_view want;  // "not available" or the error
  } cases[] = {
      {{.body = journal_answer("<GrossWages>100.00</GrossWages>")}, "not available"},
      {{.body = journal_answer("")}, "not available"},
      {{.body = std::string(kSoapFault)}, "provider: Nmbrs Journal_GetByYearMonth returned a SOAP fault"},
      {{.status = 500, .body = std::string(kSoapFault)},
       "provider: Nmbrs Journal_GetByYearMonth returned 500 Internal Server Error"},
      {{.status = 404, .body = ""}, "provider: Nmbrs Journal_GetByYearMonth returned 404 Not Found"},
      {{.status = 401, .body = ""}, "provider: Nmbrs Journal_GetByYearMonth returned 401 Unauthorized"},
      {{.body = "<Journal><GrossWages>1</Journal>"}, "provider: parse XML: "},
      {{.body = "{\"json\":true}"}, "provider: parse XML: "},
  };
  for (const auto& c : cases) {
    stub_.answer(c.reply);
    auto run = nmbrs_.sync(context("2025-02"));
    // The cursor stays at 2025-02, so the next run asks for March again.
    if (c.want == "not available") {
      ASSERT_TRUE(run) << run.error().message();
      EXPECT_EQ(*run, (SyncOutcome{"2025-02", "integrations.payroll.period_not_available", 0, 0}));
    } else {
      ASSERT_FALSE(run) << c.reply.body;
      // Only the start is compared, because the text after "parse XML: " comes from the parser.
      EXPECT_TRUE(error_of(run.error()).starts_with(c.want)) << error_of(run.error());
    }
  }
  // One check after the loop is enough, since an event stored by any of the rows would still be
  // there.
  EXPECT_EQ(events(), 0);
}

// A SOAP service can answer with a normal status and still refuse, so the body has to be examined
// too: the fault in the first refusal row comes without an error status and must still fail the
// test.
TEST_F(NmbrsTest, TheConnectionTestCallsCompanyGetCurrentAndSeesAFault) {
  stub_.answer(StubReply{.body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                 "<soap:Body><Company_GetCurrentResponse/></soap:Body></soap:Envelope>"});
  ASSERT_TRUE(nmbrs_.test_connection(context()));
  const StubRequest request = stub_.requests().at(0);
  EXPECT_EQ(request.header("soapaction"), "\"https://api.nmbrs.nl/Company_GetCurrent\"");
  EXPECT_NE(request.body.find("<Company_GetCurrent xmlns=\"https://api.nmbrs.nl\"></Company_GetCurrent>"),
            std::string::npos);

  // A 401 is the only row reported as bad credentials. The fault row is a provider error, although
  // its text mentions credentials.
  const std::pair<StubReply, std::string_view> refusals[] = {
      {{.body = std::string(kSoapFault)}, "provider: Nmbrs Company_GetCurrent returned a SOAP fault"},
      {{.status = 401}, "invalid_credentials: Nmbrs username/token afgewezen (401)"},
      {{.status = 503}, "provider: Nmbrs Company_GetCurrent returned 503 Service Unavailable"},
  };
  for (const auto& [reply, want] : refusals) {
    stub_.answer(reply);
    auto tested = nmbrs_.test_connection(context());
    ASSERT_FALSE(tested) << want;
    EXPECT_EQ(error_of(tested.error()), want);
  }
}

// Empty text and wrong types count as missing, for the credentials as for the company. In the last
// row the company is fine, but the mock_base_url of the wrong type makes the whole configuration
// unreadable, so the company is reported as missing.
TEST_F(NmbrsTest, CredentialsAndCompanyAreCheckedBeforeAnyRequest) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {R"({"token":"t"})", R"({"company_id":"1"})", "invalid_credentials: username missing"},
      {R"({"username":"","token":"t"})", R"({"company_id":"1"})", "invalid_credentials: username missing"},
      {R"({"username":"u"})", R"({"company_id":"1"})", "invalid_credentials: token missing"},
      {R"({"username":"u","token":7})", R"({"company_id":"1"})", "invalid_credentials: token missing"},
      {R"({"username":"u","token":"t"})", R"({})", "config: company_id missing"},
      {R"({"username":"u","token":"t"})", R"({"company_id":1})", "config: company_id missing"},
      {R"({"username":"u","token":"t"})", R"({"company_id":"1","mock_base_url":[]})", "config: company_id missing"},
  };
  for (const auto& [credentials, config, want] : cases) {
    credentials_ = *json::parse(credentials);
    // Replaces the configuration from the set-up completely, including the address of the stub.
    config_ = *json::parse(config);
    auto run = nmbrs_.sync(context());
    ASSERT_FALSE(run) << credentials << config;
    EXPECT_EQ(error_of(run.error()), want);
  }
  // None of the seven runs may have reached the stub.
  EXPECT_TRUE(stub_.requests().empty());
}

}  // namespace
}  // namespace mendavor::integrations::testing
