// The e-mail module under /api/v1/email: the monthly profit-and-loss mail (POST
// /send-monthly-pl) and the weekly summary mail (POST /send-weekly-summary) of one company, at
// once, to the address in the body or to the one in the company's settings.
#pragma once

#include <string>

#include "core/domain_error.h"
#include "mail/send_email.h"

namespace mendavor::api {

// The answer to a mail that could not be sent, for routes that show the reason: Validation
// "error.email_send_failed|reason={failure's reason}" with every "|" and "&" of the reason turned
// into a blank (they would start further parameters of the key). Logs the failure's detail.
DomainError email_send_failed(const mail::MailFailure& failure);

}  // namespace mendavor::api
