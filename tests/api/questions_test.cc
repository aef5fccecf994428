// The question threads on bookings through the routes: posting (the answers to the trimmed text,
// the byte limit and the booking check), the thread view, resolve and reopen (accountants only),
// the thread list, who may read and write, and the refusals that write nothing. The text a message
// is stored with and the thread rows are tested on the store in tests/collaboration/.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api/routes/questions_routes.h"
#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

using clock::TimePoint;

// 2026-03-01T09:15:02.125Z
TimePoint at_seconds(int seconds, int millis = 0) {
  // The arguments are added to 09:15:00 UTC, so at_seconds(4, 500) is 09:15:04.500. A test that
  // needs a finer time adds the microseconds to the result.
  return TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)) + std::chrono::hours(9) +
         std::chrono::minutes(15) + std::chrono::seconds(seconds) + std::chrono::milliseconds(millis);
}

// Gives each test a pinned clock, an admin and a client of default, and three bookings. Booking 1
// exists in both default and acme and booking 2 only in default, so a test can tell from the id
// and the answer which company a route really worked on.
class QuestionsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The expected answers are compared as whole strings, timestamps included, so the time has to
    // stand still. A test that wants time to pass sets the clock again itself.
    clock::set_for_testing(at_seconds(2, 125));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    client_ = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // bookings.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
        "('default', 1, 'MEMO', 'Huur maart', 3, 2026, '2026-03-01'), "
        "('default', 2, 'INK', 'Inkoop', 3, 2026, '2026-03-02'), "
        "('acme', 1, 'MEMO', 'Acme huur', 3, 2026, '2026-03-01');"));
  }

  // The query is appended as it stands, so it must bring its own question mark. The company in the
  // query and the one in the body are set apart from each other, which several tests below depend
  // on.
  http::Response post(std::int64_t id, std::string body, const std::pair<std::string, std::string>& who,
                      std::string_view query = "") {
    return call_json("POST", fmt::format("/api/v1/transactions/{}/questions{}", id, query), {who}, std::move(body));
  }
  http::Response view(std::int64_t id, const std::pair<std::string, std::string>& who, std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/transactions/{}/questions{}", id, query), {who});
  }
  // The action becomes the last part of the path, resolve or reopen. The company can only be given
  // in the query, as the request carries no body.
  http::Response mark(std::string_view action, std::int64_t id, const std::pair<std::string, std::string>& who,
                      std::string_view query = "") {
    return call("POST", fmt::format("/api/v1/transactions/{}/questions/{}{}", id, action, query), {who});
  }
  http::Response threads(const std::pair<std::string, std::string>& who, std::string_view query = "") {
    return call("GET", fmt::format("/api/v1/questions/threads{}", query), {who});
  }
  // Writes the thread member back to text so that a test can compare all its members at once. The
  // result of find is used unchecked, so pass only an answer that holds a thread, not a refusal.
  std::string thread_of(const http::Response& view) { return json::to_string(*body_json(view).find("thread")); }
  // Reads the error member, which can differ from what error_key gives: a client who resolves gets
  // the key error.access_denied with the text error.question.client_cannot_resolve. Without that
  // member the raw body is returned, so a failed comparison shows what came back.
  static std::string error_text(const http::Response& response) {
    // The parsed value needs a name of its own because error points into it.
    const json::Value body = body_json(response);
    const json::Value* error = body.is_object() ? body.find("error") : nullptr;
    return error ? error->as_string() : response.body;
  }
  // Counts over all companies and bookings, so a zero means that no message was written anywhere.
  std::int64_t messages() { return count("SELECT COUNT(*) FROM transaction_questions"); }

  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> client_;
};

