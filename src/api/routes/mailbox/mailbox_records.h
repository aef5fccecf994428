// The request records of the mailbox routes and the JSON forms of the mailbox rows.
//
//   FilterBody    POST /filters, PUT /filters/{id}: object (unknown keys skipped) or array of
//                 5 to 7 values in field order
//   PollNowBody   POST /poll-now, POST /test-connection: object, or an array of exactly one value
//   MessageListQuery  GET /messages: company_id, status (other keys ignored)
//   MailboxFilterRow, MailboxMessage   written as the list items (no company, no created_at for
//                 filters)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"
#include "mailbox/mailbox_store.h"

namespace mendavor {

struct FilterBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::string name;
  bool enabled = true;
  std::optional<std::string> sender_pattern;
  std::optional<std::string> subject_pattern;
  std::string require_attachment = "any";  // checked by mailbox::check_require_attachment
  std::int64_t sort_order = 0;
};

struct PollNowBody {
  std::optional<std::string> company_id;  // absent or null: "default"
};

struct MessageListQuery {
  std::optional<std::string> company_id;  // absent: "default"
  std::optional<std::string> status;      // absent: "pending"; "all": every status
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(MessageListQuery);
MENDAVOR_JSON_RECORD(FilterBody);
MENDAVOR_JSON_RECORD(PollNowBody);
MENDAVOR_JSON_RECORD(mailbox::MailboxFilterRow);
MENDAVOR_JSON_RECORD(mailbox::MailboxMessage);

}  // namespace mendavor::json
