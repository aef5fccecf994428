// The approvals module: the rule routes (bodies, the answers to validation and the merged update),
// the approver mails of bookings and held master-data changes delivered to an SMTP sink on
// loopback (python3-aiosmtpd), and the requester recorded on every request. The rules' rows are
// tested on approvals/rule_store.h in tests/approvals/.
#include <gtest/gtest.h>

#include <regex>

#include "api_fixture.h"
#include "approvals/approval_notify.h"
#include "json/record.h"
#include "mail/smtp_sink.h"
#include "support/log_capture.h"
#include "support/required_tools.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::SmtpSink;

std::string memo_booking(std::string_view journal, std::string_view description, std::int64_t id = 0) {
  return fmt::format(
      R"({{"company_id":"default","id":{2},"journal_id":"{0}","description":"{1}","period_number":3,"fiscal_year":2024,)"
      R"("date":"2024-03-05","lines":[)"
      R"({{"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"100.00","debit_credit":"Debit"}},)"
      R"({{"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"100.00","debit_credit":"Credit"}}])"
      R"(}})",
      journal, description, id);
}

class ApprovalsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    keeper_id_ = add_user("keeper", {{"default", "Admin"}});
    keeper_ = session_header(add_session(keeper_id_));
    seed_accounts({"1600", "4000", "8000"});
    // The approver group and the journal that the rules name.
    for (std::string_view company : {"default", "acme"}) {
      ASSERT_TRUE(
          pool().execute("INSERT INTO groups (company_id, id, name) VALUES (?1, 'g', 'Goedkeurders')", {company}));
      ASSERT_TRUE(pool().execute(
          "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES (?1, 'MEMO', 'Memoriaal', "
          "'Memorial')",
          {company}));
    }
  }
  http::Response post(std::string_view path, std::string_view body) {
    return call_json("POST", "/api/v1/approvals" + std::string(path), {keeper_}, std::string(body));
  }
  std::string create_rule(std::string_view body) {
    auto created = post("/rules/create", body);
    EXPECT_EQ(created.status, 200) << created.body;
    return std::string(body_json(created).find("id")->as_string());
  }
  json::Value rules() {
    auto listed = call("GET", "/api/v1/approvals/rules", {keeper_});
    EXPECT_EQ(listed.status, 200);
    return body_json(listed);
  }
  std::string text(std::string_view sql, const storage::Params& params = {}) {
    auto row = pool().fetch_one(sql, params);
    return row ? row->lenient_text("v").value_or("<null>") : "<none>";
  }
  // One member who has an address in the approver group of company default.
  void approvers() {
    std::string user = add_user("approver", {{"default", "Boekhouder"}});
    ASSERT_TRUE(pool().execute("UPDATE users SET email = 'goedkeurder@example.nl' WHERE id = ?1", {user}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, 'g')", {user}));
  }
  void point_at(const SmtpSink& sink) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"smtp_host", "127.0.0.1"},
                              {"smtp_port", std::to_string(sink.port())},
                              {"smtp_tls", "none"},
                              {"smtp_from", "Mendavor <noreply@mendavor.test>"}}) {
      ASSERT_TRUE(pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)",
                                 {key, value}));
    }
  }
  std::string keeper_id_;
  std::pair<std::string, std::string> keeper_;
};

