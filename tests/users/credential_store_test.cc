// The stored sessions and API keys as the authentication gate reads them: a session found by the
// digest of its id only, while it has not expired and its user is active; the key candidates of a
// prefix, with the keys stored before prefixes existed, and a missing prefix filled in once.
#include <gtest/gtest.h>

#include <algorithm>

#include "users/credential_store.h"
#include "users_fixture.h"

namespace mendavor::users::testing {
namespace {

constexpr std::string_view kNow = "2026-03-01T09:00:00+00:00";

class CredentialStoreTest : public UsersTest {
 protected:
  void session(std::string_view stored_id, std::string_view user, std::string_view expires_at) {
    ASSERT_TRUE(pool().execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, ?2, ?3)",
                               {stored_id, user, expires_at}));
  }
  void key(std::string_view id, std::string_view user, std::optional<std::string_view> prefix, bool active = true) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO api_keys (id, name, key_hash, user_id, company_id, key_prefix, active) "
                       "VALUES (?1, ?1, 'hash', ?2, 'acme', ?3, ?4)",
                       {id, user, prefix, active}));
  }
  std::optional<std::string> live_user(std::string_view presented) {
    auto found = find_live_session_user(pool(), session_digest(presented), kNow);
    EXPECT_TRUE(found) << found.error().message();
    if (!found || !*found) return std::nullopt;
    return (*found)->user_id;
  }
  // The ids of the candidates for the prefix, in id order.
  std::vector<std::string> candidates(std::string_view prefix) {
    auto found = key_candidates(pool(), prefix);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::string> ids;
    for (const KeyCandidate& candidate : found.value_or(std::vector<KeyCandidate>{})) {
      ids.push_back(candidate.id.value_or("<null>"));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::optional<std::string> prefix_of(std::string_view id) {
    auto row = pool().fetch_one("SELECT key_prefix FROM api_keys WHERE id = ?1", {id});
    return row ? row->lenient_text("key_prefix") : std::nullopt;
  }
};

TEST_F(CredentialStoreTest, ASessionIsFoundByTheDigestOfItsIdWhileItLivesAndItsUserIsActive) {
  const std::string ann = add_user("ann");
  const std::string cid = add_user("cid");
  ASSERT_TRUE(pool().execute("UPDATE users SET active = 0 WHERE id = ?1", {cid}));
  session(session_digest("live"), ann, "2026-03-01T09:00:01+00:00");
  session(session_digest("expired"), ann, "2026-03-01T08:59:59+00:00");
  session(session_digest("inactive"), cid, "2999-01-01T00:00:00+00:00");
  // A row whose id is the presented text itself (a stolen copy of the table) opens nothing.
  session("plain-id", ann, "2999-01-01T00:00:00+00:00");

  EXPECT_EQ(live_user("live"), ann);
  for (std::string_view presented : {"expired", "inactive", "plain-id", "no-such-session"}) {
    EXPECT_EQ(live_user(presented), std::nullopt) << presented;
  }
  auto by_digest = find_live_session_user(pool(), session_digest(session_digest("live")), kNow);
  ASSERT_TRUE(by_digest);
  EXPECT_EQ(*by_digest, std::nullopt);
  EXPECT_EQ(session_digest("live").size(), 64u);

  ASSERT_TRUE(delete_session(pool(), session_digest("live")));
  EXPECT_EQ(live_user("live"), std::nullopt);
}

TEST_F(CredentialStoreTest, TheCandidatesOfAPrefixAreTheActiveKeysOfActiveUsersAndThoseWithoutOne) {
  const std::string svc = add_user("svc");
  const std::string gone = add_user("gone");
  ASSERT_TRUE(pool().execute("UPDATE users SET active = 0 WHERE id = ?1", {gone}));
  key("k-match", svc, "abcdefgh");
  key("k-other", svc, "zzzzzzzz");
  key("k-old", svc, std::nullopt);
  key("k-revoked", svc, "abcdefgh", /*active=*/false);
  key("k-gone", gone, "abcdefgh");
  EXPECT_EQ(candidates("abcdefgh"), (std::vector<std::string>{"k-match", "k-old"}));
  EXPECT_EQ(candidates("zzzzzzzz"), (std::vector<std::string>{"k-old", "k-other"}));

  auto active = find_active_key(pool(), "k-match");
  ASSERT_TRUE(active);
  ASSERT_TRUE(*active);
  EXPECT_EQ((*active)->user_id, svc);
  EXPECT_EQ((*active)->company_id, "acme");
  for (std::string_view id : {"k-revoked", "k-gone", "k-none"}) {
    auto none = find_active_key(pool(), id);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt) << id;
  }

  // A missing prefix is filled in; one stored already is kept.
  fill_key_prefix(pool(), "k-old", "oldprefx");
  fill_key_prefix(pool(), "k-match", "changed!");
  EXPECT_EQ(prefix_of("k-old"), "oldprefx");
  EXPECT_EQ(prefix_of("k-match"), "abcdefgh");
  EXPECT_EQ(candidates("abcdefgh"), std::vector<std::string>{"k-match"});
}

}  // namespace
}  // namespace mendavor::users::testing
