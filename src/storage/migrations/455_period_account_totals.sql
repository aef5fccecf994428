-- period_account_totals: the books' amounts added up per booking period, journal, posted mark,
-- account and side, so that the monthly and liquidity trends read a few hundred totals instead of
-- every line of a year (over a million lines, every plan of the lines took more than half a
-- second). The triggers below keep the totals equal to what the lines and their bookings say, on
-- every write by any writer: a line written, changed or deleted, and a booking whose period,
-- journal, posted mark or key changes or that is deleted.
--
-- Amounts are texts, so they are added in whole cents and only where that is exact: a line's
-- amount (its base amount where it has one) that is plain decimal text ("-12.50", "7") of at most
-- two places and 15 characters. Beside the cents each total counts its lines by places, so that a
-- reader gives the sum the places that adding the lines' texts would give it; lines of any other
-- form count in lines_unsummed, and a reader that meets one reads the lines themselves. A total
-- that leaves the range of whole numbers turns into a real number in SQLite, which a reader takes
-- the same way. A total left without lines is deleted. Readers use the totals only once they are
-- complete (period_account_totals_complete, below).
CREATE TABLE IF NOT EXISTS period_account_totals (
    company_id TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    period_number INTEGER NOT NULL,
    journal_id TEXT NOT NULL,
    is_posted INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    debit_credit TEXT NOT NULL,
    cents INTEGER NOT NULL,
    lines_0dp INTEGER NOT NULL,
    lines_1dp INTEGER NOT NULL,
    lines_2dp INTEGER NOT NULL,
    lines_unsummed INTEGER NOT NULL,
    PRIMARY KEY (company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit)
) WITHOUT ROWID;

-- A company whose new lines a bulk writer adds to the totals itself, in one statement per total
-- instead of one trigger program per line (storage/period_totals.h). Its row lives only inside
-- the writer's own write transaction, so no other connection ever sees it.
CREATE TABLE IF NOT EXISTS period_account_totals_deferred (
    company_id TEXT PRIMARY KEY
) WITHOUT ROWID;

-- Each line with its booking's period, journal and posted mark, and the places of its amount
-- (-1: not summed). A line whose booking is missing is not in it, as it is in no report.
CREATE VIEW IF NOT EXISTS period_account_line_places AS
SELECT *,
       CASE WHEN typeof(amount) <> 'text' OR length(amount) NOT BETWEEN 1 AND 15
                 OR amount GLOB '*[^0-9.-]*' OR substr(amount, 2) GLOB '*-*'
                 OR NOT (amount GLOB '[0-9]*' OR amount GLOB '-[0-9]*') OR amount GLOB '*.*.*' THEN -1
            WHEN instr(amount, '.') = 0 THEN 0
            WHEN length(amount) - instr(amount, '.') IN (1, 2) THEN length(amount) - instr(amount, '.')
            ELSE -1 END AS places
FROM (
    SELECT l.company_id, l.transaction_id, l.line_nr, t.fiscal_year, t.period_number, t.journal_id, t.is_posted,
           l.account_id, l.debit_credit, COALESCE(l.base_amount, l.amount) AS amount
    FROM transaction_lines l
    CROSS JOIN transactions t ON t.company_id = l.company_id AND t.id = l.transaction_id
);

-- What each line adds to its total.
CREATE VIEW IF NOT EXISTS period_account_terms AS
SELECT company_id, transaction_id, line_nr, fiscal_year, period_number, journal_id, is_posted, account_id,
       debit_credit,
       CASE places WHEN 0 THEN CAST(amount AS INTEGER) * 100
                   WHEN 1 THEN CAST(replace(amount, '.', '') AS INTEGER) * 10
                   WHEN 2 THEN CAST(replace(amount, '.', '') AS INTEGER)
                   ELSE 0 END AS cents,
       places = 0 AS lines_0dp, places = 1 AS lines_1dp, places = 2 AS lines_2dp, places < 0 AS lines_unsummed
FROM period_account_line_places;

-- The totals of books written before this script: one pass, run by the insert of the row that
-- says the totals are complete, so that the row and the pass commit together or not at all. A
-- pass that fails (a full disk) leaves no row; readers then read the lines, and the next start
-- tries again. The pass empties the table first, so the totals that the triggers below kept
-- meanwhile are not counted twice, and reads each line's places once (LIMIT keeps the subquery
-- whole; the views alone would work them out once per column).
CREATE TABLE IF NOT EXISTS period_account_totals_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    added_up_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_period_account_totals_add_up
AFTER INSERT ON period_account_totals_complete
FOR EACH ROW
BEGIN
    DELETE FROM period_account_totals;
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit,
           CASE places WHEN 0 THEN CAST(amount AS INTEGER) * 100
                       WHEN 1 THEN CAST(replace(amount, '.', '') AS INTEGER) * 10
                       WHEN 2 THEN CAST(replace(amount, '.', '') AS INTEGER)
                       ELSE 0 END,
           places = 0, places = 1, places = 2, places < 0
    FROM (SELECT * FROM period_account_line_places LIMIT -1)
    WHERE true
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
END;

-- A line counts once its booking exists: at the line's own insert, or at the booking's when its
-- lines came first (a writer that defers the foreign keys).
CREATE TRIGGER IF NOT EXISTS trg_transactions_totals_insert
AFTER INSERT ON transactions
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents,
           lines_0dp, lines_1dp, lines_2dp, lines_unsummed
    FROM period_account_terms
    WHERE company_id = NEW.company_id AND transaction_id = NEW.id
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
END;

