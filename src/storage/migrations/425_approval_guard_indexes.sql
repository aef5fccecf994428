-- The guards that keep pending approval requests decidable when a rule, a group or a user goes:
--   idx_approval_requests_rule: the pending requests of one rule (a rule deletion looks for its
--     pending hard requests and cancels the soft ones).
--   idx_user_groups_group: the members of one group (a user deletion looks for another member who
--     can decide; a group deletion removes its memberships).
CREATE INDEX IF NOT EXISTS idx_approval_requests_rule ON approval_requests (company_id, rule_id)
    WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS idx_user_groups_group ON user_groups (company_id, group_id);
