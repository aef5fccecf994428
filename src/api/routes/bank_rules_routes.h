// The match rules of the bank module under /api/v1/bank/match-rules: list ("/"), create ("/"),
// update and delete ("/{id}"), and switch on or off ("/{id}/toggle"). The writes change a
// company's matching and need `bank.import` there.
#pragma once

namespace mendavor::api {

class Router;

void mount_bank_rules(Router& router);

}  // namespace mendavor::api
