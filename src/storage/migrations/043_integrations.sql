-- Links with outside services: the configured integrations, the events they fetched and the
-- history of their sync runs.

-- credentials_encrypted: a 12-byte AES-256-GCM nonce followed by ciphertext and tag.
-- created_at and updated_at have no default: the writer sets them.
CREATE TABLE IF NOT EXISTS integrations (
    id TEXT PRIMARY KEY,
    company_id TEXT NOT NULL,
    provider TEXT NOT NULL,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    sandbox INTEGER NOT NULL DEFAULT 0,
    credentials_encrypted BLOB NOT NULL,
    config_json TEXT NOT NULL DEFAULT '{}',
    sync_journal_id TEXT,
    sync_interval_minutes INTEGER NOT NULL DEFAULT 15,
    last_sync_at TEXT,
    last_sync_status TEXT,
    last_sync_error TEXT,
    last_cursor TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (company_id, provider, name)
);

CREATE INDEX IF NOT EXISTS idx_integrations_company ON integrations (company_id);
CREATE INDEX IF NOT EXISTS idx_integrations_enabled ON integrations (enabled, last_sync_at);

-- A second sync that fetches the same event stores nothing new.
CREATE TABLE IF NOT EXISTS integration_events (
    id TEXT PRIMARY KEY,
    integration_id TEXT NOT NULL,
    company_id TEXT NOT NULL,
    provider TEXT NOT NULL,
    external_id TEXT NOT NULL,
    event_type TEXT NOT NULL,
    transaction_id TEXT,
    payload_json TEXT NOT NULL,
    processed_at TEXT NOT NULL,
    UNIQUE (integration_id, external_id, event_type)
);

CREATE INDEX IF NOT EXISTS idx_integration_events_company ON integration_events (company_id, processed_at DESC);
CREATE INDEX IF NOT EXISTS idx_integration_events_integration ON integration_events (integration_id, processed_at DESC);
CREATE INDEX IF NOT EXISTS idx_integration_events_transaction ON integration_events (transaction_id)
    WHERE transaction_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS integration_runs (
    id TEXT PRIMARY KEY,
    integration_id TEXT NOT NULL,
    company_id TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT,
    status TEXT NOT NULL,
    events_processed INTEGER NOT NULL DEFAULT 0,
    error TEXT,
    trigger TEXT NOT NULL DEFAULT 'scheduled'
);

CREATE INDEX IF NOT EXISTS idx_integration_runs_integration ON integration_runs (integration_id, started_at DESC);

CREATE TRIGGER IF NOT EXISTS trg_integrations_company_fk
BEFORE INSERT ON integrations
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;

CREATE TRIGGER IF NOT EXISTS trg_integration_events_company_fk
BEFORE INSERT ON integration_events
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;

CREATE TRIGGER IF NOT EXISTS trg_integration_runs_company_fk
BEFORE INSERT ON integration_runs
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;
