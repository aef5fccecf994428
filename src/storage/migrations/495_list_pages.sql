-- The entries of each company's audit trail, for the total beside a page of the whole trail,
-- which would otherwise count every entry of the company on each request. Kept by the triggers
-- below, in the transaction of every write of an entry, whichever road writes it (the domain
-- entries, the request audit, a purge's deletes). A count that reaches zero is deleted, so that a
-- company without entries holds no row here.
CREATE TABLE IF NOT EXISTS audit_log_counts (
    company_id TEXT PRIMARY KEY,
    entries INTEGER NOT NULL
) WITHOUT ROWID;

-- Beside them the entries of each company per day (the first ten characters of the time), so
-- that a deep page of the whole trail (newest first) starts at the day it begins on, past the
-- entries of the days after it, instead of passing over every one of them.
CREATE TABLE IF NOT EXISTS audit_log_day_counts (
    company_id TEXT NOT NULL,
    day TEXT NOT NULL,
    entries INTEGER NOT NULL,
    PRIMARY KEY (company_id, day)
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
    DELETE FROM audit_log_day_counts;
    INSERT INTO audit_log_day_counts (company_id, day, entries)
    SELECT company_id, substr(timestamp, 1, 10), COUNT(*) FROM audit_log GROUP BY 1, 2;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_insert
AFTER INSERT ON audit_log
FOR EACH ROW
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (NEW.company_id, 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
    INSERT INTO audit_log_day_counts (company_id, day, entries) VALUES (NEW.company_id, substr(NEW.timestamp, 1, 10), 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_update
AFTER UPDATE OF company_id, timestamp ON audit_log
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.timestamp IS NOT OLD.timestamp
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (NEW.company_id, 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
    INSERT INTO audit_log_counts (company_id, entries) VALUES (OLD.company_id, -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_counts WHERE company_id = OLD.company_id AND entries <= 0;
    INSERT INTO audit_log_day_counts (company_id, day, entries) VALUES (NEW.company_id, substr(NEW.timestamp, 1, 10), 1)
    ON CONFLICT DO UPDATE SET entries = entries + 1;
    INSERT INTO audit_log_day_counts (company_id, day, entries) VALUES (OLD.company_id, substr(OLD.timestamp, 1, 10), -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_day_counts
    WHERE company_id = OLD.company_id AND day = substr(OLD.timestamp, 1, 10) AND entries <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_audit_log_counts_delete
AFTER DELETE ON audit_log
FOR EACH ROW
BEGIN
    INSERT INTO audit_log_counts (company_id, entries) VALUES (OLD.company_id, -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_counts WHERE company_id = OLD.company_id AND entries <= 0;
    INSERT INTO audit_log_day_counts (company_id, day, entries) VALUES (OLD.company_id, substr(OLD.timestamp, 1, 10), -1)
    ON CONFLICT DO UPDATE SET entries = entries - 1;
    DELETE FROM audit_log_day_counts
    WHERE company_id = OLD.company_id AND day = substr(OLD.timestamp, 1, 10) AND entries <= 0;
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO audit_log_counts_complete (id, counted_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM audit_log_counts_complete WHERE id = 1);

-- The client portal's page of bookings, newest date first and the highest number first within a
-- date: the company's bookings in that order, with the private mark beside them, so that the
-- bookings before the page are passed over in the index alone; before, every booking up to the
-- page was read and each date's bookings sorted.
CREATE INDEX IF NOT EXISTS idx_transactions_date_id ON transactions (company_id, date, id, is_private);

-- The bookings of each company per date and private mark, so that a deep page of the client
-- portal's list (newest date first) starts at the date it begins on, past the bookings of the
-- dates after it, instead of passing over every one of them. Kept by the triggers below on every
-- write of a booking, whichever road writes it (a bulk writer's deferral of the totals does not
-- hold them back). A count that reaches zero is deleted.
CREATE TABLE IF NOT EXISTS booking_day_counts (
    company_id TEXT NOT NULL,
    date TEXT NOT NULL,
    is_private INTEGER NOT NULL,
    bookings INTEGER NOT NULL,
    PRIMARY KEY (company_id, date, is_private)
) WITHOUT ROWID;

-- The counts of the bookings written before this script, as for the audit counts above.
CREATE TABLE IF NOT EXISTS booking_day_counts_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    counted_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_booking_day_counts_count
AFTER INSERT ON booking_day_counts_complete
FOR EACH ROW
BEGIN
    DELETE FROM booking_day_counts;
    INSERT INTO booking_day_counts (company_id, date, is_private, bookings)
    SELECT company_id, date, is_private, COUNT(*) FROM transactions GROUP BY company_id, date, is_private;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_day_counts_insert
AFTER INSERT ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO booking_day_counts (company_id, date, is_private, bookings)
    VALUES (NEW.company_id, NEW.date, NEW.is_private, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_day_counts_update
AFTER UPDATE OF company_id, date, is_private ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.date IS NOT OLD.date OR NEW.is_private IS NOT OLD.is_private
BEGIN
    INSERT INTO booking_day_counts (company_id, date, is_private, bookings)
    VALUES (NEW.company_id, NEW.date, NEW.is_private, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
    INSERT INTO booking_day_counts (company_id, date, is_private, bookings)
    VALUES (OLD.company_id, OLD.date, OLD.is_private, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_day_counts
    WHERE company_id = OLD.company_id AND date = OLD.date AND is_private = OLD.is_private AND bookings <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_day_counts_delete
AFTER DELETE ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO booking_day_counts (company_id, date, is_private, bookings)
    VALUES (OLD.company_id, OLD.date, OLD.is_private, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_day_counts
    WHERE company_id = OLD.company_id AND date = OLD.date AND is_private = OLD.is_private AND bookings <= 0;
END;

INSERT INTO booking_day_counts_complete (id, counted_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM booking_day_counts_complete WHERE id = 1);