TEST_F(QuestionsTest, APostIsTrimmedStoredAndShownWithAnOpenThread) {
  // Inside the raw string the \n is a JSON escape, so the text sent is two spaces, the word, a
  // line break and a space. Both ends are gone in the view below.
  auto posted = post(1, R"({"body":"  Waarom?\n "})", admin_);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.body,
            R"({"status":"posted","id":1,"author_role":"accountant","created_at":"2026-03-01T09:15:02.125+00:00"})");

  auto shown = view(1, admin_);
  ASSERT_EQ(shown.status, 200) << shown.body;
  EXPECT_EQ(shown.body, R"({"messages":[{"id":1,"author_user_id":"user-admin","author_display_name":"admin",)"
                        R"("author_role":"accountant","body":"Waarom?","created_at":"2026-03-01T09:15:02.125+00:00"}],)"
                        R"("thread":{"status":"open","last_message_at":"2026-03-01T09:15:02.125+00:00",)"
                        R"("last_message_by_role":"accountant","resolved_at":null}})");

  // The client's answer under the same timestamp comes after it: messages go by id.
  auto answered = post(1, R"({"body":"Voor\nhet kantoor","company_id":null})", client_);
  // A null company_id is taken like an absent one: the message lands on booking 1 of default, next
  // to the first.
  ASSERT_EQ(answered.status, 200) << answered.body;
  EXPECT_EQ(body_json(answered).find("author_role")->as_string(), "client");
  auto both = body_json(view(1, client_));
  const auto& list = both.find("messages")->as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].find("id")->as_i64(), 1);
  // Trimming touches the ends only; the line break inside the text is kept.
  EXPECT_EQ(list[1].find("body")->as_string(), "Voor\nhet kantoor");
  EXPECT_EQ(both.find("thread")->find("last_message_by_role")->as_string(), "client");
}

// The limit counts bytes, not characters, and is applied after trimming: 1000 smileys make 4000
// bytes and pass, one more makes 4004 and is refused, while 4003 bytes pass when three of them are
// white space at the ends.
TEST_F(QuestionsTest, TheTextIsTrimmedOfUnicodeWhiteSpaceAndHeldTo4000Bytes) {
  std::string smileys;
  for (int i = 0; i < 1000; ++i) smileys += "\xF0\x9F\x98\x80";  // U+1F600, four bytes each
  struct Case {
    std::string text;
    int status;
    // For status 200 this is the text the view must show, otherwise the error key.
    std::string shown_or_key;
  };
  const Case cases[] = {
      {" \t\n", 400, "error.question.empty_body"},
      {"\xE3\x80\x80\xC2\xA0", 400, "error.question.empty_body"},  // ideographic space, no-break space
      {"\xE3\x80\x80 Klopt dit?\xC2\xA0\n", 200, "Klopt dit?"},
      {smileys, 200, smileys},
      {smileys + "\xF0\x9F\x98\x80", 400, "error.question.too_long"},
      {std::string(4000, 'a'), 200, std::string(4000, 'a')},
      {"  " + std::string(4000, 'b') + "\n", 200, std::string(4000, 'b')},
      {std::string(4001, 'c'), 400, "error.question.too_long"},
  };
  for (const Case& c : cases) {
    // Twenty bytes are enough to recognise a case without printing 4000 of them, and they cut the
    // smileys after the fifth, not inside one.
    SCOPED_TRACE(c.text.substr(0, 20));
    // Taken anew for each case, because the accepted texts before it have already left messages.
    const std::int64_t before = messages();
    // The writer escapes the tabs and line breaks, which may not stand bare in a JSON string.
    json::Writer w;
    w.begin_object();
    w.string_member("body", c.text);
    w.end_object();
    auto answer = post(2, std::move(w).take(), admin_);
    ASSERT_EQ(answer.status, c.status) << answer.body;
    if (c.status == 200) {
      // All accepted cases go to booking 2, so its thread grows and the text just posted is the
      // last one.
      const json::Value shown = body_json(view(2, admin_));
      EXPECT_EQ(shown.find("messages")->as_array().back().find("body")->as_string(), c.shown_or_key);
    } else {
      EXPECT_EQ(error_key(answer), c.shown_or_key);
      EXPECT_EQ(json::to_string(*body_json(answer).find("error_params")), "{}");
      EXPECT_EQ(messages(), before);
    }
  }
}

TEST_F(QuestionsTest, APostOnAMissingBookingIsNotFoundAndWritesNothing) {
  // Booking 2 exists in default, not in acme.
  auto member = session_header(add_session(add_user("acme-klant", {{"acme", "Klant"}}, {"acme"})));
  const std::tuple<std::int64_t, std::string_view, std::pair<std::string, std::string>> cases[] = {
      {999999, R"({"body":"Hoezo?"})", admin_},
      {2, R"({"company_id":"acme","body":"Hoezo?"})", member},
  };
  for (const auto& [id, body, who] : cases) {
    // The member has keys in acme only, so the query names acme to get that post past the gate and
    // on to the booking check. The admin's body names no company, so that post works on default.
    auto refused = post(id, std::string(body), who, "?company_id=acme");
    EXPECT_EQ(refused.status, 404) << refused.body;
    // The doubled braces are fmt's escape for single ones. The id comes back as a string, so
    // booking 2 gives "id":"2".
    EXPECT_EQ(json::to_string(*body_json(refused).find("error_params")),
              fmt::format(R"({{"entity":"Transaction","id":"{}"}})", id));
  }
}

