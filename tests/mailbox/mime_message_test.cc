// Reading a downloaded mail: sender, subject, date and the attachments intake keeps.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "mailbox/mime_message.h"

namespace mendavor::mailbox {
namespace {

std::string multipart(std::string_view headers, std::string_view parts) {
  return std::string(headers) + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" +
         std::string(parts) + "--b--\r\n";
}

constexpr std::string_view kPng = "iVBORw0KGgo=";  // base64 of the PNG signature

TEST(ParseMailTest, KeepsImagesAndPdfsAndNamesThem) {
  std::string raw = multipart(
      "From: Jan Smit <Jan.Smit@Example.NL>\r\nSubject: =?utf-8?q?Bon_caf=C3=A9?=\r\n"
      "Date: Tue, 5 Mar 2024 14:22:10 +0100\r\n",
      "--b\r\nContent-Type: text/plain\r\n\r\nhallo\r\n"
      "--b\r\nContent-Type: text/html\r\n\r\n<p>hallo</p>\r\n"
      "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
      "filename=SCAN.PDF\r\n\r\n%PDF\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
      "filename=scan.gif\r\n\r\nGIF\r\n"
      "--b\r\nContent-Type: image/gif; name=logo.gif\r\n\r\nGIF\r\n"
      "--b\r\nContent-Disposition: attachment\r\n\r\nno type, no name\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\nx\r\n");
  auto mail = parse_mail(raw);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->sender, "Jan.Smit@Example.NL");
  EXPECT_EQ(mail->subject, "Bon café");
  EXPECT_EQ(mail->received_at, "2024-03-05T14:22:10+01:00");
  ASSERT_EQ(mail->attachments.size(), 3u);
  EXPECT_EQ(mail->attachments[0].filename, "attachment");
  EXPECT_EQ(mail->attachments[0].content_type, "image/png");
  EXPECT_EQ(mail->attachments[0].bytes, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(mail->attachments[1].filename, "SCAN.PDF");
  EXPECT_EQ(mail->attachments[1].content_type, "application/octet-stream");
  EXPECT_EQ(mail->attachments[2].filename, "logo.gif");
  EXPECT_EQ(mail->attachments[2].content_type, "image/gif");
}

TEST(ParseMailTest, AnImageShownInlineInTheHtmlBodyIsKept) {
  std::string raw =
      "From: a@b.nl\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
      "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:bon\">\r\n"
      "--r\r\nContent-Type: image/jpeg\r\nContent-ID: <bon>\r\nContent-Disposition: inline; filename=bon.jpg\r\n\r\n"
      "JPEG\r\n--r--\r\n";
  auto mail = parse_mail(raw);
  ASSERT_TRUE(mail);
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_EQ(mail->attachments[0].filename, "bon.jpg");
  EXPECT_EQ(mail->attachments[0].content_type, "image/jpeg");
  EXPECT_EQ(mail->subject, "");
}

TEST(ParseMailTest, DatesKeepTheirOwnOffsetAndSendersTheirAddress) {
  struct Case {
    std::string headers;
    std::string sender;
    std::string received_at;
  };
  const Case cases[] = {
      {"From: a@b.nl\r\nDate: Tue, 5 Mar 2024 14:22:10 -0500\r\n", "a@b.nl", "2024-03-05T14:22:10-05:00"},
      {"From: a@b.nl\r\nDate: Tue, 5 Mar 2024 14:22:10 +0000\r\n", "a@b.nl", "2024-03-05T14:22:10Z"},
      {"From: Boekhouding: Jan <jan@b.nl>, piet@b.nl;\r\nDate: Sun, 31 Dec 2023 23:59:59 +0530\r\n", "jan@b.nl",
       "2023-12-31T23:59:59+05:30"},
      {"From: \"Smit, Jan\" <JAN@B.NL>, other@b.nl\r\n", "JAN@B.NL", "2024-01-02T03:04:05.500+00:00"},
      {"Subject: no sender\r\n", "", "2024-01-02T03:04:05.500+00:00"},
  };
  clock::set_for_testing(clock::parse_rfc3339("2024-01-02T03:04:05.500Z"));
  for (const Case& c : cases) {
    auto mail = parse_mail(c.headers + "\r\nbody\r\n");
    ASSERT_TRUE(mail) << c.headers;
    EXPECT_EQ(mail->sender, c.sender) << c.headers;
    EXPECT_EQ(mail->received_at, c.received_at) << c.headers;
  }
  clock::set_for_testing(std::nullopt);
}

TEST(ParseMailTest, BrokenMimeNeverCrashes) {
  const std::string cases[] = {
      "",
      "\r\n\r\n",
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n!!!not base64",
      "Content-Type: multipart/mixed\r\n\r\nno boundary at all",
      "Content-Type: message/rfc822; name=doorgestuurd.pdf\r\n\r\nFrom: x\r\n",
      std::string(1 << 16, '\0'),
      "From: " + std::string(100000, '<') + "\r\nDate: " + std::string(10000, '9') + "\r\n\r\n",
  };
  for (const std::string& raw : cases) {
    auto mail = parse_mail(raw);
    if (mail) {
      EXPECT_LE(mail->attachments.size(), 1u);
    }
  }
}

TEST(SupportedAttachmentTest, ByTypeElseByExtension) {
  struct Case {
    std::string_view type, name;
    bool supported;
  };
  const Case cases[] = {
      {"image/gif", "", true},
      {"IMAGE/PNG", "x", true},
      {"application/pdf", "", true},
      {"Application/PDF", "", true},
      {"application/octet-stream", "scan.gif", false},
      {"application/octet-stream", "SCAN.PDF", true},
      {"application/octet-stream", "a.tar.tiff", true},
      {"application/octet-stream", "webp", false},
      {"text/plain", "bon.JPEG", true},
      {"application/zip", "bon.pdf.zip", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_supported_attachment(c.type, c.name), c.supported) << c.type << " " << c.name;
}

}  // namespace
}  // namespace mendavor::mailbox
