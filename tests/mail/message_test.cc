#include "mail/message.h"

#include <gtest/gtest.h>

#include "mail/send_email.h"

namespace mendavor::mail {
namespace {

PlainTextMessage message(std::string_view subject, std::string_view body) {
  return {.from = {"Mendavor", "noreply@example.nl"},
          .to = {"", "jan@example.nl"},
          .subject = subject,
          .body = body,
          .date = *clock::parse_rfc3339("2024-03-05T14:07:03+00:00"),
          .message_id = "abc@example.nl"};
}

std::string headers_of(const std::string& wire) {
  return wire.substr(0, wire.find("\r\n\r\n") + 2);
}

TEST(BuildMessage, WritesTheHeadersAndAnAsciiBodyAsItIs) {
  auto wire = build_message(message("Mendavor - Backup mislukt", "Regel een\nRegel twee\n"));
  ASSERT_TRUE(wire) << wire.error();
  EXPECT_EQ(*wire,
            "Date: Tue, 05 Mar 2024 14:07:03 +0000\r\n"
            "From: Mendavor <noreply@example.nl>\r\n"
            "To: jan@example.nl\r\n"
            "Subject: Mendavor - Backup mislukt\r\n"
            "Message-ID: <abc@example.nl>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Regel een\r\nRegel twee\r\n");
}

TEST(BuildMessage, NoSubjectTextCanStartAHeaderLineOfItsOwn) {
  for (std::string_view subject :
       {"Hallo\r\nBcc: victim@example.nl", "Hallo\nBcc: victim@example.nl", "Hallo\rBcc: victim@example.nl"}) {
    auto wire = build_message(message(subject, "body"));
    ASSERT_TRUE(wire);
    std::string headers = headers_of(*wire);
    EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("\r\n\r\n"), std::string::npos) << "the header block must not end early";
    EXPECT_NE(headers.find("Subject: =?utf-8?B?"), std::string::npos) << headers;
  }
}

TEST(BuildMessage, EveryLineEndsInCrlfAndStaysShort) {
  std::string long_subject;
  for (int i = 0; i < 40; ++i) long_subject += "Überweisung € ";
  std::string long_line(2000, 'a');
  auto wire = build_message(message(long_subject, "é\n" + long_line + "\rend\n"));
  ASSERT_TRUE(wire);
  std::size_t start = 0;
  while (start < wire->size()) {
    std::size_t end = wire->find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "the message ends with a line break";
    std::string_view line(wire->data() + start, end - start);
    EXPECT_EQ(line.find('\n'), std::string_view::npos);
    EXPECT_EQ(line.find('\r'), std::string_view::npos);
    EXPECT_LE(line.size(), 78u) << line;
    start = end + 2;
  }
  EXPECT_NE(wire->find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
}

TEST(BuildMessage, RefusesTextThatIsNotUtf8) {
  EXPECT_EQ(build_message(message("bad \xff", "body")).error(), "the subject is not valid UTF-8");
  EXPECT_EQ(build_message(message("ok", "bad \xc3")).error(), "the body is not valid UTF-8");
}

TEST(SmtpPort, ReadsAnUnsigned16BitNumberElse587) {
  struct Case {
    const char* text;
    std::uint16_t port;
  } cases[] = {{"2525", 2525}, {"+465", 465},  {"0", 0},     {"65535", 65535}, {"", 587},     {" 25", 587},
               {"-25", 587},   {"65536", 587}, {"abc", 587}, {"+", 587},       {"++25", 587}, {"99999999999", 587}};
  for (const auto& c : cases) EXPECT_EQ(parse_smtp_port(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace mendavor::mail
