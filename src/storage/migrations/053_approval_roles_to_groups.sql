-- Approvals move from roles to groups: carry each role over to the system group of that name,
-- then drop the role columns. Once the columns are gone the two updates and the two drops fail
-- at every later start and are skipped.

UPDATE approval_rules
SET approver_group_id = (
    SELECT g.id FROM groups g
    WHERE g.company_id = approval_rules.company_id
      AND g.name = approval_rules.approver_role
      AND g.is_system = 1
)
WHERE (approver_group_id IS NULL OR approver_group_id = '')
  AND approver_role IS NOT NULL AND approver_role <> '';

UPDATE approval_requests
SET required_group_id = (
    SELECT g.id FROM groups g
    WHERE g.company_id = approval_requests.company_id
      AND g.name = approval_requests.required_role
      AND g.is_system = 1
)
WHERE (required_group_id IS NULL OR required_group_id = '')
  AND required_role IS NOT NULL AND required_role <> '';

-- The index names required_role, which blocks dropping the column.
DROP INDEX IF EXISTS idx_approval_requests_pending;

ALTER TABLE approval_rules DROP COLUMN approver_role;
ALTER TABLE approval_requests DROP COLUMN required_role;

CREATE INDEX IF NOT EXISTS idx_approval_requests_pending ON approval_requests (company_id, status, required_group_id)
    WHERE status = 'pending';
