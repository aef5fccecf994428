-- The entries of each company's audit trail, for the total beside a page of the whole trail,
-- which would otherwise count every entry of the company on each request. Kept by the triggers
-- below, in the transaction of every write of an entry, whichever road writes it (the domain
-- entries, the request audit, a purge's deletes). A count that reaches zero is deleted, so that a
-- company without entries holds no row here.
CREATE TABLE IF NOT EXISTS audit_log_counts (
    company_id TEXT PRIMARY KEY,
    entries INTEGER NOT NULL
) WITHOUT ROWID;

-- The counts of the entries written before this script: one pass, run by the insert of the row
-- that says the counts are complete, so that both commit together or not at all; until the row
-- exists, readers count the entries themselves.
CREATE TABLE IF NOT EXISTS audit_log_counts_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    counted_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_count
AFTER INSERT ON audit_log_counts_complete
FOR EACH ROW
BEGIN
    DELETE FROM audit_log_counts;
    INSERT INTO audit_log_counts (company_id, entries)
    SELECT company_id, COUNT(*) FROM audit_log GROUP BY company_id;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_insert
AFTER INSERT ON audit_log
FOR EACH ROW
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (NEW.company_id, 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_update
AFTER UPDATE OF company_id ON audit_log
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (NEW.company_id, 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
    INSERT INTO audit_log_counts (company_id, entries) VALUES (OLD.company_id, -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_counts WHERE company_id = OLD.company_id AND entries <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_delete
AFTER DELETE ON audit_log
FOR EACH ROW
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (OLD.company_id, -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_counts WHERE company_id = OLD.company_id AND entries <= 0;
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO audit_log_counts_complete (id, counted_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM audit_log_counts_complete WHERE id = 1);

-- The client portal's page of bookings, newest date first and the highest number first within a
-- date: the company's bookings in that order, with the private mark beside them, so that the
-- bookings before the page are passed over in the index alone; before, every booking up to the
-- page was read and each date's bookings sorted.
CREATE INDEX IF NOT EXISTS idx_transactions_date_id ON transactions (company_id, date, id, is_private);
