// The accountant bundle mail's subject and its fixed letter.
#include "exports/bundle_mail.h"

#include <fmt/format.h>

#include "core/validation.h"

namespace mendavor::exports {

mail::MailText bundle_mail_text(std::int32_t year, std::string_view company_name,
                                const std::optional<std::string>& message) {
  mail::MailText mail;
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

}  // namespace mendavor::exports
