// Telling approvers by e-mail that a decision waits for them: once per matched rule, after the
// engine or the gate has committed its requests, to the active members of the rule's approver
// group who have an address. A side effect only: nothing is written, nothing is returned, and no
// failure reaches the caller (a failed mail is one warning line per recipient).
//
//   approvals::notify_approvers(pool, master_key, company, rule.approver_group_id, rule.name,
//                               rule.hard ? "hard" : "soft", approvals::BookingSubject{id, "MEMO", "Huur"});
//
// Mails go out over the system's one SMTP transport (mail/send_email.h) with the SMTP settings of
// company 'default'; only `approval.notify.email` ("true" or "1" switches the mails on; default
// "true") is read for the request's company. Thread-safe; blocks for every SMTP exchange.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mail/send_email.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::approvals {

// What a request is about: a booking ...
struct BookingSubject {
  std::int64_t transaction_id = 0;
  std::string journal_id;
  std::string description;
};
// ... or a change of master data (no entity id for a create).
struct EntityChangeSubject {
  std::string entity_type;
  std::string operation;
  std::optional<std::string> entity_id;
};
using ApprovalMailSubject = std::variant<BookingSubject, EntityChangeSubject>;

struct ApprovalMail {
  std::string subject;  // "Goedkeuring gevraagd: boeking #42 in dagboek MEMO"
  std::string body;     // Dutch plain text, lines ended by "\n"
};

// The mail for a request of the rule `rule_name` in `mode` ("hard" reads as blocking, anything
// else as soft). Pure.
ApprovalMail compose_approval_mail(std::string_view rule_name, std::string_view mode,
                                   const ApprovalMailSubject& subject);

// Sends one mail to `to`. Failure: "from: {why}", "to: {why}", "build: {why}", "send: {why}", or
// the client's text alone when the TLS set-up cannot be prepared. Blocks; thread-safe.
std::expected<void, std::string> send_approval_mail(const mail::SmtpSettings& settings, std::string_view to,
                                                    std::string_view subject, std::string_view body);

// Mails every active member with an address of group `approver_group_id` in `company_id` (one mail
// per distinct address) about the request. Nothing happens when the company's
// `approval.notify.email` is not exactly "true" or "1", when company 'default' has no `smtp_host`,
// when the group has no such member, or when `master_key` is null (the sealed SMTP password
// cannot be opened without it). A failed mail is logged at warning level
// ("approval-mail naar {address} mislukt: {error}") and the next recipient is tried.
void notify_approvers(storage::Pool& pool, const secrets::MasterKey* master_key, std::string_view company_id,
                      std::string_view approver_group_id, std::string_view rule_name, std::string_view mode,
                      const ApprovalMailSubject& subject);

}  // namespace mendavor::approvals
