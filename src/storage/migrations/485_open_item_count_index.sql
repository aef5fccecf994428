-- The count beside a page of open items: the company's open items of a side by ledger account,
-- with the relation and the open amount the list's filters ask, so that the count walks this
-- index alone (grouped by account, each account asked once whether it exists). Through the
-- index of the list's order it read each open item's row for its open amount, and asked its
-- ledger account per item: 55 ms at 62,500 open items, where the page itself took under 1 ms.
CREATE INDEX IF NOT EXISTS idx_open_item_totals_open_count
    ON open_item_totals (company_id, side, account_id, relation_key, open_cents) WHERE open_cents <> 0;
