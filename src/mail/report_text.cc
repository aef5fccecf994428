// Dutch amounts and character-counted columns for the report mails.
#include "mail/report_text.h"

namespace mendavor::mail {

std::string format_amount_nl(const Decimal& amount) {
  // The decimals are padded as text: widening the coefficient could overflow near the top of the
  // decimal range.
  const std::string plain = amount.abs().trunc_dp(2).to_string();
  const std::size_t point = plain.find('.');
  const std::string_view whole = std::string_view(plain).substr(0, point);
  std::string cents = point == std::string::npos ? std::string() : plain.substr(point + 1);
  cents.resize(2, '0');

  std::string out = amount.is_negative() ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(whole[i]);
  }
  out.push_back(',');
  out += cents;
  return out;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t count = character_count(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  const std::size_t count = character_count(text);
  std::string out = count < width ? std::string(width - count, ' ') : std::string();
  out += text;
  return out;
}

MailFailure report_mail_failure(MailProblem problem, std::string reason) {
  std::string detail = reason;
  return MailFailure{problem, std::move(reason), std::move(detail)};
}

MailFailure figures_unreadable(std::string_view why) {
  return MailFailure{MailProblem::Failed, "the report's figures cannot be read", std::string(why)};
}

}  // namespace mendavor::mail
