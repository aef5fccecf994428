// The IMAP response reader and tokenizer on canned server bytes.
#include <gtest/gtest.h>

#include "mailbox/canned_stream.h"
#include "mailbox/imap_wire.h"

namespace mendavor::mailbox {
namespace {

using testing::CannedStream;

Deadline far() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(5);
}

TEST(ImapReaderTest, SplitsResponsesWithLiteralsAcrossReads) {
  CannedStream stream(
      "* OK [CAPABILITY IMAP4rev1] ready\r\n"
      "* 1 FETCH (UID 7 BODY[] {12}\r\nab\r\n)\r\n{3}\r\n FLAGS (\\Seen))\r\n"
      "A1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
  ImapReader reader(stream, 1024);

  auto greeting = reader.read_response(far());
  ASSERT_TRUE(greeting) << greeting.error();
  EXPECT_EQ(greeting->tag, "*");
  EXPECT_EQ(greeting->status(), "OK");

  auto fetch = reader.read_response(far());
  ASSERT_TRUE(fetch) << fetch.error();
  ASSERT_EQ(fetch->literals.size(), 1u);
  EXPECT_EQ(fetch->literals[0], "ab\r\n)\r\n{3}\r\n");  // a literal's bytes are never read as protocol
  auto tokens = fetch->tokens();
  ASSERT_TRUE(tokens) << tokens.error();
  ASSERT_EQ(tokens->size(), 3u);
  const auto& items = (*tokens)[2].items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].text, "UID");
  EXPECT_EQ(items[2].text, "BODY[]");
  EXPECT_EQ(items[3].text, "ab\r\n)\r\n{3}\r\n");
  EXPECT_EQ(items[5].items[0].text, "\\Seen");

  auto refused = reader.read_response(far());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->tag, "A1");
  EXPECT_EQ(refused->status(), "NO");
  EXPECT_EQ(refused->status_text(), "[AUTHENTICATIONFAILED] Authentication failed.");

  EXPECT_EQ(reader.read_response(far()).error(), "connection closed");
}

TEST(ImapReaderTest, AReadThatEndsAtALineEndLosesNothing) {
  CannedStream stream("* OK a rather long greeting line\r\nA1 OK\r\n* 1 FETCH (BODY[] {2}\r\nab)\r\nA2 OK\r\n",
                      1 << 16);
  stream.by_line_ = true;
  ImapReader reader(stream, 1024);
  for (std::string_view tag : {"*", "A1", "*", "A2"}) {
    auto response = reader.read_response(far());
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->tag, tag);
  }
}

TEST(ImapReaderTest, ALiteralOverTheLimitIsReadPastAndMarked) {
  CannedStream stream("* 2 FETCH (UID 9 BODY[] {10}\r\n0123456789)\r\n* 3 EXISTS\r\n");
  ImapReader reader(stream, 4);
  auto fetch = reader.read_response(far());
  ASSERT_TRUE(fetch) << fetch.error();
  auto tokens = fetch->tokens();
  ASSERT_TRUE(tokens);
  EXPECT_TRUE((*tokens)[2].items[3].oversized);
  EXPECT_EQ((*tokens)[2].items[3].text, "");
  auto next = reader.read_response(far());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->rest, "3 EXISTS");  // the stream stays in step
}

TEST(ImapReaderTest, BadInputFailsWithoutCrashing) {
  struct Case {
    std::string server;
    std::string error;
  };
  const Case cases[] = {
      {"* 1 FETCH (UID 1 BODY[] {5}\r\nab", "connection closed"},  // the literal is cut off
      {"* OK no line end", "connection closed"},
      {std::string(kMaxLineBytes + 10, 'x'), "response line too long"},
  };
  for (const Case& c : cases) {
    CannedStream stream(c.server, 1 << 20);
    ImapReader reader(stream, 1024);
    auto response = reader.read_response(far());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), c.error);
  }
  CannedStream stalled("* OK", 10);
  stalled.fail_at_end_ = true;
  ImapReader reader(stalled, 1024);
  EXPECT_EQ(reader.read_response(far()).error(), "timed out");

  for (std::string_view rest : {"1 FETCH (UID 1", "1 FETCH (\"open", "1 FETCH {4}", "1 FETCH )"}) {
    ImapResponse response{"*", std::string(rest), {}, {}};
    EXPECT_FALSE(response.tokens()) << rest;
  }
  std::string deep = "1 FETCH " + std::string(100, '(') + std::string(100, ')');
  EXPECT_FALSE((ImapResponse{"*", deep, {}, {}}.tokens()));
}

TEST(ImapQuotedTest, EscapesQuotesAndRefusesLineBreaks) {
  EXPECT_EQ(imap_quoted("geheim wachtwoord"), "\"geheim wachtwoord\"");
  EXPECT_EQ(imap_quoted(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(imap_quoted("a\r\nA2 DELETE INBOX"), std::nullopt);
  EXPECT_EQ(imap_quoted(std::string("a\0b", 3)), std::nullopt);
}

}  // namespace
}  // namespace mendavor::mailbox