-- A booking that moves to another period, journal, posted mark or key: its lines leave the old
-- totals before the change and join the new ones after it.
CREATE TRIGGER IF NOT EXISTS trg_transactions_totals_leave
BEFORE UPDATE OF company_id, id, fiscal_year, period_number, journal_id, is_posted ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR
    NEW.fiscal_year IS NOT OLD.fiscal_year OR NEW.period_number IS NOT OLD.period_number OR
    NEW.journal_id IS NOT OLD.journal_id OR NEW.is_posted IS NOT OLD.is_posted
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, -cents,
           -lines_0dp, -lines_1dp, -lines_2dp, -lines_unsummed
    FROM period_account_terms
    WHERE company_id = OLD.company_id AND transaction_id = OLD.id
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
    DELETE FROM period_account_totals
    WHERE company_id = OLD.company_id AND fiscal_year = OLD.fiscal_year AND period_number = OLD.period_number
      AND journal_id = OLD.journal_id AND is_posted = OLD.is_posted
      AND lines_0dp <= 0 AND lines_1dp <= 0 AND lines_2dp <= 0 AND lines_unsummed <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_totals_join
AFTER UPDATE OF company_id, id, fiscal_year, period_number, journal_id, is_posted ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR
    NEW.fiscal_year IS NOT OLD.fiscal_year OR NEW.period_number IS NOT OLD.period_number OR
    NEW.journal_id IS NOT OLD.journal_id OR NEW.is_posted IS NOT OLD.is_posted
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents,
           lines_0dp, lines_1dp, lines_2dp, lines_unsummed
    FROM period_account_terms
    WHERE company_id = NEW.company_id AND transaction_id = NEW.id
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
END;

-- A deleted booking's lines leave its totals while the booking is still there; the lines deleted
-- with it afterwards (the cascade) find no booking and subtract nothing again.
CREATE TRIGGER IF NOT EXISTS trg_transactions_totals_delete
BEFORE DELETE ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, -cents,
           -lines_0dp, -lines_1dp, -lines_2dp, -lines_unsummed
    FROM period_account_terms
    WHERE company_id = OLD.company_id AND transaction_id = OLD.id
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
    DELETE FROM period_account_totals
    WHERE company_id = OLD.company_id AND fiscal_year = OLD.fiscal_year AND period_number = OLD.period_number
      AND journal_id = OLD.journal_id AND is_posted = OLD.is_posted
      AND lines_0dp <= 0 AND lines_1dp <= 0 AND lines_2dp <= 0 AND lines_unsummed <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_totals_leave
BEFORE UPDATE OF company_id, transaction_id, line_nr, account_id, debit_credit, amount, base_amount ON transaction_lines
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.transaction_id IS NOT OLD.transaction_id OR
    NEW.line_nr IS NOT OLD.line_nr OR NEW.account_id IS NOT OLD.account_id OR
    NEW.debit_credit IS NOT OLD.debit_credit OR NEW.amount IS NOT OLD.amount OR
    NEW.base_amount IS NOT OLD.base_amount
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, -cents,
           -lines_0dp, -lines_1dp, -lines_2dp, -lines_unsummed
    FROM period_account_terms
    WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
    DELETE FROM period_account_totals
    WHERE company_id = OLD.company_id AND (fiscal_year, period_number, journal_id, is_posted) =
          (SELECT fiscal_year, period_number, journal_id, is_posted FROM transactions
           WHERE company_id = OLD.company_id AND id = OLD.transaction_id)
      AND account_id = OLD.account_id AND debit_credit = OLD.debit_credit
      AND lines_0dp <= 0 AND lines_1dp <= 0 AND lines_2dp <= 0 AND lines_unsummed <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_totals_join
AFTER UPDATE OF company_id, transaction_id, line_nr, account_id, debit_credit, amount, base_amount ON transaction_lines
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.transaction_id IS NOT OLD.transaction_id OR
    NEW.line_nr IS NOT OLD.line_nr OR NEW.account_id IS NOT OLD.account_id OR
    NEW.debit_credit IS NOT OLD.debit_credit OR NEW.amount IS NOT OLD.amount OR
    NEW.base_amount IS NOT OLD.base_amount
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents,
           lines_0dp, lines_1dp, lines_2dp, lines_unsummed
    FROM period_account_terms
    WHERE company_id = NEW.company_id AND transaction_id = NEW.transaction_id AND line_nr = NEW.line_nr
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_totals_delete
BEFORE DELETE ON transaction_lines
FOR EACH ROW
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, -cents,
           -lines_0dp, -lines_1dp, -lines_2dp, -lines_unsummed
    FROM period_account_terms
    WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
    DELETE FROM period_account_totals
    WHERE company_id = OLD.company_id AND (fiscal_year, period_number, journal_id, is_posted) =
          (SELECT fiscal_year, period_number, journal_id, is_posted FROM transactions
           WHERE company_id = OLD.company_id AND id = OLD.transaction_id)
      AND account_id = OLD.account_id AND debit_credit = OLD.debit_credit
      AND lines_0dp <= 0 AND lines_1dp <= 0 AND lines_2dp <= 0 AND lines_unsummed <= 0;
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_totals_insert
AFTER INSERT ON transaction_lines
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT INTO period_account_totals
    SELECT company_id, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents,
           lines_0dp, lines_1dp, lines_2dp, lines_unsummed
    FROM period_account_terms
    WHERE company_id = NEW.company_id AND transaction_id = NEW.transaction_id AND line_nr = NEW.line_nr
    ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp,
        lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp,
        lines_unsummed = lines_unsummed + excluded.lines_unsummed;
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO period_account_totals_complete (id, added_up_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM period_account_totals_complete WHERE id = 1);