TEST_F(QuestionsTest, ResolveAndReopenAreForAccountantsAndFollowTheThreadsLife) {
  // Without a thread row: a success answer, and still no thread.
  auto resolved = mark("resolve", 1, admin_);
  ASSERT_EQ(resolved.status, 200) << resolved.body;
  EXPECT_EQ(resolved.body, R"({"status":"resolved","resolved_at":"2026-03-01T09:15:02.125+00:00"})");
  // Resolving changes a thread row that is there but does not create one, so the view still
  // reports none although the answer gave a time.
  EXPECT_EQ(thread_of(view(1, admin_)), R"({"status":"none"})");
  EXPECT_EQ(mark("reopen", 1, admin_).body, R"({"status":"reopened"})");

  for (std::string_view action : {"resolve", "reopen"}) {
    auto refused = mark(action, 1, client_);
    EXPECT_EQ(refused.status, 403) << action;
    EXPECT_EQ(error_key(refused), "error.access_denied");
    EXPECT_EQ(error_text(refused), "error.question.client_cannot_resolve");
  }

  ASSERT_EQ(post(1, R"({"body":"Waarom?"})", client_).status, 200);
  clock::set_for_testing(at_seconds(3));
  // The fraction is as long as the time needs: none for a whole second, three digits for
  // milliseconds, six for the microseconds used further down.
  EXPECT_EQ(mark("resolve", 1, admin_).body, R"({"status":"resolved","resolved_at":"2026-03-01T09:15:03+00:00"})");
  // A second resolve moves the time; the last message stays where it was.
  clock::set_for_testing(at_seconds(4, 500));
  ASSERT_EQ(mark("resolve", 1, admin_).status, 200);
  EXPECT_EQ(thread_of(view(1, client_)),
            R"({"status":"resolved","last_message_at":"2026-03-01T09:15:02.125+00:00",)"
            R"("last_message_by_role":"client","resolved_at":"2026-03-01T09:15:04.500+00:00"})");
  // The caller is the one recorded as resolving.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_question_threads WHERE resolved_by = 'user-admin'"), 1);

  // A client's new message opens the thread again, without a reopen.
  clock::set_for_testing(at_seconds(5, 0) + std::chrono::microseconds(250));
  ASSERT_EQ(post(1, R"({"body":"Nog een vraag"})", client_).status, 200);
  EXPECT_EQ(thread_of(view(1, client_)), R"({"status":"open","last_message_at":"2026-03-01T09:15:05.000250+00:00",)"
                                         R"("last_message_by_role":"client","resolved_at":null})");

  // The reopen at the start had no row to work on and could only show its answer; here it has a
  // resolved thread to turn back to open.
  ASSERT_EQ(mark("resolve", 1, admin_).status, 200);
  ASSERT_EQ(mark("reopen", 1, admin_).status, 200);
  EXPECT_EQ(body_json(view(1, admin_)).find("thread")->find("status")->as_string(), "open");
}

