// The IMAP conversation of a poll, played against canned server replies: what is sent, what is
// handed over for storing, and which UIDs get \Seen.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mailbox/canned_stream.h"
#include "mailbox/imap_client.h"

namespace mendavor::mailbox {
namespace {

using testing::CannedStream;

std::string mail(std::string_view subject, bool pdf) {
  std::string text = fmt::format(
      "From: Leverancier <facturen@leverancier.nl>\r\nSubject: {}\r\nDate: Tue, 5 Mar 2024 14:22:10 +0100\r\n"
      "MIME-Version: 1.0\r\n",
      subject);
  if (!pdf) return text + "Content-Type: text/plain\r\n\r\nGeen bijlage.\r\n";
  return text +
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nZie bijlage.\r\n"
         "--b\r\nContent-Type: application/pdf; name=factuur.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "JVBERi0xLjQK\r\n--b--\r\n";
}

std::string body_reply(std::string_view tag, int uid, const std::string& raw) {
  return fmt::format("* {} FETCH (UID {} BODY[] {{{}}}\r\n{} FLAGS (\\Recent))\r\n{} OK Fetch completed.\r\n", uid, uid,
                     raw.size(), raw, tag);
}

constexpr std::string_view kLoggedIn =
    "* OK [CAPABILITY IMAP4rev1] Dovecot ready.\r\nA1 OK Logged in\r\n* 3 EXISTS\r\nA2 OK [READ-WRITE] Select "
    "completed.\r\n";

struct Conversation {
  std::shared_ptr<std::string> written;
  std::vector<std::uint32_t> handed;
  std::expected<std::vector<FetchedMessage>, MailboxError> result = std::vector<FetchedMessage>{};
};

Conversation converse(std::string server, const MailboxFilters& filters = {}, bool store_ok = true) {
  auto stream = std::make_unique<CannedStream>(std::move(server));
  Conversation c;
  c.written = stream->written_;
  MailboxSession session(std::move(stream));
  MailboxConfig config{"localhost", "bonnen", "geheim", "INBOX", 993, true};
  if (auto started = session.start(config); !started) {
    c.result = std::unexpected(started.error());
    return c;
  }
  c.result = fetch_with_session(session, filters, [&](const FetchedMessage& m) {
    c.handed.push_back(m.uid);
    return store_ok;
  });
  return c;
}

TEST(ImapClientTest, DownloadsWithPeekAndMarksOnlyTheStoredMailsSeen) {
  std::string server = std::string(kLoggedIn) +
                       "* SEARCH 3 4 5\r\nA3 OK Search completed.\r\n"
                       "* 1 FETCH (UID 5 RFC822.SIZE 900)\r\n* 2 FETCH (UID 4 RFC822.SIZE 26214401)\r\n"
                       "* 3 FETCH (UID 3 RFC822.SIZE 800)\r\nA4 OK Fetch completed.\r\n" +
                       body_reply("A5", 3, mail("Factuur 12", true)) + body_reply("A6", 5, mail("Nieuwsbrief", false)) +
                       "A7 OK Store completed.\r\n* BYE Logging out\r\nA8 OK Logout completed.\r\n";
  Conversation c = converse(server);
  ASSERT_TRUE(c.result) << c.result.error().message();
  EXPECT_EQ(*c.written,
            "A1 LOGIN \"bonnen\" \"geheim\"\r\n"
            "A2 SELECT \"INBOX\"\r\n"
            "A3 UID SEARCH UNSEEN\r\n"
            "A4 UID FETCH 5,4,3 (UID RFC822.SIZE)\r\n"
            "A5 UID FETCH 3 (UID BODY.PEEK[])\r\n"  // 4 is over 25 MiB: never downloaded, stays unseen
            "A6 UID FETCH 5 (UID BODY.PEEK[])\r\n"
            "A7 UID STORE 3 +FLAGS (\\Seen)\r\n"  // 5 has no supported attachment: not taken, stays unseen
            "A8 LOGOUT\r\n");
  ASSERT_EQ(c.result->size(), 1u);
  const FetchedMessage& m = (*c.result)[0];
  EXPECT_EQ(m.uid, 3u);
  EXPECT_EQ(m.sender, "facturen@leverancier.nl");
  EXPECT_EQ(m.subject, "Factuur 12");
  EXPECT_EQ(m.received_at, "2024-03-05T14:22:10+01:00");
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0].filename, "factuur.pdf");
  EXPECT_EQ(m.attachments[0].content_type, "application/pdf");
  EXPECT_EQ(m.attachments[0].bytes, "%PDF-1.4\n");
}

