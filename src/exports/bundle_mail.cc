// The accountant bundle mail's subject and its fixed letter.
#include "exports/bundle_mail.h"

#include <fmt/format.h>

#include "core/validation.h"
#include "ledger/books.h"
#include "storage/settings.h"

namespace mendavor::exports {

mail::MailText bundle_mail_text(std::int32_t year, std::string_view company_name,
                                const std::optional<std::string>& message) {
  mail::MailText mail;
  // Year 2025 and company Voorbeeld give "Administratie 2025 — Voorbeeld". The subject is set
  // before the message is looked at, so a message of the caller's own replaces the body only.
  mail.subject = fmt::format("Administratie {} — {}", year, company_name);
  if (message && !is_blank(*message)) {
    mail.body = *message;
    return mail;
  }
  // The list names the three fixed entries only, also when documents are attached.
  mail.body = fmt::format(
      "Beste,\n"
      "\n"
      "In de bijlage vindt u de administratie over {0} van {1}.\n"
      "\n"
      "Inhoud (ZIP):\n"
      "- xaf-{0}.xml (XAF 3.2 auditfile — primaire bron)\n"
      "- proefbalans-{0}.csv (Excel)\n"
      "- README.txt (metadata)\n"
      "\n"
      "Met vriendelijke groet,\n"
      "Mendavor (automatische verzending)\n",
      year, company_name);
  return mail;
}

// The recipient is settled first because building the archive is the costly step, and without an
// address it would be wasted.
Result<BundleMail> prepare_bundle_mail(const ledger::Books& storage, std::string_view company_id,
                                       const BundleMailRequest& request) {
  storage::Pool& pool = storage.pool();
  std::string to = request.to.value_or("");
  // An address in the request wins over the setting. An absent one and "" have both become "" by
  // now, so one test covers them.
  if (to.empty()) to = storage::get_setting(pool, company_id, "accountant_email", "");
  if (to.empty()) return fail(DomainError::validation("error.accountant_email_missing"));
  auto bundle = TRY(build_accountant_zip(storage, company_id, request.year, request.include_attachments));
  const std::string company_name = storage::get_setting(pool, company_id, "company_name", company_id);
  // The archive, held in memory, is moved into the mail and not copied.
  return BundleMail{std::move(to), bundle_mail_text(request.year, company_name, request.message), std::move(bundle)};
}

}  // namespace mendavor::exports
