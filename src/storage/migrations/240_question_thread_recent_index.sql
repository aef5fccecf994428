-- The list of all of a company's question threads, the most recently active first: the status
-- index serves one status at a time, so without this one the list of both sorts every thread of
-- the company (and counts the messages of each) to answer the newest hundred.
CREATE INDEX IF NOT EXISTS idx_tx_thread_recent ON transaction_question_threads (company_id, last_message_at);
