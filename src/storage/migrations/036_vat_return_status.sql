-- Filed VAT returns: a row means the period's return was filed; no row means it is a draft.

CREATE TABLE IF NOT EXISTS vat_return_status (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    period_type TEXT NOT NULL CHECK (period_type IN ('month', 'quarter', 'year')),
    period_number INTEGER NOT NULL,
    filed_at TEXT NOT NULL DEFAULT (datetime('now')),
    filed_by TEXT,
    reference TEXT
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_vat_return_status_period
    ON vat_return_status (company_id, fiscal_year, period_type, period_number);

CREATE TRIGGER IF NOT EXISTS trg_vat_return_status_company_fk
BEFORE INSERT ON vat_return_status
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;
