#include "mail/mailbox.h"

#include <gtest/gtest.h>

namespace mendavor::mail {
namespace {

TEST(ParseMailbox, AcceptsOneMailboxInTheUsualForms) {
  struct Case {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"jan@example.nl", "", "jan@example.nl"},
      {"  jan@example.nl\t", "", "jan@example.nl"},
      {"<jan@example.nl>", "", "jan@example.nl"},
      {"Jan Jansen <jan@example.nl>", "Jan Jansen", "jan@example.nl"},
      {"\"Jansen, Jan\" <jan@example.nl>", "Jansen, Jan", "jan@example.nl"},
      {"\"Say \\\"hi\\\"\" <a@b.nl>", "Say \"hi\"", "a@b.nl"},
      {"José Müller <jose@example.de>", "José Müller", "jose@example.de"},
      {"J. Smith <j.smith+books@mail.example.co.uk>", "J. Smith", "j.smith+books@mail.example.co.uk"},
      {"postmaster@[127.0.0.1]", "", "postmaster@[127.0.0.1]"},
      {"\"odd user\"@example.nl", "", "\"odd user\"@example.nl"},
      {"noreply@localhost", "", "noreply@localhost"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_mailbox(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->display_name, c.name) << c.text;
    EXPECT_EQ(parsed->address, c.address) << c.text;
  }
}

TEST(ParseMailbox, RefusesListsInjectionsAndMalformedAddresses) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty mailbox"},
      {"   ", "empty mailbox"},
      {"a@example.nl, b@example.nl", "a list of mailboxes is not accepted"},
      {"A <a@example.nl>, B <b@example.nl>", "a list of mailboxes is not accepted"},
      {"Jansen, Jan <jan@example.nl>", "a list of mailboxes is not accepted"},
      {"a@example.nl\r\nBcc: victim@example.nl", "control character in the mailbox"},
      {"Name <a@example.nl>\nBcc: victim@example.nl", "control character in the mailbox"},
      {"a@example.nl>\r\nRCPT TO:<x@y.nl", "control character in the mailbox"},
      {"no-at-sign", "missing '@' in the address"},
      {"a@", "missing domain after '@'"},
      {"@example.nl", "missing user name before '@'"},
      {"a b@example.nl", "invalid character ' ' in the user name"},
      {"a..b@example.nl", "misplaced '.' in the user name"},
      {"a@example..nl", "empty label in the domain"},
      {"a@-example.nl", "a label of the domain starts or ends with '-'"},
      {"<a@example.nl", "missing '>' after the address"},
      {"Name <a@example.nl> trailing", "unexpected text after '>'"},
      {"Name <a<b@example.nl>", "'<' inside the address"},
      {"jös@example.nl", "addresses with non-ASCII characters are not supported"},
      {"a@exämple.nl", "addresses with non-ASCII characters are not supported"},
      {"\"unterminated <a@example.nl>", "unterminated quoted string"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_mailbox(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.why) << c.text;
  }
}

TEST(FormatMailbox, QuotesOrEncodesDisplayNamesThatNeedIt) {
  struct Case {
    Mailbox mailbox;
    const char* header;
  } cases[] = {
      {{"", "jan@example.nl"}, "jan@example.nl"},
      {{"Jan Jansen", "jan@example.nl"}, "Jan Jansen <jan@example.nl>"},
      {{"Jansen, Jan", "jan@example.nl"}, "\"Jansen, Jan\" <jan@example.nl>"},
      {{"Say \"hi\"", "a@b.nl"}, "\"Say \\\"hi\\\"\" <a@b.nl>"},
      {{"José", "jose@example.de"}, "=?utf-8?B?Sm9zw6k=?= <jose@example.de>"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_mailbox(c.mailbox), c.header);
}

}  // namespace
}  // namespace mendavor::mail
