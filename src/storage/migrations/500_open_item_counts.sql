-- What the count beside a page of open items and the summary per relation add up, kept as the
-- open items change, so that neither reads the open items one by one: the count of a page walked
-- every open item of the side (10 ms at 125,000 open items), the summary read every open item and
-- its relation's name. Triggers on open_item_totals keep both tables, so every writer of the open
-- items keeps them too (the line, booking and journal triggers, a bulk writer's fold, a scenario's
-- copy, the first start's pass).
--
-- open_item_counts: per company, side ('13' debtors, '16' creditors) and ledger account, the kept
-- items (settled ones too) and those still open (open_cents <> 0). A count that reaches zero is
-- deleted.
-- open_item_relation_sums: the same per relation key (relation_key of open_item_totals) and
-- account, with the sum of their open cents (debit minus credit).
CREATE TABLE IF NOT EXISTS open_item_counts (
    company_id TEXT NOT NULL,
    side TEXT NOT NULL,
    account_id TEXT NOT NULL,
    items INTEGER NOT NULL,
    open_items INTEGER NOT NULL,
    PRIMARY KEY (company_id, side, account_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS open_item_relation_sums (
    company_id TEXT NOT NULL,
    side TEXT NOT NULL,
    relation_key TEXT NOT NULL,
    account_id TEXT NOT NULL,
    items INTEGER NOT NULL,
    open_items INTEGER NOT NULL,
    open_cents INTEGER NOT NULL,
    PRIMARY KEY (company_id, side, relation_key, account_id)
) WITHOUT ROWID;

CREATE TRIGGER IF NOT EXISTS trg_open_item_totals_counts_insert
AFTER INSERT ON open_item_totals
FOR EACH ROW
BEGIN
    INSERT INTO open_item_counts (company_id, side, account_id, items, open_items)
    VALUES (NEW.company_id, NEW.side, NEW.account_id, 1, NEW.open_cents <> 0)
    ON CONFLICT DO UPDATE SET items = items + 1, open_items = open_items + excluded.open_items;
    INSERT INTO open_item_relation_sums (company_id, side, relation_key, account_id, items, open_items, open_cents)
    VALUES (NEW.company_id, NEW.side, NEW.relation_key, NEW.account_id, 1, NEW.open_cents <> 0, NEW.open_cents)
    ON CONFLICT DO UPDATE SET items = items + 1, open_items = open_items + excluded.open_items,
        open_cents = open_cents + excluded.open_cents;
END;

CREATE TRIGGER IF NOT EXISTS trg_open_item_totals_counts_delete
AFTER DELETE ON open_item_totals
FOR EACH ROW
BEGIN
    UPDATE open_item_counts SET items = items - 1, open_items = open_items - (OLD.open_cents <> 0)
    WHERE company_id = OLD.company_id AND side = OLD.side AND account_id = OLD.account_id;
    DELETE FROM open_item_counts
    WHERE company_id = OLD.company_id AND side = OLD.side AND account_id = OLD.account_id AND items <= 0;
    UPDATE open_item_relation_sums SET items = items - 1, open_items = open_items - (OLD.open_cents <> 0),
        open_cents = open_cents - OLD.open_cents
    WHERE company_id = OLD.company_id AND side = OLD.side AND relation_key = OLD.relation_key AND account_id = OLD.account_id;
    DELETE FROM open_item_relation_sums
    WHERE company_id = OLD.company_id AND side = OLD.side AND relation_key = OLD.relation_key AND account_id = OLD.account_id
      AND items <= 0;
END;

-- The writers replace a changed item (delete and insert); a row changed in place moves as well.
CREATE TRIGGER IF NOT EXISTS trg_open_item_totals_counts_update
AFTER UPDATE OF company_id, side, account_id, relation_key, open_cents ON open_item_totals
FOR EACH ROW
BEGIN
    UPDATE open_item_counts SET items = items - 1, open_items = open_items - (OLD.open_cents <> 0)
    WHERE company_id = OLD.company_id AND side = OLD.side AND account_id = OLD.account_id;
    DELETE FROM open_item_counts
    WHERE company_id = OLD.company_id AND side = OLD.side AND account_id = OLD.account_id AND items <= 0;
    UPDATE open_item_relation_sums SET items = items - 1, open_items = open_items - (OLD.open_cents <> 0),
        open_cents = open_cents - OLD.open_cents
    WHERE company_id = OLD.company_id AND side = OLD.side AND relation_key = OLD.relation_key AND account_id = OLD.account_id;
    DELETE FROM open_item_relation_sums
    WHERE company_id = OLD.company_id AND side = OLD.side AND relation_key = OLD.relation_key AND account_id = OLD.account_id
      AND items <= 0;
    INSERT INTO open_item_counts (company_id, side, account_id, items, open_items)
    VALUES (NEW.company_id, NEW.side, NEW.account_id, 1, NEW.open_cents <> 0)
    ON CONFLICT DO UPDATE SET items = items + 1, open_items = open_items + excluded.open_items;
    INSERT INTO open_item_relation_sums (company_id, side, relation_key, account_id, items, open_items, open_cents)
    VALUES (NEW.company_id, NEW.side, NEW.relation_key, NEW.account_id, 1, NEW.open_cents <> 0, NEW.open_cents)
    ON CONFLICT DO UPDATE SET items = items + 1, open_items = open_items + excluded.open_items,
        open_cents = open_cents + excluded.open_cents;
END;

-- The open items of books kept before this script, added up once, by the insert of the row that
-- says so (a start that finds the row adds nothing).
CREATE TABLE IF NOT EXISTS open_item_counts_complete (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    added_up_at TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS trg_open_item_counts_add_up
AFTER INSERT ON open_item_counts_complete
FOR EACH ROW
BEGIN
    DELETE FROM open_item_counts;
    DELETE FROM open_item_relation_sums;
    INSERT INTO open_item_counts (company_id, side, account_id, items, open_items)
    SELECT company_id, side, account_id, COUNT(*), SUM(open_cents <> 0) FROM open_item_totals
    GROUP BY company_id, side, account_id;
    INSERT INTO open_item_relation_sums (company_id, side, relation_key, account_id, items, open_items, open_cents)
    SELECT company_id, side, relation_key, account_id, COUNT(*), SUM(open_cents <> 0), SUM(open_cents)
    FROM open_item_totals GROUP BY company_id, side, relation_key, account_id;
END;

INSERT INTO open_item_counts_complete (id, added_up_at)
SELECT 1, datetime('now') WHERE NOT EXISTS (SELECT 1 FROM open_item_counts_complete WHERE id = 1);

-- A count of the open items whose amount lies in a range (the list's amount filter, or those
-- below its smallest amount), per ledger account: a seek and the matching items, where
-- idx_open_item_totals_open_count holds the relation before the amount.
CREATE INDEX IF NOT EXISTS idx_open_item_totals_account_open
    ON open_item_totals (company_id, side, account_id, open_cents) WHERE open_cents <> 0;

-- The monthly profit-and-loss mail reads a period's bookings through
-- idx_transactions_period_dates, whose leading columns are these; every write of a booking kept
-- this one for nothing.
DROP INDEX IF EXISTS idx_transactions_period;
