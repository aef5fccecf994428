// The question threads on bookings, mounted under /api/v1 itself: GET and POST
// /transactions/{id}/questions (the thread and a new message), POST
// /transactions/{id}/questions/resolve and /reopen (accountants only), GET /questions/threads
// (the company's threads, the most recently active first).
#pragma once

#include <string_view>

namespace mendavor::http {
struct Request;
}

namespace mendavor::api {

struct AppState;

// Whether the caller may read (`write` false: "client.view" or "report.view") or write (`write`
// true: "client.view", "booking.review", "booking.update" or "booking.create") the threads of
// `company_id`: yes at once in single-user mode; otherwise the request's session user must hold
// one of the keys through their groups of that company. An API key has no session user. Never
// fails: every failure counts as no access.
bool has_question_access(const AppState& state, const http::Request& request, std::string_view company_id, bool write);

}  // namespace mendavor::api
