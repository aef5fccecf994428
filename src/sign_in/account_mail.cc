// The mails sent about an account.
#include "sign_in/account_mail.h"

#include "mail/send_email.h"

namespace mendavor::sign_in {

std::expected<void, std::string> send_account_mail(storage::Pool& pool, const secrets::MasterKey& key,
                                                   std::string_view to, std::string_view subject,
                                                   std::string_view body) {
  auto sent = mail::send_email(pool, key, to, subject, body);
  if (!sent) return std::unexpected(std::move(sent.error().detail));
  return {};
}

}  // namespace mendavor::sign_in