TEST_F(QuestionsTest, TheListShowsOpenResolvedOrAllThreadsMostRecentFirst) {
  EXPECT_EQ(threads(admin_).body, R"({"items":[]})");
  ASSERT_EQ(post(1, R"({"body":"Eerste"})", client_).status, 200);
  clock::set_for_testing(at_seconds(10));
  ASSERT_EQ(post(2, R"({"body":"Tweede"})", client_).status, 200);
  // Both messages on booking 2 carry the same time, so the later one decides the role in the row:
  // accountant, with a count of 2.
  ASSERT_EQ(post(2, R"({"body":"Derde"})", admin_).status, 200);
  // Booking 2 goes; its thread stays, without the booking's columns.
  ASSERT_TRUE(pool().execute("DELETE FROM transactions WHERE company_id = 'default' AND id = 2"));
  clock::set_for_testing(at_seconds(20));
  // Resolved at second 20, after the last message on booking 2 at second 10. If resolving counted
  // as activity, thread 1 would come first in the full list.
  ASSERT_EQ(mark("resolve", 1, admin_).status, 200);

  const std::string open_two =
      R"({"transaction_id":2,"status":"open","last_message_at":"2026-03-01T09:15:10+00:00",)"
      R"("last_message_by_role":"accountant","resolved_at":null,"tx_date":null,"tx_description":null,)"
      R"("journal_id":null,"msg_count":2})";
  const std::string resolved_one =
      R"({"transaction_id":1,"status":"resolved","last_message_at":"2026-03-01T09:15:02.125+00:00",)"
      R"("last_message_by_role":"client","resolved_at":"2026-03-01T09:15:20+00:00","tx_date":"2026-03-01",)"
      R"("tx_description":"Huur maart","journal_id":"MEMO","msg_count":1})";
  const std::pair<std::string_view, std::string> cases[] = {
      {"", open_two},
      {"?status=open", open_two},
      {"?status=resolved", resolved_one},
      {"?status=all", open_two + "," + resolved_one},  // resolving kept thread 1's place
      {"?status=all&company_id=acme", ""},
  };
  // client_ is listed for default only, so the acme case needs a user of its own. Acme also has a
  // booking 1, and the empty list shows that the thread on default's booking 1 does not turn up
  // there.
  auto acme_client = session_header(add_session(add_user("acme-klant", {{"acme", "Klant"}}, {"acme"})));
  for (const auto& [query, items] : cases) {
    SCOPED_TRACE(query);
    auto answer = threads(query.contains("acme") ? acme_client : client_, query);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, fmt::format(R"({{"items":[{}]}})", items));
  }
  // A status threads cannot have is refused rather than answered as the open ones.
  for (std::string_view bad : {"?status=Resolved", "?status=closed"}) {
    EXPECT_EQ(error_key(threads(client_, bad)), "error.query_value") << bad;
  }
}

TEST_F(QuestionsTest, WhoMayReadAndWriteFollowsTheKeysOfTheCompanyWorkedOn) {
  // Groups granting one key each in default.
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO groups (id, company_id, name) VALUES ('g-read', 'default', 'Lezers'), "
                           "('g-write', 'default', 'Boekers');"
                           "INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES "
                           "('default', 'g-read', 'report.view'), ('default', 'g-write', 'booking.create');"));
  std::string reader_id = add_user("lezer", {}, {"default"});
  std::string writer_id = add_user("boeker", {}, {"default"});
  ASSERT_TRUE(
      pool().execute("INSERT INTO user_groups (company_id, user_id, group_id) VALUES "
                     "('default', ?1, 'g-read'), ('default', ?2, 'g-write')",
                     {reader_id, writer_id}));
  auto reader = session_header(add_session(reader_id));
  auto writer = session_header(add_session(writer_id));
  auto key = bearer(add_api_key(add_user("machine", {{"default", "Api"}}), "default"));

  // The numbers are the expected statuses. For post, 200 stands for having access, not for the
  // answer itself, as the text sent is empty.
  struct Case {
    std::string_view who;
    std::pair<std::string, std::string> header;
    int list, view, post, resolve;
  };
  const Case cases[] = {
      {"report.view only", reader, 200, 200, 403, 403},
      {"booking.create only", writer, 403, 403, 200, 403},
      {"API key", key, 403, 403, 403, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    auto listed = threads(c.header);
    EXPECT_EQ(listed.status, c.list) << listed.body;
    auto shown = view(1, c.header);
    EXPECT_EQ(shown.status, c.view) << shown.body;
    auto posted = post(1, R"({"body":""})", c.header);
    // Access is judged before the text: an empty text only reaches its own check with access.
    EXPECT_EQ(posted.status, c.post == 200 ? 400 : c.post) << posted.body;
    if (c.post != 200) {
      EXPECT_EQ(error_text(posted), "error.permission_denied");
    }
    auto resolved = mark("resolve", 1, c.header);
    EXPECT_EQ(resolved.status, c.resolve) << resolved.body;
    EXPECT_EQ(error_key(resolved), c.resolve == 401 ? "error.unauthorized" : "error.access_denied");
  }
  // Holds for the writer too, whose access was granted but whose empty text was refused.
  EXPECT_EQ(messages(), 0);
}

