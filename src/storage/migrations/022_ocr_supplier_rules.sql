-- What the user chose when booking a scanned receipt of a supplier, to pre-fill the next one.

CREATE TABLE IF NOT EXISTS ocr_supplier_rules (
    company_id TEXT NOT NULL,
    supplier_pattern TEXT NOT NULL,
    account_id TEXT NOT NULL,
    vat_rate INTEGER,
    relation_id TEXT,
    times_used INTEGER NOT NULL DEFAULT 1,
    last_used_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (company_id, supplier_pattern)
);

CREATE INDEX IF NOT EXISTS idx_ocr_rules_company ON ocr_supplier_rules (company_id);
