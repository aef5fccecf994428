// The removals that could strand a pending approval request, as one table for the tests of the
// guards on the rooms (tests/approvals/pending_guard_test.cc, which reads the books back) and of
// the routes that run them (tests/api/approval_guards_test.cc, which checks the answers). Each case
// books under rule "r" of journal MEM, decided by group grp-controle whose member is
// "user-approver", does what `before` says and then removes `target`.
#pragma once

#include <ostream>
#include <string_view>

namespace mendavor::approvals::testing {

// What is done between the booking under the rule and the deletion.
enum class Before {
  Nothing,
  Decide,                // the approver approves the request
  RepointRule,           // the rule names the other group from now on
  DecideAndRepointRule,  // both
  RequesterJoinsGroup,   // the booker joins the rule's group (and may not decide his own request)
  SecondApproverJoins,   // another user joins the rule's group
};

enum class Target { Group, Rule, User };

struct GuardCase {
  std::string_view name;
  std::string_view mode;  // of the rule the booking is made under
  Before before;
  Target target;
  std::string_view key;  // the refusal's error key (a 409); "" when the removal goes ahead
  // Reads the books back as one text `v`: ?1 the booking.
  std::string_view read_back;
  std::string_view expected;
};

// A case is named by its name in test output.
inline void PrintTo(const GuardCase& c, std::ostream* out) {
  *out << c.name;
}

inline constexpr std::string_view kGroupState =
    "SELECT (SELECT COUNT(*) FROM groups WHERE id = 'grp-controle') || '|' || (SELECT COUNT(*) FROM user_groups "
    "WHERE group_id = 'grp-controle') || '|' || (SELECT group_concat(status) FROM approval_requests) || '|' || "
    "(SELECT is_posted FROM transactions WHERE id = ?1) AS v";
inline constexpr std::string_view kRuleState =
    "SELECT (SELECT COUNT(*) FROM approval_rules WHERE id = 'r') || '|' || (SELECT group_concat(status || ':' || "
    "COALESCE(decision_reason, '')) FROM approval_requests) || '|' || (SELECT is_posted FROM transactions "
    "WHERE id = ?1) AS v";
inline constexpr std::string_view kUserState =
    "SELECT (SELECT COUNT(*) FROM users WHERE id = 'user-approver') || '|' || (SELECT group_concat(status) FROM "
    "approval_requests) || '|' || (SELECT is_posted FROM transactions WHERE id = ?1) AS v";

inline constexpr GuardCase kGuardCases[] = {
    {"a group that a rule names", "hard", Before::Nothing, Target::Group, "error.group.in_use", kGroupState,
     "1|1|pending|0"},
    {"a group that a pending request waits for", "hard", Before::RepointRule, Target::Group,
     "error.group.pending_approvals", kGroupState, "1|1|pending|0"},
    {"a soft request waits for the group too", "soft", Before::RepointRule, Target::Group,
     "error.group.pending_approvals", kGroupState, "1|1|pending|1"},
    {"a group nothing needs any more", "hard", Before::DecideAndRepointRule, Target::Group, "", kGroupState,
     "0|0|approved|1"},
    {"a rule whose hard request holds the booking", "hard", Before::Nothing, Target::Rule,
     "error.approval.rule_has_pending", kRuleState, "1|pending:|0"},
    {"a rule with a soft request only", "soft", Before::Nothing, Target::Rule, "", kRuleState,
     "0|cancelled:auto: regel verwijderd|1"},
    {"a rule whose requests are decided", "hard", Before::Decide, Target::Rule, "", kRuleState, "0|approved:|1"},
    {"the last approver", "hard", Before::Nothing, Target::User, "error.user.last_approver", kUserState, "1|pending|0"},
    {"the last approver but the requester", "hard", Before::RequesterJoinsGroup, Target::User,
     "error.user.last_approver", kUserState, "1|pending|0"},
    {"the last approver of a soft request", "soft", Before::Nothing, Target::User, "error.user.last_approver",
     kUserState, "1|pending|1"},
    {"an approver beside another", "hard", Before::SecondApproverJoins, Target::User, "", kUserState, "0|pending|0"},
    {"an approver whose requests are decided", "hard", Before::Decide, Target::User, "", kUserState, "0|approved|1"},
};

}  // namespace mendavor::approvals::testing