TEST(ImapClientTest, AMailThatIsNotStoredStaysUnseen) {
  std::string server = std::string(kLoggedIn) +
                       "* SEARCH 3\r\nA3 OK\r\n* 1 FETCH (UID 3 RFC822.SIZE 800)\r\nA4 OK\r\n" +
                       body_reply("A5", 3, mail("Factuur", true)) + "A6 OK Logout completed.\r\n";
  Conversation c = converse(server, {}, false);
  ASSERT_TRUE(c.result);
  EXPECT_EQ(c.handed, std::vector<std::uint32_t>{3});
  EXPECT_EQ(c.written->find("STORE"), std::string::npos);
  EXPECT_NE(c.written->find("A6 LOGOUT"), std::string::npos);
  EXPECT_TRUE(c.result->empty());
}

TEST(ImapClientTest, AFailingDownloadFailsTheFetchAndHandsOverNothing) {
  std::string server = std::string(kLoggedIn) + "* SEARCH 3 5\r\nA3 OK\r\nA4 OK\r\n" +
                       body_reply("A5", 3, mail("Factuur", true)) + "A6 NO [SERVERBUG] Internal error occurred.\r\n";
  Conversation c = converse(server);
  ASSERT_FALSE(c.result);
  EXPECT_EQ(c.result.error().message(), "IMAP fetch failed: NO [SERVERBUG] Internal error occurred.");
  EXPECT_TRUE(c.handed.empty());
  EXPECT_EQ(c.written->find("STORE"), std::string::npos);
  EXPECT_EQ(c.written->find("LOGOUT"), std::string::npos);  // the connection is dropped
}

TEST(ImapClientTest, NoUnseenMailMeansSearchAndLogoutOnly) {
  Conversation c = converse(std::string(kLoggedIn) + "* SEARCH\r\nA3 OK\r\nA4 OK\r\n");
  ASSERT_TRUE(c.result);
  EXPECT_EQ(*c.written,
            "A1 LOGIN \"bonnen\" \"geheim\"\r\nA2 SELECT \"INBOX\"\r\nA3 UID SEARCH UNSEEN\r\nA4 LOGOUT\r\n");
}

TEST(ImapClientTest, APollTakesTheNewestFiftyMails) {
  std::string search = "* SEARCH";
  for (int uid = 1; uid <= 60; ++uid) search += " " + std::to_string(uid);
  std::string server = std::string(kLoggedIn) + search + "\r\nA3 OK\r\nA4 OK\r\n";
  for (int tag = 5; tag < 55; ++tag) server += "A" + std::to_string(tag) + " OK\r\n";
  server += "A55 OK\r\n";
  Conversation c = converse(server);
  ASSERT_TRUE(c.result) << c.result.error().message();
  std::string sizes = "A4 UID FETCH 60";
  for (int uid = 59; uid >= 11; --uid) sizes += "," + std::to_string(uid);
  EXPECT_NE(c.written->find(sizes + " (UID RFC822.SIZE)\r\n"), std::string::npos);
  EXPECT_NE(c.written->find("A5 UID FETCH 11 (UID BODY.PEEK[])"), std::string::npos);
  EXPECT_NE(c.written->find("A54 UID FETCH 60 (UID BODY.PEEK[])"), std::string::npos);
  EXPECT_EQ(c.written->find("UID FETCH 10 "), std::string::npos);
}

TEST(ImapClientTest, FailuresOfTheSessionCarryTheirStage) {
  struct Case {
    std::string server;
    std::string error;
  };
  const Case cases[] = {
      {"* OK ready\r\nA1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n",
       "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed."},
      {"* OK ready\r\nA1 OK\r\nA2 NO Mailbox doesn't exist: Bonnen\r\n",
       "IMAP folder select failed: NO Mailbox doesn't exist: Bonnen"},
      {std::string(kLoggedIn) + "A3 BAD Error in IMAP command\r\n", "IMAP search failed: BAD Error in IMAP command"},
      {"* BYE Too many connections\r\n", "IMAP connection failed: unexpected greeting: BYE Too many connections"},
      {"", "IMAP connection failed: connection closed"},
      {std::string(kLoggedIn) + "* SEARCH 3\r\nA3 OK\r\n* 1 FETCH (UID 3 BODY[] {9",
       "IMAP fetch failed: connection closed"},
  };
  for (const Case& c : cases) {
    Conversation run = converse(c.server);
    ASSERT_FALSE(run.result) << c.server;
    EXPECT_EQ(run.result.error().message(), c.error);
  }

  // A password that cannot travel as a quoted string is never sent.
  auto stream = std::make_unique<CannedStream>("* OK ready\r\n");
  auto written = stream->written_;
  MailboxSession session(std::move(stream));
  auto started = session.start({"localhost", "bonnen", "a\r\nA9 LOGOUT", "INBOX", 993, true});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "IMAP login failed: the user name or password holds a line break");
  EXPECT_TRUE(written->empty());
}

TEST(ImapClientTest, TlsIsRequired) {
  auto opened = open_mailbox_session({"localhost", "u", "p", "INBOX", 993, false});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "IMAP connection failed: error.mailbox.tls_required");
}

}  // namespace
}  // namespace mendavor::mailbox
