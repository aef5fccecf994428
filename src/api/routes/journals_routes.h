// The JSON forms the journal and booking routes share: the writers of posting-check findings
// (`Warning`), approval outcomes (`CreateResult`) and near-duplicate candidates, the answer of a
// near-duplicate; and the
// trial-balance upload handler, whose row stands in the journals route table.
#pragma once

#include <optional>
#include <span>

#include "api/reply.h"
#include "approvals/approval_engine.h"
#include "json/codec_fwd.h"
#include "json/json.h"
#include "json/record.h"
#include "posting/duplicate_search.h"
#include "posting_checks/warning.h"

namespace mendavor::json {

// Written only: {"check_name","severity","message_key","params":{...}} with the params in order.
template <>
struct Codec<posting_checks::Warning> {
  static void write(Writer& writer, const posting_checks::Warning& in);
};
// {"count":n,"hard_locked":b}.
MENDAVOR_JSON_RECORD(approvals::CreateResult);
// {"id","date","description","journal_id","amount"}.
MENDAVOR_JSON_RECORD(posting::DuplicateCandidate);

}  // namespace mendavor::json

namespace mendavor::api {

class RequestContext;

// POST /api/v1/journals/parse-saldibalans (opening_balance_routes.cc).
Reply parse_saldibalans(RequestContext& ctx);

// The answer of a route of one booking that stored nothing because earlier bookings look like it:
// {"status":"duplicate_warning","candidates":[...],"message":...}; `force=true` books it.
http::Response duplicate_warning_answer(const posting::DuplicateWarning& duplicate);

// A booking's answer followed by "is_posted" when the approval engine failed on it, so that the
// client learns whether it waits for a person (false) or stays posted (true).
json::Value with_posted_after_failure(json::Value answer, std::optional<bool> posted_after_failure);
// The answer of a request of many bookings followed by "approval_failed": [{"id","is_posted"}]
// when the approval engine failed on some of them.
json::Value with_approval_failures(json::Value answer, std::span<const approvals::EngineFailure> failures);

}  // namespace mendavor::api
