// Text helpers of the report mails (monthly profit and loss, weekly summary): Dutch amounts,
// fixed-width columns counted in characters, and their failures before a mail is sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "mail/send_email.h"

namespace mendavor::mail {

// A mail as the report builders make it.
struct MailText {
  std::string subject;
  std::string body;
};

// `amount` with exactly two decimals (further digits cut off, never rounded), "." between groups
// of three digits and "," before the decimals, a leading "-" when negative; no currency sign:
// 1234567.5 -> "1.234.567,50", -1234.5 -> "-1.234,50", 999.999 -> "999,99". Pure.
std::string format_amount_nl(const Decimal& amount);

// The number of characters (Unicode scalar values) of UTF-8 `text`; a byte that starts no
// character of valid UTF-8 counts as one. Pure.
std::size_t character_count(std::string_view text);

// `text` followed by blanks up to `width` characters (nothing added when it is as long or
// longer). Pure.
std::string pad_right(std::string_view text, std::size_t width);
// Blanks up to `width` characters followed by `text`. Pure.
std::string pad_left(std::string_view text, std::size_t width);

// A report mail refused before sending: `reason` is both the client's text and the log's. Pure.
MailFailure report_mail_failure(MailProblem problem, std::string reason);
// The report's figures cannot be read: Failed with a fixed reason and `why` (the store's words)
// for the log only. Pure.
MailFailure figures_unreadable(std::string_view why);

}  // namespace mendavor::mail
