-- Approval rules and the requests they raise. Mode 'soft' lets the change through and records a
-- request; mode 'hard' keeps a booking unposted until a decision. The role columns are replaced
-- by group columns in later scripts.

CREATE TABLE IF NOT EXISTS approval_rules (
    id TEXT NOT NULL,
    company_id TEXT NOT NULL,
    name TEXT NOT NULL,
    trigger_json TEXT NOT NULL DEFAULT '{}',
    approver_role TEXT NOT NULL,
    mode TEXT NOT NULL DEFAULT 'soft' CHECK (mode IN ('soft', 'hard')),
    enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (company_id, id)
);

CREATE INDEX IF NOT EXISTS idx_approval_rules_enabled ON approval_rules (company_id, enabled, sort_order)
    WHERE enabled = 1;

CREATE TRIGGER IF NOT EXISTS trg_approval_rules_company_fk
BEFORE INSERT ON approval_rules
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;

-- transaction_id is 0 for a request about a held-back change of master data.
CREATE TABLE IF NOT EXISTS approval_requests (
    id TEXT NOT NULL,
    company_id TEXT NOT NULL,
    transaction_id INTEGER NOT NULL,
    rule_id TEXT NOT NULL,
    mode TEXT NOT NULL DEFAULT 'soft' CHECK (mode IN ('soft', 'hard')),
    required_role TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'approved', 'rejected', 'cancelled')),
    decided_by TEXT,
    decided_at TEXT,
    decision_reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (company_id, id)
);

CREATE INDEX IF NOT EXISTS idx_approval_requests_pending ON approval_requests (company_id, status, required_role)
    WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS idx_approval_requests_tx ON approval_requests (company_id, transaction_id);

CREATE TRIGGER IF NOT EXISTS trg_approval_requests_company_fk
BEFORE INSERT ON approval_requests
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;

-- 0 while a hard approval rule holds the booking; balances, reports and VAT count posted bookings only.
ALTER TABLE transactions ADD COLUMN is_posted INTEGER NOT NULL DEFAULT 1 CHECK (is_posted IN (0, 1));
