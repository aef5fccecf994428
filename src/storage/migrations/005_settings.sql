-- Key-value settings per company; company 'default' holds the fallbacks.

CREATE TABLE IF NOT EXISTS settings (
    company_id TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    description TEXT,
    PRIMARY KEY (company_id, key)
)