TEST_F(ApprovalsTest, ARuleIsValidatedStoredTrimmedAndListed) {
  auto zero =
      post("/rules/create",
           R"({"name":" X ","trigger":{"type":"amount_over","amount":"0.00","side":"debit"},"approver_group_id":"g"})");
  EXPECT_EQ(zero.status, 400);
  EXPECT_EQ(error_key(zero), "error.approval.amount_positive");

  auto created =
      post("/rules/create",
           R"({"name":" X ","trigger":{"type":"amount_over","amount":"5000","side":"debit"},"approver_group_id":"g"})");
  ASSERT_EQ(created.status, 200);
  EXPECT_TRUE(std::regex_match(created.body, std::regex(R"(\{"id":"aprule_[0-9a-f]{32}","status":"created"\})")))
      << created.body;
  std::string id(body_json(created).find("id")->as_string());

  auto listed = rules();
  const auto& items = listed.find("items")->as_array();
  ASSERT_EQ(items.size(), 1u);
  const json::Value& item = items[0];
  EXPECT_EQ(json::write_to_string(*item.find("trigger")), R"({"type":"amount_over","amount":"5000","side":"debit"})");
  EXPECT_EQ(item.find("name")->as_string(), "X");
  EXPECT_EQ(item.find("mode")->as_string(), "soft");
  EXPECT_TRUE(item.find("enabled")->as_bool());
  EXPECT_EQ(json::write_to_string(*item.find("sort_order")), "0");
  EXPECT_TRUE(std::regex_match(std::string(item.find("created_at")->as_string()),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  // The update: only the id touches updated_at; a merged rule that would fail the create's checks
  // is refused and changes nothing.
  auto touched = post("/rules/update", R"({"id":")" + id + R"("})");
  EXPECT_EQ(touched.status, 200);
  EXPECT_EQ(touched.body, R"({"status":"updated"})");
  // In the form the create's default wrote: one form a field, so the field sorts and compares.
  EXPECT_TRUE(std::regex_match(std::string(rules().find("items")->as_array()[0].find("updated_at")->as_string()),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  const std::pair<std::string, std::string_view> refused[] = {
      {R"(,"approver_group_id":"")", "error.approval.group_required"},
      {R"(,"approver_group_id":"  ")", "error.approval.group_required"},
      {R"(,"name":"")", "error.approval.name_required"},
      {R"(,"trigger":{"type":"amount_over","amount":"5","side":"Debit"})", "error.approval.side_invalid"},
  };
  for (const auto& [extra, key] : refused) {
    auto answer = post("/rules/update", R"({"id":")" + id + "\"" + extra + "}");
    EXPECT_EQ(answer.status, 400) << extra;
    EXPECT_EQ(error_key(answer), key) << extra;
  }
  // The body's name, mode and switch reach the store.
  auto renamed = post("/rules/update", R"({"id":")" + id + R"(","name":"  Y ","mode":"hard","enabled":false})");
  EXPECT_EQ(renamed.status, 200);
  EXPECT_EQ(text("SELECT name || '|' || mode || '|' || enabled AS v FROM approval_rules"), "Y|hard|0");
  // An id the company does not have is not found and changes nothing; so is the delete.
  EXPECT_EQ(post("/rules/update", R"({"id":"aprule_none","name":"Z"})").status, 404);
  EXPECT_EQ(post("/rules/delete", R"({"id":"aprule_none"})").body,
            R"({"error":"ApprovalRule 'aprule_none' not found","error_key":"error.not_found",)"
            R"("error_params":{"entity":"ApprovalRule","id":"aprule_none"}})");
  EXPECT_EQ(post("/rules/delete", R"({"id":")" + id + R"("})").body, R"({"status":"deleted"})");
  EXPECT_EQ(json::write_to_string(rules()), R"({"items":[]})");
}

TEST_F(ApprovalsTest, BodiesThatDoNotFitAreRefusedWithTheReadersTexts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"name":"X","trigger":{"type":"Journal","journal_id":"MEMO"},"approver_group_id":"g"})",
       "Failed to deserialize the JSON body into the target type: trigger.type: unknown variant `Journal`, expected "
       "one of `journal`, `amount_over`, `journal_and_amount`, `entity_change` at line 1 column 39"},
      {R"({"name":"X","trigger":{"type":"amount_over","amount":5000,"side":"debit"},"approver_group_id":"g"})",
       "a Decimal type representing a fixed-point number"},
      {R"({"name":"X","trigger":{"type":"journal","journal_id":"MEMO"},"approver_group_id":"g","enabled":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"name":"X","trigger":["journal"],"approver_group_id":"g"})",
       "invalid length 0, expected struct variant RuleTrigger::Journal with 1 element"},
  };
  for (const auto& [body, text] : cases) {
    auto refused = post("/rules/create", body);
    EXPECT_EQ(refused.status, 422) << body;
    EXPECT_NE(refused.body.find(text), std::string::npos) << refused.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules"), 0);
}

TEST_F(ApprovalsTest, RuleRoutesNeedTheKeyAndReachOfTheCompanyTheyActOn) {
  ASSERT_TRUE(pool().execute("INSERT OR IGNORE INTO companies (id, name) VALUES ('acme', 'Acme')"));
  auto reader = session_header(add_session(add_user("reader", {{"default", "Boekhouder"}}, {"default"})));
  const std::string body =
      R"({"company_id":"acme","name":"X","trigger":{"type":"journal","journal_id":"MEMO"},"approver_group_id":"g"})";
  auto foreign = call_json("POST", "/api/v1/approvals/rules/create", {reader}, body);
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules"), 0);
  EXPECT_EQ(call("GET", "/api/v1/approvals/rules?company_id=acme", {reader}).status, 403);
  // The administrator reaches acme: the rule lands there, not in default.
  create_rule(body);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_rules WHERE company_id = 'acme'"), 1);
}