// The role counts a bookkeeper of any company as an accountant; resolving still needs the review
// key of the company worked on, which the client's groups there do not grant.
TEST_F(QuestionsTest, ABookkeeperElsewhereWritesAsAnAccountantButResolvesOnlyWhereTheyReview) {
  auto mixed = session_header(
      add_session(add_user("mixed", {{"acme", "Boekhouder"}, {"default", "Klant"}}, {"default", "acme"})));
  auto posted = post(1, R"({"body":"Vraag"})", mixed);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(body_json(posted).find("author_role")->as_string(), "accountant");

  auto refused = mark("resolve", 1, mixed);
  // Not the 403 a client gets: the role check lets an accountant through, and the missing key in
  // default is what refuses, with its own status and key.
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.permission_denied");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_question_threads WHERE status = 'open'"), 1);

  // Acme has no thread on its booking 1, so this shows the permission alone; the thread in default
  // is not touched.
  EXPECT_EQ(mark("resolve", 1, mixed, "?company_id=acme").status, 200);
}

// The body names the company; the gate only saw the query's.
TEST_F(QuestionsTest, APostIsHeldToTheCompanyItsBodyNames) {
  // Keys in acme's client group, but listed for default only: acme is out of reach.
  auto outsider =
      session_header(add_session(add_user("outsider", {{"acme", "Klant"}, {"default", "Klant"}}, {"default"})));
  // The query names default, which the outsider may use, so the refusal comes from the company in
  // the body. The group in acme is there to show that holding its keys does not help without being
  // listed.
  auto refused = post(1, R"({"company_id":"acme","body":"Mag ik?"})", outsider, "?company_id=default");
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_EQ(error_text(refused), "error.access_denied.company");
  EXPECT_EQ(messages(), 0);

  // A body without a company works on default, whatever the query names.
  auto member = session_header(
      add_session(add_user("acme-klant", {{"acme", "Klant"}, {"default", "Klant"}}, {"default", "acme"})));
  // Booking 2 exists only in default, so following the query would have ended in a 404.
  ASSERT_EQ(post(2, R"({"body":"Standaard"})", member, "?company_id=acme").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_questions WHERE company_id = 'default' AND transaction_id = 2"), 1);
}

TEST_F(QuestionsTest, UnreadableRequestsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string_view method;
    std::string_view target;
    std::string body;
    int status;
    std::string_view starts;
  };
  // Errors in the path or the query give 400, those in the body 422. The twenty nines do not fit a
  // signed 64-bit id, whose largest value has nineteen digits.
  const Case cases[] = {
      {"GET", "/api/v1/transactions/abc/questions", "", 400, "Invalid URL: Cannot parse `abc`"},
      {"POST", "/api/v1/transactions/1.5/questions", R"({"body":"x"})", 400, "Invalid URL: Cannot parse `1.5`"},
      {"POST", "/api/v1/transactions/99999999999999999999/questions/resolve", "", 400, "Invalid URL: "},
      {"GET", "/api/v1/questions/threads?status=all&status=open", "", 400,
       "Failed to deserialize query string: duplicate field `status`"},
      {"GET", "/api/v1/transactions/1/questions?company_id=a&company_id=b", "", 400,
       "Failed to deserialize query string: duplicate field `company_id`"},
      {"POST", "/api/v1/transactions/1/questions", R"({"body":"x","body":"y"})", 422, "Failed to deserialize"},
      {"POST", "/api/v1/transactions/1/questions", R"({"body":null})", 422, "Failed to deserialize"},
      {"POST", "/api/v1/transactions/1/questions", R"({"company_id":"default"})", 422, "Failed to deserialize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty body in the table means that the request is sent without one.
    auto answer = c.body.empty() ? call(c.method, c.target, {admin_}) : call_json(c.method, c.target, {admin_}, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_TRUE(answer.body.starts_with(c.starts)) << answer.body;
  }
  // The array form of the body: the company, then the text.
  ASSERT_EQ(post(1, R"(["default","Als lijst"])", admin_).status, 200);
  // The one message is the array form's, so none of the refused requests above wrote anything.
  EXPECT_EQ(messages(), 1);
}

// Who counts as an accountant is tested on the store in tests/collaboration/.
TEST_F(QuestionsTest, AccessWithoutTheRoutes) {
  // Single-user mode answers yes without looking at the request; otherwise no user, no access.
  http::Request anonymous = make_request("GET", "/api/v1/questions/threads");
  EXPECT_FALSE(has_question_access(state_, anonymous, "default", false));
  // The request stays the same, so the mode alone turns the answer from no to yes, for both values
  // of the last argument.
  state_.single_user = true;
  EXPECT_TRUE(has_question_access(state_, anonymous, "default", false));
  EXPECT_TRUE(has_question_access(state_, anonymous, "default", true));
}

}  // namespace
}  // namespace mendavor::api::testing
