// The accountant bundle mail (POST /api/v1/exports/accountant/email): its text, and the whole mail
// ready to send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "exports/accountant_bundle.h"
#include "mail/report_text.h"

namespace mendavor::ledger {
class Books;
}

namespace mendavor::exports {

// Subject "Administratie {year} — {company name}". Body: `message` exactly as given when it holds
// more than Unicode white space, else the fixed Dutch letter naming the archive's three fixed
// entries. Pure.
mail::MailText bundle_mail_text(std::int32_t year, std::string_view company_name,
                                const std::optional<std::string>& message);

// What the caller asked to mail.
struct BundleMailRequest {
  std::int32_t year = 0;
  std::optional<std::string> to;       // absent or "": the setting accountant_email
  std::optional<std::string> message;  // absent or blank: the fixed letter
  bool include_attachments = true;
};

// The bundle of one fiscal year as a mail: the recipient, the text (under the setting
// company_name, the company's id without one) and the archive to attach.
struct BundleMail {
  std::string to;
  mail::MailText text;
  AccountantBundle bundle;
};

// Failure: Validation "error.accountant_email_missing" when there is no recipient (before the
// archive is built); build_accountant_zip's.
Result<BundleMail> prepare_bundle_mail(const ledger::Books& storage, std::string_view company_id,
                                       const BundleMailRequest& request);

}  // namespace mendavor::exports
