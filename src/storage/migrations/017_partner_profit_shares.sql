-- A partner's share of one fiscal year's result; where a row exists it wins over the
-- stakeholder's default share and interest.

CREATE TABLE IF NOT EXISTS partner_profit_shares (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id TEXT NOT NULL,
    stakeholder_id TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    share_pct TEXT NOT NULL,
    fixed_interest_amount TEXT NOT NULL DEFAULT '0',
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (company_id, stakeholder_id, fiscal_year),
    FOREIGN KEY (stakeholder_id) REFERENCES stakeholders (id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_profit_shares_year ON partner_profit_shares (company_id, fiscal_year);
CREATE INDEX IF NOT EXISTS idx_profit_shares_stakeholder ON partner_profit_shares (stakeholder_id, fiscal_year);
