-- The audit files imported into a company, so that the same file, or another file holding the same
-- bookings of the same source, is not booked twice. An import counts while any booking in its
-- range of booking numbers is still in the books (booking numbers only grow, so no later booking
-- lands in the range): deleting its bookings lets its file be imported again.
--
-- `sha256` is the digest of the uploaded bytes; `source` the digest of what names the books the
-- file comes from (its fiscal year and its company's identifier, name and tax number).

CREATE TABLE IF NOT EXISTS audit_file_imports (
    company_id TEXT NOT NULL,
    id INTEGER NOT NULL,
    sha256 TEXT,
    source TEXT NOT NULL,
    file_name TEXT,
    fiscal_year INTEGER NOT NULL,
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    booking_count INTEGER NOT NULL,
    line_count INTEGER NOT NULL,
    first_booking_id INTEGER,
    last_booking_id INTEGER,
    PRIMARY KEY (company_id, id)
);

CREATE INDEX IF NOT EXISTS idx_audit_file_imports_sha256 ON audit_file_imports (company_id, sha256);
CREATE INDEX IF NOT EXISTS idx_audit_file_imports_source ON audit_file_imports (company_id, source);

CREATE TRIGGER IF NOT EXISTS trg_audit_file_imports_company_fk
BEFORE INSERT ON audit_file_imports
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'company_id_missing')
    WHERE NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id);
END;

-- The file's booking numbers that an import stored, per journal as it appears in the file, in runs
-- of consecutive numbers (a file numbers a journal's bookings 1, 2, 3, ...: one row per journal).
CREATE TABLE IF NOT EXISTS audit_file_import_bookings (
    company_id TEXT NOT NULL,
    import_id INTEGER NOT NULL,
    journal_id TEXT NOT NULL,
    first_nr INTEGER NOT NULL,
    last_nr INTEGER NOT NULL,
    PRIMARY KEY (company_id, import_id, journal_id, first_nr),
    FOREIGN KEY (company_id, import_id) REFERENCES audit_file_imports (company_id, id) ON DELETE CASCADE
);

CREATE TRIGGER IF NOT EXISTS trg_audit_file_import_bookings_company_fk
BEFORE INSERT ON audit_file_import_bookings
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'company_id_missing')
    WHERE NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id);
END;
