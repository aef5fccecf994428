// The JSON forms of the question threads' records and the answers of their routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collaboration/question_store.h"
#include "json/codec_fwd.h"

namespace mendavor::api::questions_render {

// GET /transactions/{id}/questions: {"messages":[...],"thread":{...}}; the thread's status is
// "none" when the booking has no thread.
std::string thread_json(const std::vector<collaboration::questions::Message>& messages,
                        const std::optional<collaboration::questions::ThreadState>& thread);

// POST /transactions/{id}/questions: {"status":"posted","id","author_role","created_at"}.
std::string posted_json(std::int64_t message_id, std::string_view author_role, std::string_view created_at);

// POST /transactions/{id}/questions/resolve: {"status":"resolved","resolved_at"}.
std::string resolved_json(std::string_view resolved_at);

}  // namespace mendavor::api::questions_render

namespace mendavor::json {

MENDAVOR_JSON_RECORD(collaboration::questions::ThreadSummary);
MENDAVOR_JSON_RECORD(collaboration::questions::Message);

}  // namespace mendavor::json
