-- What each relation owes or is owed on every account, kept beside the books so that the debtors,
-- creditors and aging reports read a few rows per relation instead of every line of the years
-- they cover (over a million lines those reports took 0.4 s, growing with each line). Only lines
-- that name a relation are kept here; the triggers below keep both tables equal to what the lines
-- and their bookings say, on every write by any writer, as those of period_account_totals do.
--
-- relation_year_totals: per company, posted mark, account, relation, foreign currency ('' for a
-- line without a base amount) and fiscal year, the debit and credit in cents (of the base amount
-- where a line has one), the own amounts of lines with a base amount (debit positive), and beside
-- each sum how many lines had one and two places, so that a reader gives the sum the places that
-- adding the lines' texts would. Amounts are read by the rule of period_account_totals (script
-- 455); a line whose amount, side or booking date is of any other form counts in lines_odd, and a
-- reader that meets one reads the lines themselves.
--
-- relation_day_totals: per company, posted mark, account, relation, fiscal year and booking date,
-- the running sum up to and including that date (debit positive, in cents) and the running counts
-- of lines with one and two places, so that the sum of any span of dates is the difference of two
-- rows found by one index search each: the aging buckets of a relation cost four searches, however
-- many lines it has. A line added at a date moves the rows of that date and after it; books grow
-- at their end, so a new booking moves a row or two.
CREATE TABLE IF NOT EXISTS relation_year_totals (
    company_id TEXT NOT NULL,
    is_posted INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    relation_id TEXT NOT NULL,
    currency TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    dr_cents INTEGER NOT NULL,
    dr_1dp INTEGER NOT NULL,
    dr_2dp INTEGER NOT NULL,
    cr_cents INTEGER NOT NULL,
    cr_1dp INTEGER NOT NULL,
    cr_2dp INTEGER NOT NULL,
    own_cents INTEGER NOT NULL,
    own_1dp INTEGER NOT NULL,
    own_2dp INTEGER NOT NULL,
    lines INTEGER NOT NULL,
    lines_odd INTEGER NOT NULL,
    PRIMARY KEY (company_id, is_posted, account_id, relation_id, currency, fiscal_year)
) WITHOUT ROWID;

-- A rowid table: a reader finds the row before a date through the key index and reads it by its
-- rowid, in one statement for every relation.
CREATE TABLE IF NOT EXISTS relation_day_totals (
    company_id TEXT NOT NULL,
    is_posted INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    relation_id TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    date TEXT NOT NULL,
    cum_cents INTEGER NOT NULL,
    cum_1dp INTEGER NOT NULL,
    cum_2dp INTEGER NOT NULL,
    day_lines INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_relation_day_totals_key
    ON relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date);

-- The lines a bulk writer wrote while its company's line triggers stood aside
-- (period_account_totals_deferred), folded in when the writer resumes them. Lives only inside the
-- writer's transaction.
CREATE TABLE IF NOT EXISTS relation_totals_pending (
    company_id TEXT NOT NULL,
    transaction_id INTEGER NOT NULL,
    line_nr INTEGER NOT NULL,
    PRIMARY KEY (company_id, transaction_id, line_nr)
) WITHOUT ROWID;

-- The noted lines added up per running-sum row while a writer folds them in; empty between folds.
CREATE TABLE IF NOT EXISTS relation_totals_fold (
    company_id TEXT NOT NULL,
    is_posted INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    relation_id TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    date TEXT NOT NULL,
    c INTEGER NOT NULL,
    p1 INTEGER NOT NULL,
    p2 INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (company_id, is_posted, account_id, relation_id, fiscal_year, date)
) WITHOUT ROWID;

-- What each line naming a relation adds, with its booking's posted mark, year and date. A line
-- whose booking is missing is not in it, as it is in no report. The relation, account, posted mark
-- and year are no index terms (+): a trigger reads the view for one booking or line while matching
-- these columns to a total's row, and the planner would otherwise read every line of the company
-- that names a relation (relation_id IS NOT NULL as a range), a relation's lines on the account, or
-- the bookings of the year, instead of the few found by the booking's key.
CREATE VIEW IF NOT EXISTS relation_line_terms AS
SELECT company_id, transaction_id, line_nr, is_posted, account_id, relation_id, currency, fiscal_year, date,
       CASE side WHEN 'Debit' THEN cents ELSE 0 END AS dr_cents,
       side = 'Debit' AND places = 1 AS dr_1dp, side = 'Debit' AND places = 2 AS dr_2dp,
       CASE side WHEN 'Credit' THEN cents ELSE 0 END AS cr_cents,
       side = 'Credit' AND places = 1 AS cr_1dp, side = 'Credit' AND places = 2 AS cr_2dp,
       CASE WHEN own IS NULL THEN 0 WHEN side = 'Debit' THEN own_cents ELSE -own_cents END AS own_cents,
       own IS NOT NULL AND own_places = 1 AS own_1dp, own IS NOT NULL AND own_places = 2 AS own_2dp,
       CASE side WHEN 'Debit' THEN cents ELSE -cents END AS signed_cents,
       places = 1 AS any_1dp, places = 2 AS any_2dp,
       places < 0 OR side NOT IN ('Debit', 'Credit') OR date(date) IS NOT date
           OR (own IS NOT NULL AND own_places < 0) AS odd