TEST(ApprovalMailTest, ComposesTheSubjectAndTheDutchBody) {
  struct Case {
    std::string_view mode;
    approvals::ApprovalMailSubject subject;
    std::string_view mail_subject;
    std::string_view mode_line;
    std::string_view details;
  };
  const Case cases[] = {
      {"soft", approvals::BookingSubject{42, "MEMO", "Huur januari"},
       "Goedkeuring gevraagd: boeking #42 in dagboek MEMO",
       "ZACHT \u2014 verandering is al actief; jouw oordeel komt in de audit-trail",
       "Boeking #42 in dagboek MEMO\nOmschrijving: Huur januari\n"},
      {"hard", approvals::EntityChangeSubject{"relation", "create", std::nullopt},
       "Goedkeuring gevraagd: relation-create", "BLOKKEREND \u2014 telt niet mee tot er een beslissing is",
       "Entiteit: relation\nBewerking: create\n"},
      {"HARD", approvals::EntityChangeSubject{"ledger_account", "update", "8000"},
       "Goedkeuring gevraagd: ledger_account-update #8000",
       "ZACHT \u2014 verandering is al actief; jouw oordeel komt in de audit-trail",
       "Entiteit: ledger_account\nBewerking: update #8000\n"},
  };
  for (const Case& c : cases) {
    auto mail = approvals::compose_approval_mail("Controle", c.mode, c.subject);
    EXPECT_EQ(mail.subject, c.mail_subject);
    EXPECT_EQ(mail.body, fmt::format("Beste,\n\nEr staat een goedkeuringsverzoek op je te wachten.\n\nRegel: Controle\n"
                                     "Modus: {}\n{}\nOpen Mendavor \u2192 Goedkeuringen om te beslissen.\n\n(Deze mail "
                                     "is automatisch verstuurd. Wil je geen meldingen meer? Zet 'Goedkeuringen \u2192 "
                                     "E-mail' uit in Instellingen.)\n",
                                     c.mode_line, c.details));
  }
}

TEST(ApprovalMailTest, SendFailuresNameTheirStep) {
  mail::SmtpSettings settings{.host = "127.0.0.1", .port = 1, .from = "noreply@mendavor.test", .tls = "none"};
  EXPECT_EQ(approvals::send_approval_mail(settings, "a@example.nl, b@example.nl", "s", "b").error().substr(0, 4),
            "to: ");
  settings.from = "not an address";
  EXPECT_EQ(approvals::send_approval_mail(settings, "a@example.nl", "s", "b").error().substr(0, 6), "from: ");
  settings.from = "noreply@mendavor.test";
  EXPECT_EQ(approvals::send_approval_mail(settings, "a@example.nl", "s", "\xff").error().substr(0, 7), "build: ");
  EXPECT_EQ(approvals::send_approval_mail(settings, "a@example.nl", "s", "b").error().substr(0, 6), "send: ");
}

TEST_F(ApprovalsTest, BookingsUnderRulesMailTheApproversAndRecordTheBooker) {
  if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  SmtpSink sink;
  sink.start(dir_ / "sink");
  point_at(sink);
  approvers();
  create_rule(R"({"name":"Controle","trigger":{"type":"journal","journal_id":"MEMO"},"approver_group_id":"g"})");

  auto soft = call_json("POST", "/api/v1/journals/book", {keeper_}, memo_booking("MEMO", "Huur januari"));
  ASSERT_EQ(soft.status, 200) << soft.body;
  EXPECT_NE(soft.body.find(R"("approval":{"count":1,"hard_locked":false})"), std::string::npos) << soft.body;
  auto id = body_json(soft).find("id")->as_i64().value();
  auto mails = sink.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, "goedkeurder@example.nl");
  EXPECT_EQ(mails[0].subject, fmt::format("Goedkeuring gevraagd: boeking #{} in dagboek MEMO", id));
  EXPECT_EQ(
      mails[0].body,
      approvals::compose_approval_mail("Controle", "soft", approvals::BookingSubject{id, "MEMO", "Huur januari"}).body);

  // Switched off for the company: the request is made, nobody is mailed.
  ASSERT_TRUE(pool().execute(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'approval.notify.email', 'TRUE')"));
  auto quiet = call_json("POST", "/api/v1/journals/book?force=true", {keeper_}, memo_booking("MEMO", "Huur februari"));
  EXPECT_NE(quiet.body.find(R"("approval":{"count":1,"hard_locked":false})"), std::string::npos) << quiet.body;
  EXPECT_EQ(sink.received().size(), 1u);

  // A hard rule beside it holds the next booking; both requests name the booker.
  create_rule(
      R"({"name":"Streng","mode":"hard","trigger":{"type":"journal","journal_id":"MEMO"},"approver_group_id":"g"})");
  auto held = call_json("POST", "/api/v1/journals/book?force=true", {keeper_}, memo_booking("MEMO", "Huur maart"));
  EXPECT_NE(held.body.find(R"("approval":{"count":2,"hard_locked":true})"), std::string::npos) << held.body;
  auto held_id = body_json(held).find("id")->as_i64().value();
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {held_id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = ?1 AND requested_by = ?2",
                  {held_id, keeper_id_}),
            2);

  // Moved to another journal: no rule matches any more, the booking is released.
  auto moved = call_json("PUT", "/api/v1/transactions/update", {keeper_}, memo_booking("INK", "Huur maart", held_id));
  EXPECT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = ?1 AND status = 'cancelled' "
                  "AND decision_reason = 'auto: tx gewijzigd'",
                  {held_id}),
            2);
  EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {held_id}), 1);
}

