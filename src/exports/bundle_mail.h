// The text of the accountant bundle mail (POST /api/v1/exports/accountant/email).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/report_text.h"

namespace mendavor::exports {

// Subject "Administratie {year} — {company name}". Body: `message` exactly as given when it holds
// more than Unicode white space, else the fixed Dutch letter naming the archive's three fixed
// entries. Pure.
mail::MailText bundle_mail_text(std::int32_t year, std::string_view company_name,
                                const std::optional<std::string>& message);

}  // namespace mendavor::exports
