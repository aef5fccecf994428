// Processing a received message and testing the mailbox connection.
#include "mailbox/message_processing.h"

#include <string>
#include <vector>

#include "core/log.h"
#include "mailbox/mailbox_store.h"
#include "mailbox/poll.h"
#include "ocr_client/ocr_engines.h"
#include "storage/settings.h"

namespace mendavor::mailbox {
namespace {

// Sends a message's attachments to the OCR service in one batch and copies the answer into a
// ProcessedMessage; separately, it tries out a company's mailbox settings with a short session.
// Processing runs in a fixed order: the files are loaded, the service is called, the status is
// written, and only then is the answer unpacked, with draft_of choosing the draft and
// member_or_null the counts. Both entry points log a peer's failure before turning it into a
// DomainError.
const json::Value* draft_of(const json::Value& answer) {
  const json::Value* items = answer.find("items");
  if (!items || !items->is_array()) return nullptr;
  for (const json::Value& item : items->as_array()) {
    const json::Value* parsed = item.find("parsed");
    if (parsed) return parsed->is_null() ? nullptr : parsed;
  }
  return nullptr;
}

// Copies the member, because the answer it points into is gone once process_mailbox_message
// returns.
json::Value member_or_null(const json::Value* value) {
  return value ? *value : json::Value();
}

}  // namespace

Result<ProcessedMessage> process_mailbox_message(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto files = TRY(mailbox_message_files(pool, id));
  if (files.empty()) {
    TRY(set_mailbox_message_status(pool, id, MailboxMessageStatus::Processed));
    return ProcessedMessage{};
  }
  const std::string service_url =
      storage::get_setting(pool, company_id, "pirvo_service_url", ocr_client::kDefaultServiceUrl);
  std::vector<ocr_client::BatchItem> items;
  items.reserve(files.size());
  for (auto& [filename, bytes] : files) {
    items.push_back({std::move(filename), std::string(bytes.begin(), bytes.end())});
    bytes = {};
  }
  auto answer = ocr_client::ocr_batch_via_service(service_url, items);
  if (!answer) {
    log::warn("mailbox message {}: OCR batch failed: {}", id, answer.error());
    // The same reason goes onto the message and into the returned error. A failure to record it is
    // dropped, so the caller still learns that the service call failed.
    const std::string reason = ocr_client::failure_reason(answer.error());
    (void)set_mailbox_message_error(pool, id, reason);
    return fail(DomainError::peer_failed("error.ocr.service_failed", reason));
  }
  // Written before the answer is unpacked: if this write fails, the caller gets the storage error
  // and nothing of the answer.
  TRY(set_mailbox_message_status(pool, id, MailboxMessageStatus::Processed));
  ProcessedMessage processed;
  if (const json::Value* batch_items = answer->find("items")) processed.items = *batch_items;
  processed.succeeded = member_or_null(answer->find("succeeded"));
  processed.failed = member_or_null(answer->find("failed"));
  if (const json::Value* draft = draft_of(*answer)) processed.draft = *draft;
  return processed;
}

Result<void> test_mailbox_connection(storage::Pool& pool, const secrets::MasterKey& key, std::string_view company_id) {
  auto config = TRY(load_mailbox_config(pool, key, company_id));
  if (!config) return fail(DomainError::validation("error.mailbox.not_configured"));
  auto session = open_mailbox_session(*config);
  if (!session) {
    log::warn("mailbox test of {}: {}", company_id, session.error().message());
    return fail(
        DomainError::validation("error.mailbox.connection_failed|reason=" + std::string(session.error().reason())));
  }
  session->logout();
  return {};
}

}  // namespace mendavor::mailbox
