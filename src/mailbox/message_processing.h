// Processing a received message: its attachments read by the OCR service, and the test of a
// company's mailbox connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "json/value.h"
#include "secrets/master_key.h"
#include "storage/pool.h"

namespace mendavor::mailbox {

// What the OCR service made of a message's attachments. Nothing of it is stored.
struct ProcessedMessage {
  json::Value items = json::Value::array();  // the batch answer's items; [] when it has none
  // The batch answer's counts (null when it has none); none at all for a message without files.
  std::optional<json::Value> succeeded;
  std::optional<json::Value> failed;
  // The receipt fields of the first item that carries `parsed`; none when that one is null (the
  // service could not read the file) or no item carries it.
  std::optional<json::Value> draft;
};

// Every attachment of message `id` in one batch call to the OCR service of `company_id` (setting
// `pirvo_service_url`). The message becomes "processed" (whatever the single files gave; at once
// when it has no attachment), or "error" with the call's failure in the system's words, which is
// also the failure: PeerFailed "error.ocr.service_failed" (the whole failure goes to the log).
// Failure: also Storage.
Result<ProcessedMessage> process_mailbox_message(storage::Pool& pool, std::string_view company_id, std::int64_t id);

// Connects, logs in, selects the folder and logs out; reads and marks no mail. Failure:
// Validation "error.mailbox.not_configured" when the company has no mailbox,
// "error.mailbox.connection_failed|reason={reason}" when the session fails (the server's words
// go to the log); the settings' own failure.
Result<void> test_mailbox_connection(storage::Pool& pool, const secrets::MasterKey& key, std::string_view company_id);

}  // namespace mendavor::mailbox
