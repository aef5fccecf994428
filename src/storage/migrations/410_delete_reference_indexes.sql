-- A currency is not deleted while a booking of any company is stored in it: the currencies are
-- shared, so the look-up goes by code first and names the companies from the same index.
CREATE INDEX IF NOT EXISTS idx_transactions_currency ON transactions (currency, company_id);
-- A ledger account is not deleted while the company has budget cells for it: the cells of one
-- account over all years, their years named from the index, without a pass over the company's
-- whole budget.
CREATE INDEX IF NOT EXISTS idx_budgets_account ON budgets (company_id, account_id, fiscal_year);
