-- Links a relation to its record in an outside CRM: one CRM record maps to at most one relation,
-- and a relation has at most one record per CRM.

CREATE TABLE IF NOT EXISTS relation_external_mappings (
    id TEXT PRIMARY KEY,
    company_id TEXT NOT NULL,
    relation_id TEXT NOT NULL,
    source TEXT NOT NULL,
    external_id TEXT NOT NULL,
    integration_id TEXT,
    last_synced_at TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (company_id, source, external_id),
    UNIQUE (company_id, relation_id, source),
    FOREIGN KEY (company_id, relation_id) REFERENCES relations (company_id, id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_relation_external_mappings_company
    ON relation_external_mappings (company_id, source, last_synced_at DESC);
CREATE INDEX IF NOT EXISTS idx_relation_external_mappings_integration
    ON relation_external_mappings (integration_id, last_synced_at DESC)
    WHERE integration_id IS NOT NULL;

CREATE TRIGGER IF NOT EXISTS trg_relation_external_mappings_company_fk
BEFORE INSERT ON relation_external_mappings
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;
