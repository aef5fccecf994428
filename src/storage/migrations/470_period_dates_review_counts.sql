-- The statements of a year read the period totals (455) for every period whose bookings all lie
-- within the asked days, and the lines only of the others. Whether they do is the first and last
-- date of a period's posted bookings, two seeks into this index; the same index hands a period's
-- bookings within some days to the pass over their lines, without reading the rest of the year.
CREATE INDEX IF NOT EXISTS idx_transactions_period_dates
    ON transactions (company_id, fiscal_year, period_number, is_posted, date, id);

-- The bookings of each company by review status, for the office dashboard, which would otherwise
-- count every booking of every company on each request. Kept by the triggers below on every
-- write of a booking, and by a bulk writer itself while its company's booking triggers stand
-- aside (period_account_totals_deferred, storage/period_totals.h). A count that reaches zero is
-- deleted, so that a company without bookings holds no row here.
CREATE TABLE IF NOT EXISTS booking_review_counts (
    company_id TEXT NOT NULL,
    review_status TEXT NOT NULL,
    bookings INTEGER NOT NULL,
    PRIMARY KEY (company_id, review_status)
) WITHOUT ROWID;

-- The counts of books written before this script: one pass, run by the insert of the row that
-- says the counts are complete, so that both commit together or not at all; until the row
-- exists, readers count the bookings themselves.
CREATE TABLE IF NOT EXISTS booking_review_counts_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    counted_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_booking_review_counts_count
AFTER INSERT ON booking_review_counts_complete
FOR EACH ROW
BEGIN
    DELETE FROM booking_review_counts;
    INSERT INTO booking_review_counts (company_id, review_status, bookings)
    SELECT company_id, review_status, COUNT(*) FROM transactions GROUP BY company_id, review_status;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_review_counts_insert
AFTER INSERT ON transactions
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT INTO booking_review_counts (company_id, review_status, bookings) VALUES (NEW.company_id, NEW.review_status, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_review_counts_update
AFTER UPDATE OF company_id, review_status ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.review_status IS NOT OLD.review_status
BEGIN
    INSERT INTO booking_review_counts (company_id, review_status, bookings) VALUES (NEW.company_id, NEW.review_status, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
    INSERT INTO booking_review_counts (company_id, review_status, bookings) VALUES (OLD.company_id, OLD.review_status, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_review_counts
    WHERE company_id = OLD.company_id AND review_status = OLD.review_status AND bookings <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_review_counts_delete
AFTER DELETE ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO booking_review_counts (company_id, review_status, bookings) VALUES (OLD.company_id, OLD.review_status, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_review_counts
    WHERE company_id = OLD.company_id AND review_status = OLD.review_status AND bookings <= 0;
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO booking_review_counts_complete (id, counted_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM booking_review_counts_complete WHERE id = 1);