TEST_F(ApprovalsTest, EachActiveMemberWithAnAddressGetsOneMail) {
  if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  SmtpSink sink;
  sink.start(dir_ / "sink");
  point_at(sink);
  const std::tuple<std::string_view, std::optional<std::string_view>, bool> members[] = {
      {"a", "a@example.nl", true},  {"b", "b@example.nl", true},
      {"c", "a@example.nl", true},   // same address
      {"d", "d@example.nl", false},  // inactive
      {"e", std::nullopt, true},    {"f", "", true},
      {"g", "not an address", true}};
  for (const auto& [name, email, active] : members) {
    std::string user = add_user(std::string("member-") + std::string(name), {}, {}, active);
    ASSERT_TRUE(pool().execute("UPDATE users SET email = ?1 WHERE id = ?2", {email, user}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('default', ?1, 'g')", {user}));
  }
  mendavor::testing::LogCapture log;
  auto notify = [&](std::string_view group) {
    approvals::notify_approvers(pool(), &state_.integrations->master_key, "default", group, "Controle", "hard",
                                approvals::EntityChangeSubject{"relation", "delete", "R1"});
  };
  notify("");  // a rule without a group tells nobody
  EXPECT_EQ(sink.received().size(), 0u);
  notify("g");
  std::vector<std::string> to;
  for (const auto& mail : sink.received()) to.push_back(mail.envelope_to);
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (std::vector<std::string>{"a@example.nl", "b@example.nl"}));
  EXPECT_EQ(sink.received()[0].subject, "Goedkeuring gevraagd: relation-delete #R1");
  EXPECT_TRUE(log.contains(log::Level::warn, "approval-mail naar not an address mislukt: to: "));
}

TEST_F(ApprovalsTest, HeldMasterDataChangesMailTheApproversAndUnmadeSoftChangesAreCancelled) {
  if (!SmtpSink::available()) MENDAVOR_SKIP_WITHOUT_TOOL() << "python3-aiosmtpd is not installed";
  SmtpSink sink;
  sink.start(dir_ / "sink");
  point_at(sink);
  approvers();
  std::string hard =
      create_rule(R"({"name":"Grootboek","mode":"hard","approver_group_id":"g",)"
                  R"("trigger":{"type":"entity_change","entity_type":"ledger_account","operation":"create"}})");
  auto held = call_json("POST", "/api/v1/ledger", {keeper_},
                        R"({"company_id":"default","id":"8999","description":"Nieuw","account_type":"ProfitLoss"})");
  ASSERT_EQ(held.status, 200) << held.body;
  EXPECT_TRUE(std::regex_match(held.body,
                               std::regex(R"(\{"status":"pending_approval","pending_change_id":"pc_[0-9a-f]{32}"\})")))
      << held.body;
  auto mails = sink.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject, "Goedkeuring gevraagd: ledger_account-create");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = 0 AND requested_by = ?1", {keeper_id_}), 1);

  // A soft rule lets a create through; when the route then refuses it (the account exists), the
  // record keeps no change that never happened.
  EXPECT_EQ(post("/rules/update", R"({"id":")" + hard + R"(","enabled":false})").status, 200);
  create_rule(R"({"name":"Zacht","approver_group_id":"g",)"
              R"("trigger":{"type":"entity_change","entity_type":"ledger_account","operation":"any"}})");
  const std::string account =
      R"({"company_id":"default","id":"8998","description":"Nieuw","account_type":"ProfitLoss"})";
  auto made = call_json("POST", "/api/v1/ledger", {keeper_}, account);
  EXPECT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied'"), 1);
  auto taken = call_json("POST", "/api/v1/ledger", {keeper_}, account);
  EXPECT_NE(taken.status, 200) << taken.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'applied'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_changes WHERE status = 'cancelled'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM approval_requests WHERE transaction_id = 0 AND status = 'cancelled' "
                  "AND decision_reason = 'auto: wijziging niet uitgevoerd'"),
            1);
}

}  // namespace
}  // namespace mendavor::api::testing
