// The question threads' store: who counts as an accountant, the text a message is stored with,
// and the thread a message opens and resolve and reopen change. Each refusal writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "collaboration/question_store.h"
#include "support/seeded_database.h"

namespace mendavor::collaboration::testing {
namespace {

// Calls the question store directly on a seeded database and judges each call by its result and by
// row counts over the two question tables. A message needs its booking to exist, so the thread
// tests run add_bookings before post. One test takes a single booking through its states in order:
// no thread, open, resolved, opened by a client's message, resolved again, opened by reopen. The
// role and text tests need no booking.
class QuestionStoreTest : public mendavor::testing::SeededDatabaseTest {
 protected:
  // A user "user-<name>" in the seeded group of that name in `company`.
  void add_member(std::string_view name, std::string_view company, std::string_view group) {
    const std::string id = "user-" + std::string(name);
    ASSERT_TRUE(
        pool().execute("INSERT INTO users (id, username, password_hash, display_name, role) "
                       "VALUES (?1, ?2, 'x', ?2, 'Boekhouder')",
                       {id, name}));
    // The group id is looked up by name within the company. A name the company does not have makes
    // the SELECT empty, and the INSERT then succeeds with zero rows, so the number of added rows
    // is checked as well as the call itself.
    auto added = pool().execute(
        "INSERT INTO user_groups (company_id, user_id, group_id) SELECT ?1, ?2, id FROM groups "
        "WHERE company_id = ?1 AND name = ?3",
        {company, id, group});
    ASSERT_TRUE(added && *added == 1) << company << "/" << group;
  }

  // Bookings 1 and 2 of default, 1 of acme.
  void add_bookings() {
    // Booking numbers are per company: 1 exists in both, while 2 exists in default alone. That
    // makes booking 2 of acme a booking that is missing although its number is in use elsewhere.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) VALUES "
        "('default', 1, 'MEMO', 'Huur maart', 3, 2026, '2026-03-01'), "
        "('default', 2, 'INK', 'Inkoop', 3, 2026, '2026-03-02'), "
        "('acme', 1, 'MEMO', 'Acme huur', 3, 2026, '2026-03-01');"));
  }
  Result<std::int64_t> post(std::string_view company, std::int64_t booking, std::string_view role,
                            std::string_view at = "2026-03-01T09:15:02.125+00:00") {
    // The sender and the text are fixed and the role is handed over as plain text, so a test can
    // post as either side without adding members first.
    return questions::post_message(
        pool(), {std::string(company), booking, "user-klant", "klant", std::string(role), "Waarom?", std::string(at)});
  }
  // Both counts run over all companies, so a zero also rules out a row written under the wrong
  // company.
  std::int64_t messages() { return count("SELECT COUNT(*) FROM transaction_questions"); }
  std::int64_t thread_rows() { return count("SELECT COUNT(*) FROM transaction_question_threads"); }
};

TEST_F(QuestionStoreTest, AMemberOfAnOfficeGroupInAnyCompanyIsAnAccountant) {
  // add_member gives every user the role text 'Boekhouder' in the users table, so the answer
  // "client" for user-klant shows that the group decides and not that column. question_role takes
  // no company, which is why membership in acme or beta is enough.
  add_member("admin", "default", "Admin");
  add_member("klant", "default", "Klant");
  add_member("bookkeeper-acme", "acme", "Boekhouder");
  add_member("api-beta", "beta", "Api");
  EXPECT_EQ(questions::question_role(pool(), "user-admin"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-bookkeeper-acme"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-api-beta"), "accountant");
  EXPECT_EQ(questions::question_role(pool(), "user-klant"), "client");
  // An unknown user is no error but gets the role with fewer rights in this pair of answers.
  EXPECT_EQ(questions::question_role(pool(), "nobody"), "client");
}