FROM (
    SELECT *, CASE places WHEN 0 THEN CAST(amount AS INTEGER) * 100
                       WHEN 1 THEN CAST(replace(amount, '.', '') AS INTEGER) * 10
                       WHEN 2 THEN CAST(replace(amount, '.', '') AS INTEGER)
                       ELSE 0 END AS cents,
           CASE own_places WHEN 0 THEN CAST(own AS INTEGER) * 100
                       WHEN 1 THEN CAST(replace(own, '.', '') AS INTEGER) * 10
                       WHEN 2 THEN CAST(replace(own, '.', '') AS INTEGER)
                       ELSE 0 END AS own_cents
    FROM (
        SELECT *, CASE WHEN typeof(amount) <> 'text' OR length(amount) NOT BETWEEN 1 AND 15
                 OR amount GLOB '*[^0-9.-]*' OR substr(amount, 2) GLOB '*-*'
                 OR NOT (amount GLOB '[0-9]*' OR amount GLOB '-[0-9]*') OR amount GLOB '*.*.*' THEN -1
            WHEN instr(amount, '.') = 0 THEN 0
            WHEN length(amount) - instr(amount, '.') IN (1, 2) THEN length(amount) - instr(amount, '.')
            ELSE -1 END AS places,
               CASE WHEN typeof(own) <> 'text' OR length(own) NOT BETWEEN 1 AND 15
                 OR own GLOB '*[^0-9.-]*' OR substr(own, 2) GLOB '*-*'
                 OR NOT (own GLOB '[0-9]*' OR own GLOB '-[0-9]*') OR own GLOB '*.*.*' THEN -1
            WHEN instr(own, '.') = 0 THEN 0
            WHEN length(own) - instr(own, '.') IN (1, 2) THEN length(own) - instr(own, '.')
            ELSE -1 END AS own_places
        FROM (
            SELECT l.company_id AS company_id, l.transaction_id AS transaction_id, l.line_nr AS line_nr,
                   +t.is_posted AS is_posted, +l.account_id AS account_id, +l.relation_id AS relation_id,
                   CASE WHEN l.base_amount IS NULL THEN '' ELSE COALESCE(t.currency, '') END AS currency,
                   +t.fiscal_year AS fiscal_year, COALESCE(t.date, '') AS date, COALESCE(l.debit_credit, '') AS side,
                   COALESCE(l.base_amount, l.amount) AS amount,
                   CASE WHEN l.base_amount IS NOT NULL THEN l.amount END AS own
            FROM transaction_lines l
            CROSS JOIN transactions t ON t.company_id = l.company_id AND t.id = l.transaction_id
            WHERE +l.relation_id IS NOT NULL)));

-- The totals of books written before this script: one pass, run by the insert of the row that
-- says they are complete, so that the row and the pass commit together or not at all; until then
-- readers read the lines.
CREATE TABLE IF NOT EXISTS relation_totals_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    added_up_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_relation_totals_add_up
AFTER INSERT ON relation_totals_complete
FOR EACH ROW
BEGIN
    DELETE FROM relation_year_totals;
    DELETE FROM relation_day_totals;
    DELETE FROM relation_totals_pending;
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp), SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE true GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year;
    INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines)
    SELECT company_id, is_posted, account_id, relation_id, fiscal_year, date, SUM(SUM(signed_cents)) OVER running, SUM(SUM(any_1dp)) OVER running,
           SUM(SUM(any_2dp)) OVER running, COUNT(*)
    FROM relation_line_terms WHERE true GROUP BY company_id, is_posted, account_id, relation_id, fiscal_year, date
    WINDOW running AS (PARTITION BY company_id, is_posted, account_id, relation_id, fiscal_year ORDER BY date);
END;

