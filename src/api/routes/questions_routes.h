// The question threads on bookings, mounted under /api/v1 itself: GET and POST
// /transactions/{id}/questions (the thread and a new message), POST
// /transactions/{id}/questions/resolve and /reopen (accountants only), GET /questions/threads
// (the company's threads, the most recently active first).
#pragma once

namespace mendavor::api {

class Router;

void mount_questions(Router& router);

}  // namespace mendavor::api
