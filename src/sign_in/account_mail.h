// The mails sent about an account: one plain-text mail through the installation's SMTP settings.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "secrets/master_key.h"
#include "storage/pool.h"

namespace mendavor::sign_in {

// mail::send_email with the installation's master key. Failure: the mailer's error text.
std::expected<void, std::string> send_account_mail(storage::Pool& pool, const secrets::MasterKey& key,
                                                   std::string_view to, std::string_view subject,
                                                   std::string_view body);

}  // namespace mendavor::sign_in