-- Each write adds or takes away the terms of the lines it touches: a line's own, or all lines of
-- a booking whose year, date, posted mark, currency or key changes. Lines that name no relation
-- start no trigger program.
CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_relation_totals_insert
AFTER INSERT ON transaction_lines
FOR EACH ROW
WHEN NEW.relation_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp), SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE company_id = NEW.company_id AND transaction_id = NEW.transaction_id AND line_nr = NEW.line_nr
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines)
    SELECT k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date,
           COALESCE(MAX(p.cum_cents), 0), COALESCE(MAX(p.cum_1dp), 0), COALESCE(MAX(p.cum_2dp), 0), 0
    FROM relation_line_terms k
    LEFT JOIN relation_day_totals p ON p.rowid = (
        SELECT x.rowid FROM relation_day_totals x
        WHERE x.company_id = k.company_id AND x.is_posted = k.is_posted AND x.account_id = k.account_id
          AND x.relation_id = k.relation_id AND x.fiscal_year = k.fiscal_year AND x.date < k.date
        ORDER BY x.date DESC LIMIT 1)
    WHERE k.company_id = NEW.company_id AND k.transaction_id = NEW.transaction_id AND k.line_nr = NEW.line_nr
    GROUP BY k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date
    ON CONFLICT DO NOTHING;
    UPDATE relation_day_totals SET
        cum_cents = cum_cents + (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp + (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp + (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines + (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr);
END;

-- A bulk writer's line waits for the writer to fold it in (storage/relation_totals.h).
CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_relation_totals_pending
AFTER INSERT ON transaction_lines
FOR EACH ROW
WHEN NEW.relation_id IS NOT NULL AND EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT OR IGNORE INTO relation_totals_pending (company_id, transaction_id, line_nr)
    VALUES (NEW.company_id, NEW.transaction_id, NEW.line_nr);
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_relation_totals_leave
BEFORE UPDATE OF company_id, transaction_id, line_nr, account_id, relation_id, debit_credit, amount, base_amount ON transaction_lines
FOR EACH ROW
WHEN (OLD.relation_id IS NOT NULL OR NEW.relation_id IS NOT NULL) AND (NEW.company_id IS NOT OLD.company_id OR NEW.transaction_id IS NOT OLD.transaction_id OR NEW.line_nr IS NOT OLD.line_nr OR NEW.account_id IS NOT OLD.account_id OR NEW.relation_id IS NOT OLD.relation_id OR NEW.debit_credit IS NOT OLD.debit_credit OR NEW.amount IS NOT OLD.amount OR NEW.base_amount IS NOT OLD.base_amount)
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, -SUM(dr_cents), -SUM(dr_1dp), -SUM(dr_2dp), -SUM(cr_cents), -SUM(cr_1dp), -SUM(cr_2dp), -SUM(own_cents), -SUM(own_1dp), -SUM(own_2dp), -COUNT(*), -SUM(odd)
    FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    DELETE FROM relation_year_totals WHERE lines <= 0 AND (company_id, is_posted, account_id, relation_id, currency, fiscal_year) IN
        (SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr);
    UPDATE relation_day_totals SET
        cum_cents = cum_cents - (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp - (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp - (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines - (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr);
    DELETE FROM relation_day_totals WHERE day_lines <= 0 AND (company_id, is_posted, account_id, relation_id, fiscal_year, date) IN
        (SELECT company_id, is_posted, account_id, relation_id, fiscal_year, date FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr);
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_relation_totals_join
AFTER UPDATE OF company_id, transaction_id, line_nr, account_id, relation_id, debit_credit, amount, base_amount ON transaction_lines
FOR EACH ROW
WHEN (OLD.relation_id IS NOT NULL OR NEW.relation_id IS NOT NULL) AND (NEW.company_id IS NOT OLD.company_id OR NEW.transaction_id IS NOT OLD.transaction_id OR NEW.line_nr IS NOT OLD.line_nr OR NEW.account_id IS NOT OLD.account_id OR NEW.relation_id IS NOT OLD.relation_id OR NEW.debit_credit IS NOT OLD.debit_credit OR NEW.amount IS NOT OLD.amount OR NEW.base_amount IS NOT OLD.base_amount)
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp), SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE company_id = NEW.company_id AND transaction_id = NEW.transaction_id AND line_nr = NEW.line_nr
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines)
    SELECT k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date,
           COALESCE(MAX(p.cum_cents), 0), COALESCE(MAX(p.cum_1dp), 0), COALESCE(MAX(p.cum_2dp), 0), 0
    FROM relation_line_terms k
    LEFT JOIN relation_day_totals p ON p.rowid = (
        SELECT x.rowid FROM relation_day_totals x
        WHERE x.company_id = k.company_id AND x.is_posted = k.is_posted AND x.account_id = k.account_id
          AND x.relation_id = k.relation_id AND x.fiscal_year = k.fiscal_year AND x.date < k.date
        ORDER BY x.date DESC LIMIT 1)
    WHERE k.company_id = NEW.company_id AND k.transaction_id = NEW.transaction_id AND k.line_nr = NEW.line_nr
    GROUP BY k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date
    ON CONFLICT DO NOTHING;
    UPDATE relation_day_totals SET
        cum_cents = cum_cents + (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp + (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp + (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines + (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.transaction_id AND t.line_nr = NEW.line_nr);
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_relation_totals_delete
BEFORE DELETE ON transaction_lines
FOR EACH ROW
WHEN OLD.relation_id IS NOT NULL
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, -SUM(dr_cents), -SUM(dr_1dp), -SUM(dr_2dp), -SUM(cr_cents), -SUM(cr_1dp), -SUM(cr_2dp), -SUM(own_cents), -SUM(own_1dp), -SUM(own_2dp), -COUNT(*), -SUM(odd)
    FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    DELETE FROM relation_year_totals WHERE lines <= 0 AND (company_id, is_posted, account_id, relation_id, currency, fiscal_year) IN
        (SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr);
    UPDATE relation_day_totals SET
        cum_cents = cum_cents - (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp - (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp - (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines - (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.transaction_id AND t.line_nr = OLD.line_nr);
    DELETE FROM relation_day_totals WHERE day_lines <= 0 AND (company_id, is_posted, account_id, relation_id, fiscal_year, date) IN
        (SELECT company_id, is_posted, account_id, relation_id, fiscal_year, date FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.transaction_id AND line_nr = OLD.line_nr);
END;

-- A booking whose lines came first (a writer that defers the foreign keys).
CREATE TRIGGER IF NOT EXISTS trg_transactions_relation_totals_insert
AFTER INSERT ON transactions
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp), SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE company_id = NEW.company_id AND transaction_id = NEW.id
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines)
    SELECT k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date,
           COALESCE(MAX(p.cum_cents), 0), COALESCE(MAX(p.cum_1dp), 0), COALESCE(MAX(p.cum_2dp), 0), 0
    FROM relation_line_terms k
    LEFT JOIN relation_day_totals p ON p.rowid = (
        SELECT x.rowid FROM relation_day_totals x
        WHERE x.company_id = k.company_id AND x.is_posted = k.is_posted AND x.account_id = k.account_id
          AND x.relation_id = k.relation_id AND x.fiscal_year = k.fiscal_year AND x.date < k.date
        ORDER BY x.date DESC LIMIT 1)
    WHERE k.company_id = NEW.company_id AND k.transaction_id = NEW.id
    GROUP BY k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date
    ON CONFLICT DO NOTHING;
    UPDATE relation_day_totals SET
        cum_cents = cum_cents + (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp + (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp + (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines + (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_relation_totals_leave
BEFORE UPDATE OF company_id, id, fiscal_year, date, is_posted, currency ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR NEW.fiscal_year IS NOT OLD.fiscal_year OR NEW.date IS NOT OLD.date OR NEW.is_posted IS NOT OLD.is_posted OR NEW.currency IS NOT OLD.currency
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, -SUM(dr_cents), -SUM(dr_1dp), -SUM(dr_2dp), -SUM(cr_cents), -SUM(cr_1dp), -SUM(cr_2dp), -SUM(own_cents), -SUM(own_1dp), -SUM(own_2dp), -COUNT(*), -SUM(odd)
    FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    DELETE FROM relation_year_totals WHERE lines <= 0 AND (company_id, is_posted, account_id, relation_id, currency, fiscal_year) IN
        (SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id);
    UPDATE relation_day_totals SET
        cum_cents = cum_cents - (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp - (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp - (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines - (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id);
    DELETE FROM relation_day_totals WHERE day_lines <= 0 AND (company_id, is_posted, account_id, relation_id, fiscal_year, date) IN
        (SELECT company_id, is_posted, account_id, relation_id, fiscal_year, date FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_relation_totals_join
AFTER UPDATE OF company_id, id, fiscal_year, date, is_posted, currency ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR NEW.fiscal_year IS NOT OLD.fiscal_year OR NEW.date IS NOT OLD.date OR NEW.is_posted IS NOT OLD.is_posted OR NEW.currency IS NOT OLD.currency
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, SUM(dr_cents), SUM(dr_1dp), SUM(dr_2dp), SUM(cr_cents), SUM(cr_1dp), SUM(cr_2dp), SUM(own_cents), SUM(own_1dp), SUM(own_2dp), COUNT(*), SUM(odd)
    FROM relation_line_terms WHERE company_id = NEW.company_id AND transaction_id = NEW.id
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    INSERT INTO relation_day_totals (company_id, is_posted, account_id, relation_id, fiscal_year, date, cum_cents, cum_1dp, cum_2dp, day_lines)
    SELECT k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date,
           COALESCE(MAX(p.cum_cents), 0), COALESCE(MAX(p.cum_1dp), 0), COALESCE(MAX(p.cum_2dp), 0), 0
    FROM relation_line_terms k
    LEFT JOIN relation_day_totals p ON p.rowid = (
        SELECT x.rowid FROM relation_day_totals x
        WHERE x.company_id = k.company_id AND x.is_posted = k.is_posted AND x.account_id = k.account_id
          AND x.relation_id = k.relation_id AND x.fiscal_year = k.fiscal_year AND x.date < k.date
        ORDER BY x.date DESC LIMIT 1)
    WHERE k.company_id = NEW.company_id AND k.transaction_id = NEW.id
    GROUP BY k.company_id, k.is_posted, k.account_id, k.relation_id, k.fiscal_year, k.date
    ON CONFLICT DO NOTHING;
    UPDATE relation_day_totals SET
        cum_cents = cum_cents + (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp + (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp + (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines + (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = NEW.company_id AND t.transaction_id = NEW.id);
END;

-- A deleted booking's lines leave while it is still there; the cascade then finds no booking.
CREATE TRIGGER IF NOT EXISTS trg_transactions_relation_totals_delete
BEFORE DELETE ON transactions
FOR EACH ROW
BEGIN
    INSERT INTO relation_year_totals (company_id, is_posted, account_id, relation_id, currency, fiscal_year, dr_cents, dr_1dp, dr_2dp, cr_cents, cr_1dp, cr_2dp, own_cents, own_1dp, own_2dp, lines, lines_odd)
    SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year, -SUM(dr_cents), -SUM(dr_1dp), -SUM(dr_2dp), -SUM(cr_cents), -SUM(cr_1dp), -SUM(cr_2dp), -SUM(own_cents), -SUM(own_1dp), -SUM(own_2dp), -COUNT(*), -SUM(odd)
    FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id
    GROUP BY company_id, is_posted, account_id, relation_id, currency, fiscal_year
    ON CONFLICT DO UPDATE SET dr_cents = dr_cents + excluded.dr_cents, dr_1dp = dr_1dp + excluded.dr_1dp, dr_2dp = dr_2dp + excluded.dr_2dp, cr_cents = cr_cents + excluded.cr_cents, cr_1dp = cr_1dp + excluded.cr_1dp, cr_2dp = cr_2dp + excluded.cr_2dp, own_cents = own_cents + excluded.own_cents, own_1dp = own_1dp + excluded.own_1dp, own_2dp = own_2dp + excluded.own_2dp, lines = lines + excluded.lines, lines_odd = lines_odd + excluded.lines_odd;
    DELETE FROM relation_year_totals WHERE lines <= 0 AND (company_id, is_posted, account_id, relation_id, currency, fiscal_year) IN
        (SELECT company_id, is_posted, account_id, relation_id, currency, fiscal_year FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id);
    UPDATE relation_day_totals SET
        cum_cents = cum_cents - (SELECT COALESCE(SUM(t.signed_cents), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_1dp = cum_1dp - (SELECT COALESCE(SUM(t.any_1dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        cum_2dp = cum_2dp - (SELECT COALESCE(SUM(t.any_2dp), 0) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date <= relation_day_totals.date),
        day_lines = day_lines - (SELECT COUNT(*) FROM relation_line_terms t
            WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id
              AND t.company_id = relation_day_totals.company_id AND t.is_posted = relation_day_totals.is_posted AND t.account_id = relation_day_totals.account_id
              AND t.relation_id = relation_day_totals.relation_id AND t.fiscal_year = relation_day_totals.fiscal_year AND t.date = relation_day_totals.date)
    WHERE rowid IN (SELECT r.rowid FROM relation_line_terms t CROSS JOIN relation_day_totals r
        ON r.company_id = t.company_id AND r.is_posted = t.is_posted AND r.account_id = t.account_id
        AND r.relation_id = t.relation_id AND r.fiscal_year = t.fiscal_year AND r.date >= t.date
        WHERE t.company_id = OLD.company_id AND t.transaction_id = OLD.id);
    DELETE FROM relation_day_totals WHERE day_lines <= 0 AND (company_id, is_posted, account_id, relation_id, fiscal_year, date) IN
        (SELECT company_id, is_posted, account_id, relation_id, fiscal_year, date FROM relation_line_terms WHERE company_id = OLD.company_id AND transaction_id = OLD.id);
END;

-- The pass, once: at the first start with this script, and at any later start that finds no row.
INSERT INTO relation_totals_complete (id, added_up_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM relation_totals_complete WHERE id = 1);

-- open_item_totals: the bank's open items kept, one row per company, ledger account (those from 13
-- and 16, the debtor and creditor accounts the open items read), relation and invoice reference:
-- the debit and credit of its lines in cents (base amounts where a line has one), its first and
-- last line date, and debit minus credit, so that the open-items list reads the open items in
-- its own order through an index, a page at a time, instead of every line of those accounts
-- (over a million lines it took 0.75 s, growing with each line). A line counts as the open items
-- count it: with an invoice reference, outside period 0 and outside journals of type Opening; a
-- line without a relation forms its own group (relation_key '', else 'R' and the relation's id).
-- A line whose amount is not plain text of at most two places counts in lines_odd, and the list
-- then reads the lines themselves. Each write of a line, a booking or a journal counts its groups
-- again from their lines (a group's lines are found through the invoice reference index, and are
-- few), so the first and last dates stay right when a line goes. A booking's or a journal's groups
-- are named by its lines, reached by their bookings' keys, and so is the first line of each group
-- among them (+ keeps the group's columns and the order out of the index choice, which would read
-- the relation's lines of the reference, or the company's lines of every earlier booking).
CREATE TABLE IF NOT EXISTS open_item_totals (
    company_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    relation_key TEXT NOT NULL,
    invoice_ref TEXT NOT NULL,
    relation_id TEXT,
    side TEXT NOT NULL,
    debit_cents INTEGER NOT NULL,
    credit_cents INTEGER NOT NULL,
    open_cents INTEGER NOT NULL,
    first_date TEXT,
    last_date TEXT,
    lines INTEGER NOT NULL,
    lines_odd INTEGER NOT NULL,
    PRIMARY KEY (company_id, invoice_ref, account_id, relation_key)
) WITHOUT ROWID;

-- The list's order, the open ones apart (a list without a smallest amount reads the settled too).
CREATE INDEX IF NOT EXISTS idx_open_item_totals_open
    ON open_item_totals (company_id, side, last_date DESC, invoice_ref, account_id, relation_key)
    WHERE open_cents <> 0;
CREATE INDEX IF NOT EXISTS idx_open_item_totals_all
    ON open_item_totals (company_id, side, last_date DESC, invoice_ref, account_id, relation_key);
CREATE INDEX IF NOT EXISTS idx_open_item_totals_odd ON open_item_totals (company_id, side) WHERE lines_odd > 0;

-- The groups a bulk writer's lines touched while its company's line triggers stood aside.
CREATE TABLE IF NOT EXISTS open_item_totals_pending (
    company_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    relation_key TEXT NOT NULL,
    invoice_ref TEXT NOT NULL,
    PRIMARY KEY (company_id, account_id, relation_key, invoice_ref)
) WITHOUT ROWID;

-- Each line that counts toward an open item, with its group's key and what it adds. The accounts
-- are picked by substr, not by a GLOB prefix, and the account is no index term (+): the planner
-- would read every line of those accounts, or of the group's account, instead of the group's few
-- through the invoice reference.
CREATE VIEW IF NOT EXISTS open_item_line_terms AS
SELECT company_id, account_id, relation_key, invoice_ref, relation_id, side, effective_date,
       CASE WHEN debit_credit = 'Debit' THEN cents ELSE 0 END AS debit_cents,
       CASE WHEN debit_credit = 'Credit' THEN cents ELSE 0 END AS credit_cents,
       places < 0 AS odd
FROM (
    SELECT *, CASE places WHEN 0 THEN CAST(amount AS INTEGER) * 100
                       WHEN 1 THEN CAST(replace(amount, '.', '') AS INTEGER) * 10
                       WHEN 2 THEN CAST(replace(amount, '.', '') AS INTEGER)
                       ELSE 0 END AS cents
    FROM (
        SELECT *, CASE WHEN typeof(amount) <> 'text' OR length(amount) NOT BETWEEN 1 AND 15
                 OR amount GLOB '*[^0-9.-]*' OR substr(amount, 2) GLOB '*-*'
                 OR NOT (amount GLOB '[0-9]*' OR amount GLOB '-[0-9]*') OR amount GLOB '*.*.*' THEN -1
            WHEN instr(amount, '.') = 0 THEN 0
            WHEN length(amount) - instr(amount, '.') IN (1, 2) THEN length(amount) - instr(amount, '.')
            ELSE -1 END AS places
        FROM (
            SELECT l.company_id AS company_id, +l.account_id AS account_id,
                   CASE WHEN l.relation_id IS NULL THEN '' ELSE 'R' || l.relation_id END
                       AS relation_key,
                   l.invoice_ref AS invoice_ref, l.relation_id AS relation_id, substr(l.account_id, 1, 2) AS side,
                   l.effective_date AS effective_date, l.debit_credit AS debit_credit,
                   COALESCE(l.base_amount, l.amount) AS amount
            FROM transaction_lines l
            CROSS JOIN transactions t ON t.company_id = l.company_id AND t.id = l.transaction_id
            LEFT JOIN journals j ON j.company_id = t.company_id AND j.id = t.journal_id
            WHERE l.invoice_ref <> '' AND substr(l.account_id, 1, 2) IN ('13', '16')
              AND t.period_number <> 0 AND (j.journal_type IS NULL OR j.journal_type <> 'Opening'))));

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_open_items_insert
AFTER INSERT ON transaction_lines
FOR EACH ROW
WHEN (NEW.account_id GLOB '13*' OR NEW.account_id GLOB '16*') AND NEW.invoice_ref <> '' AND NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    DELETE FROM open_item_totals WHERE company_id = NEW.company_id AND account_id = NEW.account_id
      AND relation_key = CASE WHEN NEW.relation_id IS NULL THEN '' ELSE 'R' || NEW.relation_id END AND invoice_ref = NEW.invoice_ref;
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM open_item_line_terms o WHERE o.company_id = NEW.company_id AND o.invoice_ref = NEW.invoice_ref
      AND o.account_id = NEW.account_id AND o.relation_key = CASE WHEN NEW.relation_id IS NULL THEN '' ELSE 'R' || NEW.relation_id END
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

-- A bulk writer's line: its group is counted again when the writer resumes.
CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_open_items_pending
AFTER INSERT ON transaction_lines
FOR EACH ROW
WHEN (NEW.account_id GLOB '13*' OR NEW.account_id GLOB '16*') AND NEW.invoice_ref <> '' AND EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    INSERT OR IGNORE INTO open_item_totals_pending (company_id, account_id, relation_key, invoice_ref)
    VALUES (NEW.company_id, NEW.account_id, CASE WHEN NEW.relation_id IS NULL THEN '' ELSE 'R' || NEW.relation_id END,
            NEW.invoice_ref);
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_open_items_update
AFTER UPDATE OF company_id, transaction_id, account_id, relation_id, invoice_ref, debit_credit, amount, base_amount, effective_date ON transaction_lines
FOR EACH ROW
WHEN ((OLD.account_id GLOB '13*' OR OLD.account_id GLOB '16*') AND OLD.invoice_ref <> '' OR (NEW.account_id GLOB '13*' OR NEW.account_id GLOB '16*') AND NEW.invoice_ref <> '') AND (NEW.company_id IS NOT OLD.company_id OR NEW.transaction_id IS NOT OLD.transaction_id OR NEW.account_id IS NOT OLD.account_id OR NEW.relation_id IS NOT OLD.relation_id OR NEW.invoice_ref IS NOT OLD.invoice_ref OR NEW.debit_credit IS NOT OLD.debit_credit OR NEW.amount IS NOT OLD.amount OR NEW.base_amount IS NOT OLD.base_amount OR NEW.effective_date IS NOT OLD.effective_date)
BEGIN
    DELETE FROM open_item_totals WHERE company_id = OLD.company_id AND account_id = OLD.account_id
      AND relation_key = CASE WHEN OLD.relation_id IS NULL THEN '' ELSE 'R' || OLD.relation_id END AND invoice_ref = OLD.invoice_ref;
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM open_item_line_terms o WHERE o.company_id = OLD.company_id AND o.invoice_ref = OLD.invoice_ref
      AND o.account_id = OLD.account_id AND o.relation_key = CASE WHEN OLD.relation_id IS NULL THEN '' ELSE 'R' || OLD.relation_id END
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
    DELETE FROM open_item_totals WHERE company_id = NEW.company_id AND account_id = NEW.account_id
      AND relation_key = CASE WHEN NEW.relation_id IS NULL THEN '' ELSE 'R' || NEW.relation_id END AND invoice_ref = NEW.invoice_ref;
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM open_item_line_terms o WHERE o.company_id = NEW.company_id AND o.invoice_ref = NEW.invoice_ref
      AND o.account_id = NEW.account_id AND o.relation_key = CASE WHEN NEW.relation_id IS NULL THEN '' ELSE 'R' || NEW.relation_id END
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

CREATE TRIGGER IF NOT EXISTS trg_transaction_lines_open_items_delete
AFTER DELETE ON transaction_lines
FOR EACH ROW
WHEN (OLD.account_id GLOB '13*' OR OLD.account_id GLOB '16*') AND OLD.invoice_ref <> ''
BEGIN
    DELETE FROM open_item_totals WHERE company_id = OLD.company_id AND account_id = OLD.account_id
      AND relation_key = CASE WHEN OLD.relation_id IS NULL THEN '' ELSE 'R' || OLD.relation_id END AND invoice_ref = OLD.invoice_ref;
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM open_item_line_terms o WHERE o.company_id = OLD.company_id AND o.invoice_ref = OLD.invoice_ref
      AND o.account_id = OLD.account_id AND o.relation_key = CASE WHEN OLD.relation_id IS NULL THEN '' ELSE 'R' || OLD.relation_id END
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_open_items_insert
AFTER INSERT ON transactions
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM period_account_totals_deferred WHERE company_id = NEW.company_id)
BEGIN
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = NEW.company_id AND b.transaction_id = NEW.id);
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = NEW.company_id AND b.transaction_id = NEW.id AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id = NEW.id
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

CREATE TRIGGER IF NOT EXISTS trg_transactions_open_items_update
AFTER UPDATE OF company_id, id, period_number, journal_id ON transactions
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR NEW.period_number IS NOT OLD.period_number OR NEW.journal_id IS NOT OLD.journal_id
BEGIN
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = NEW.company_id AND b.transaction_id = NEW.id);
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = NEW.company_id AND b.transaction_id = NEW.id AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id = NEW.id
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

-- A journal that becomes or stops being an opening journal takes its bookings' lines in or out (rare).
CREATE TRIGGER IF NOT EXISTS trg_journals_open_items_insert
AFTER INSERT ON journals
FOR EACH ROW
WHEN NEW.journal_type = 'Opening'
BEGIN
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = NEW.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id));
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = NEW.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id) AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id)
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

CREATE TRIGGER IF NOT EXISTS trg_journals_open_items_update
AFTER UPDATE OF company_id, id, journal_type ON journals
FOR EACH ROW
WHEN NEW.company_id IS NOT OLD.company_id OR NEW.id IS NOT OLD.id OR NEW.journal_type IS NOT OLD.journal_type
BEGIN
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = OLD.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id));
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = OLD.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id) AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id)
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = NEW.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id));
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = NEW.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id) AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = NEW.company_id AND t.journal_id = NEW.id)
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

CREATE TRIGGER IF NOT EXISTS trg_journals_open_items_delete
AFTER DELETE ON journals
FOR EACH ROW
WHEN OLD.journal_type = 'Opening'
BEGIN
    DELETE FROM open_item_totals WHERE (company_id, invoice_ref, account_id, relation_key) IN (
        SELECT b.company_id, b.invoice_ref, b.account_id, CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
        FROM transaction_lines b WHERE b.company_id = OLD.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id));
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM transaction_lines b CROSS JOIN open_item_line_terms o ON o.company_id = b.company_id
      AND o.invoice_ref = b.invoice_ref AND o.account_id = b.account_id
      AND o.relation_key = CASE WHEN b.relation_id IS NULL THEN '' ELSE 'R' || b.relation_id END
    WHERE b.company_id = OLD.company_id AND b.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id) AND b.invoice_ref <> ''
      AND substr(b.account_id, 1, 2) IN ('13', '16') AND NOT EXISTS (SELECT 1 FROM transaction_lines e WHERE e.company_id = b.company_id AND e.transaction_id IN (SELECT t.id FROM transactions t WHERE t.company_id = OLD.company_id AND t.journal_id = OLD.id)
          AND +e.invoice_ref = b.invoice_ref AND +e.account_id = b.account_id AND +e.relation_id IS b.relation_id
          AND (+e.transaction_id, +e.line_nr) < (b.transaction_id, b.line_nr))
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

-- The pass over books written before this script, once, as for the relation totals.
CREATE TABLE IF NOT EXISTS open_item_totals_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    added_up_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_open_item_totals_add_up
AFTER INSERT ON open_item_totals_complete
FOR EACH ROW
BEGIN
    DELETE FROM open_item_totals;
    DELETE FROM open_item_totals_pending;
    INSERT INTO open_item_totals (company_id, account_id, relation_key, invoice_ref, relation_id, side,
        debit_cents, credit_cents, open_cents, first_date, last_date, lines, lines_odd)
    SELECT o.company_id, o.account_id, o.relation_key, o.invoice_ref, MAX(o.relation_id), MAX(o.side),
           SUM(o.debit_cents), SUM(o.credit_cents), SUM(o.debit_cents) - SUM(o.credit_cents),
           MIN(o.effective_date), MAX(o.effective_date), COUNT(*), SUM(o.odd)
    FROM open_item_line_terms o WHERE true
    GROUP BY o.company_id, o.account_id, o.relation_key, o.invoice_ref;
END;

INSERT INTO open_item_totals_complete (id, added_up_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM open_item_totals_complete WHERE id = 1);
