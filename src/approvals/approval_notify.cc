// The approver mails: their text, one send, and the round over a rule's approvers.
#include "approvals/approval_notify.h"

#include <fmt/format.h>

#include "core/log.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::approvals {
namespace {

constexpr std::string_view kHardText = "BLOKKEREND \u2014 telt niet mee tot er een beslissing is";
constexpr std::string_view kSoftText = "ZACHT \u2014 verandering is al actief; jouw oordeel komt in de audit-trail";

std::vector<std::string> recipients(storage::Pool& pool, std::string_view company_id,
                                    std::string_view approver_group_id) {
  auto rows = pool.fetch_all(
      "SELECT DISTINCT u.email FROM user_groups ug JOIN users u ON u.id = ug.user_id "
      "WHERE ug.company_id = ?1 AND ug.group_id = ?2 AND u.active = 1 AND u.email IS NOT NULL AND u.email <> ''",
      {company_id, approver_group_id});
  std::vector<std::string> addresses;
  if (!rows) return addresses;  // a failed query counts as nobody to tell
  for (const auto& row : *rows) {
    std::string address = row.lenient_text("email").value_or("");
    if (!address.empty()) addresses.push_back(std::move(address));
  }
  return addresses;
}

}  // namespace

ApprovalMail compose_approval_mail(std::string_view rule_name, std::string_view mode,
                                   const ApprovalMailSubject& subject) {
  std::string short_text;
  std::string details;
  if (const auto* booking = std::get_if<BookingSubject>(&subject)) {
    short_text = fmt::format("boeking #{} in dagboek {}", booking->transaction_id, booking->journal_id);
    details = fmt::format("Boeking #{} in dagboek {}\nOmschrijving: {}\n", booking->transaction_id, booking->journal_id,
                          booking->description);
  } else {
    const auto& change = std::get<EntityChangeSubject>(subject);
    std::string suffix = change.entity_id ? " #" + *change.entity_id : std::string();
    short_text = fmt::format("{}-{}{}", change.entity_type, change.operation, suffix);
    details = fmt::format("Entiteit: {}\nBewerking: {}{}\n", change.entity_type, change.operation, suffix);
  }
  return {fmt::format("Goedkeuring gevraagd: {}", short_text),
          fmt::format("Beste,\n\nEr staat een goedkeuringsverzoek op je te wachten.\n\nRegel: {}\nModus: {}\n{}\n"
                      "Open Mendavor \u2192 Goedkeuringen om te beslissen.\n\n(Deze mail is automatisch verstuurd. "
                      "Wil je geen meldingen meer? Zet 'Goedkeuringen \u2192 E-mail' uit in Instellingen.)\n",
                      rule_name, mode == "hard" ? kHardText : kSoftText, details)};
}

std::expected<void, std::string> send_approval_mail(const mail::SmtpSettings& settings, std::string_view to,
                                                    std::string_view subject, std::string_view body) {
  auto sent = mail::send_with_settings(settings, to, subject, body);
  if (sent) return {};
  const mail::SendFailure& failure = sent.error();
  std::string why = failure.detail.empty() ? failure.why : fmt::format("{} ({})", failure.why, failure.detail);
  switch (failure.step) {
    case mail::SendStep::From: return std::unexpected("from: " + why);
    case mail::SendStep::To: return std::unexpected("to: " + why);
    case mail::SendStep::Build: return std::unexpected("build: " + why);
    case mail::SendStep::Setup: return std::unexpected(why);
    case mail::SendStep::Send: break;
  }
  return std::unexpected("send: " + why);
}

void notify_approvers(storage::Pool& pool, const secrets::MasterKey* master_key, std::string_view company_id,
                      std::string_view approver_group_id, std::string_view rule_name, std::string_view mode,
                      const ApprovalMailSubject& subject) {
  if (master_key == nullptr) return;
  std::string on = storage::get_setting(pool, company_id, "approval.notify.email", "true");
  if (on != "true" && on != "1") return;
  if (storage::get_setting(pool, "default", "smtp_host", "").empty()) return;
  std::vector<std::string> addresses = recipients(pool, company_id, approver_group_id);
  if (addresses.empty()) return;
  ApprovalMail mail = compose_approval_mail(rule_name, mode, subject);
  auto settings = mail::read_smtp_settings(pool, *master_key);
  for (const std::string& address : addresses) {
    auto sent = settings ? send_approval_mail(*settings, address, mail.subject, mail.body)
                         : std::unexpected("send: " + settings.error().message());
    if (!sent) log::warn("approval-mail naar {} mislukt: {}", address, sent.error());
  }
}

}  // namespace mendavor::approvals
