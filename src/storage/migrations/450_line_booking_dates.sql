-- Each line carries its booking's date (booking_date), so that the posting checks read a
-- relation's history of the past year as one range of one index: finding each history booking's
-- date by its key cost a search per booking, most of a check's time on books with a long history.
-- The booking writers set it, and the triggers keep it equal to the booking's date when a booking's
-- date changes or a line moves. A line that another writer (a script, a restored older backup)
-- leaves without it gets it at the next start (below), or when a posting check reads the history
-- of its relation (posting_checks/history_window.h); an insert trigger would have cost every line
-- written, a million in an audit-file import, a trigger program of its own.
ALTER TABLE transaction_lines ADD COLUMN booking_date TEXT;

-- The lines of books written before this script get it in one pass over the table, before the
-- index of lines that lack it exists (filling it first and emptying it again row by row took
-- twice as long); at every later start the index exists and the pass is not begun.
UPDATE transaction_lines
SET booking_date = (SELECT t.date FROM transactions t WHERE t.company_id = transaction_lines.company_id AND t.id = transaction_lines.transaction_id)
WHERE booking_date IS NULL
  AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_tl_booking_date_missing');

-- The lines that lack it later (written by another writer since): this update finds them at the
-- next start, and a check completes those of the relation it reads.
CREATE INDEX IF NOT EXISTS idx_tl_booking_date_missing
    ON transaction_lines (company_id, relation_id) WHERE booking_date IS NULL;
UPDATE transaction_lines INDEXED BY idx_tl_booking_date_missing
SET booking_date = (SELECT t.date FROM transactions t WHERE t.company_id = transaction_lines.company_id AND t.id = transaction_lines.transaction_id)
WHERE booking_date IS NULL;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_booking_date_kept
AFTER UPDATE OF company_id, transaction_id, booking_date ON transaction_lines
FOR EACH ROW
WHEN NEW.booking_date IS NOT COALESCE((SELECT t.date FROM transactions t WHERE t.company_id = NEW.company_id AND t.id = NEW.transaction_id), NEW.booking_date)
BEGIN
    UPDATE transaction_lines
    SET booking_date = (SELECT t.date FROM transactions t WHERE t.company_id = NEW.company_id AND t.id = NEW.transaction_id)
    WHERE company_id = NEW.company_id AND transaction_id = NEW.transaction_id AND line_nr = NEW.line_nr;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_date_to_lines
AFTER UPDATE OF date ON transactions
FOR EACH ROW
WHEN NEW.date IS NOT OLD.date
BEGIN
    UPDATE transaction_lines SET booking_date = NEW.date WHERE company_id = NEW.company_id AND transaction_id = NEW.id;
END;

-- idx_tl_relation_dates: a relation's lines by account, side and booking date, with the booking
-- and the amount beside them, so that both checks read no line row and no booking. It serves
-- every query idx_tl_relation_history served (each names a relation), which goes
-- (RETIRED_INDEXES). Lines without a relation, most lines of most books, are not in it: a line
-- write without one keeps an index fewer.
CREATE INDEX IF NOT EXISTS idx_tl_relation_dates
    ON transaction_lines (company_id, relation_id, account_id, debit_credit, booking_date, transaction_id, amount)
    WHERE relation_id IS NOT NULL;
DROP INDEX IF EXISTS idx_tl_relation_history;
