-- The bookings of each company per block of 1,024 numbers (the number shifted right by ten bits,
-- which rounds down for negative numbers too), so that a deep page of the booking list in number
-- order starts in the block it begins in, past the bookings of the blocks before it, instead of
-- passing over every one of them. Kept by the triggers below on every write of a booking,
-- whichever road writes it (a bulk writer's deferral of the totals does not hold them back). A
-- count that reaches zero is deleted.
CREATE TABLE IF NOT EXISTS booking_block_counts (
    company_id TEXT NOT NULL,
    block INTEGER NOT NULL,
    bookings INTEGER NOT NULL,
    PRIMARY KEY (company_id, block)
) WITHOUT ROWID;

-- The counts of the bookings written before this script: one pass, run by the insert of the row
-- that says the counts are complete, so that both commit together or not at all; until the row
-- exists, the list passes over the bookings themselves.
CREATE TABLE IF NOT EXISTS booking_block_counts_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    counted_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_booking_block_counts_count
AFTER INSERT ON booking_block_counts_complete
FOR EACH ROW
BEGIN
    DELETE FROM booking_block_counts;
    INSERT INTO booking_block_counts (company_id, block, bookings)
    SELECT company_id, id >> 10, COUNT(*) FROM transactions GROUP BY company_id, id >> 10;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_block_counts_insert
AFTER INSERT ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO booking_block_counts (company_id, block, bookings) VALUES (NEW.company_id, NEW.id >> 10, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_block_counts_update
AFTER UPDATE OF company_id, id ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id
BEGIN
    INSERT INTO booking_block_counts (company_id, block, bookings) VALUES (NEW.company_id, NEW.id >> 10, 1)
    ON CONFLICT DO UPDATE SET bookings = bookings + 1;
    INSERT INTO booking_block_counts (company_id, block, bookings) VALUES (OLD.company_id, OLD.id >> 10, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_block_counts
    WHERE company_id = OLD.company_id AND block = OLD.id >> 10 AND bookings <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_block_counts_delete
AFTER DELETE ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO booking_block_counts (company_id, block, bookings) VALUES (OLD.company_id, OLD.id >> 10, -1)
    ON CONFLICT DO UPDATE SET bookings = bookings - 1;
    DELETE FROM booking_block_counts
    WHERE company_id = OLD.company_id AND block = OLD.id >> 10 AND bookings <= 0;
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO booking_block_counts_complete (id, counted_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM booking_block_counts_complete WHERE id = 1);
