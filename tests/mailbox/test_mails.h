// Small raw mails for the mailbox tests.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace mendavor::mailbox::testing {

// A mail from `from` with `subject`, dated Tue, 5 Mar 2024 14:22:10 +0100, and optionally one
// attached file (`part` is its MIME header block; the contents are "%PDF-1.4\n" in base64).
inline std::string test_mail(std::string_view subject, std::string_view part = {},
                             std::string_view from = "Leverancier <facturen@leverancier.nl>") {
  std::string head = fmt::format(
      "From: {}\r\nTo: bonnen@mendavor.test\r\nSubject: {}\r\nDate: Tue, 5 Mar 2024 14:22:10 +0100\r\n"
      "Message-ID: <{}@leverancier.nl>\r\nMIME-Version: 1.0\r\n",
      from, subject, std::hash<std::string_view>{}(subject));
  if (part.empty()) return head + "Content-Type: text/plain; charset=utf-8\r\n\r\nAlleen tekst.\r\n";
  return head +
         "Content-Type: multipart/mixed; boundary=\"grens\"\r\n\r\n--grens\r\nContent-Type: text/plain\r\n\r\n"
         "Zie bijlage.\r\n--grens\r\n" +
         std::string(part) + "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--grens--\r\n";
}

inline constexpr std::string_view kPdfPart = "Content-Type: application/pdf; name=\"factuur.pdf\"\r\n";
inline constexpr std::string_view kUnnamedPngPart = "Content-Type: image/png\r\n";

}  // namespace mendavor::mailbox::testing