TEST_F(QuestionStoreTest, TheTextIsTrimmedOfUnicodeWhiteSpaceAndHeldTo4000Bytes) {
  // 1000 smileys of 4 bytes are 4000 bytes, exactly the limit. One more makes 4004 bytes but just
  // 1001 characters, so its refusal below shows that bytes are counted and not characters.
  std::string smileys;
  for (int i = 0; i < 1000; ++i) smileys += "\xF0\x9F\x98\x80";  // U+1F600, four bytes each
  const std::pair<std::string, std::string> stored[] = {
      {"\xE3\x80\x80 Klopt dit?\xC2\xA0\n", "Klopt dit?"},  // ideographic space, no-break space
      {smileys, smileys},
      {std::string(4000, 'a'), std::string(4000, 'a')},
      {"  " + std::string(4000, 'b') + "\n", std::string(4000, 'b')},
  };
  // The last text is 2 + 4000 + 1 = 4003 bytes as sent and is still kept, because the length is
  // measured after trimming.
  for (const auto& [text, expected] : stored) {
    auto kept = questions::message_text(text);
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(*kept, expected);
  }
  const std::pair<std::string, std::string_view> refused[] = {
      {" \t\n", "error.question.empty_body"},
      {"\xE3\x80\x80\xC2\xA0", "error.question.empty_body"},
      {smileys + "\xF0\x9F\x98\x80", "error.question.too_long"},
      {std::string(4001, 'c'), "error.question.too_long"},
  };
  for (const auto& [text, key] : refused) {
    auto refusal = questions::message_text(text);
    ASSERT_FALSE(refusal) << text.substr(0, 20);
    EXPECT_TRUE(refusal.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(refusal.error().text(), key);
  }
}

TEST_F(QuestionStoreTest, APostOpensOneThreadPerBookingAndAMissingBookingWritesNothing) {
  add_bookings();
  // Booking 2 exists in default, not in acme.
  for (const auto& [company, booking] : {std::pair<std::string_view, std::int64_t>{"default", 999999}, {"acme", 2}}) {
    // The refusal names the booking by its number as text, the same way for a number unused
    // anywhere and for one that belongs to another company.
    auto refused = post(company, booking, "client");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(DomainError::Kind::NotFound));
    EXPECT_EQ(refused.error().entity(), "Transaction");
    EXPECT_EQ(refused.error().id(), std::to_string(booking));
  }
  EXPECT_EQ(messages(), 0);
  EXPECT_EQ(thread_rows(), 0);

  ASSERT_TRUE(post("default", 1, "accountant"));
  // The second message comes from the other role and still joins the first one's thread: two
  // messages, one thread row.
  ASSERT_TRUE(post("default", 1, "client"));
  EXPECT_EQ(messages(), 2);
  EXPECT_EQ(thread_rows(), 1);
}

TEST_F(QuestionStoreTest, ResolveAndReopenFollowTheThreadsLife) {
  add_bookings();
  // Without a thread row: no failure, and still no thread.
  ASSERT_TRUE(questions::resolve_thread(pool(), "default", 1, "user-admin", "2026-03-01T09:15:02.125+00:00"));
  ASSERT_TRUE(questions::reopen_thread(pool(), "default", 1));
  EXPECT_EQ(thread_rows(), 0);

  ASSERT_TRUE(post("default", 1, "client"));
  ASSERT_TRUE(questions::resolve_thread(pool(), "default", 1, "user-admin", "2026-03-01T09:15:04.500+00:00"));
  // The moment and the user are stored as the caller gave them, so the time can be compared as
  // exact text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_question_threads WHERE resolved_by = 'user-admin' "
                  "AND status = 'resolved' AND resolved_at = '2026-03-01T09:15:04.500+00:00'"),
            1);

  // A client's new message opens the thread again, without a reopen.
  ASSERT_TRUE(post("default", 1, "client", "2026-03-01T09:15:05.000250+00:00"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_question_threads WHERE resolved_by IS NULL AND status = 'open'"),
            1);

  ASSERT_TRUE(questions::resolve_thread(pool(), "default", 1, "user-admin", "2026-03-01T09:15:06+00:00"));
  ASSERT_TRUE(questions::reopen_thread(pool(), "default", 1));
  // Reopening clears who resolved the thread and when, but keeps the role of the last message,
  // since no message was added.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_question_threads WHERE resolved_by IS NULL "
                  "AND resolved_at IS NULL AND last_message_by_role = 'client' AND status = 'open'"),
            1);

  // A missing booking is refused, unlike the existing booking without a thread at the start of
  // this test. Both calls run while the list is built, before the first check.
  for (auto missing : {questions::resolve_thread(pool(), "acme", 2, "user-admin", "2026-03-01T09:15:06+00:00"),
                       questions::reopen_thread(pool(), "acme", 2)}) {
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(DomainError::Kind::NotFound));
  }
}

}  // namespace
}  // namespace mendavor::collaboration::testing
