-- The message list of the receipt mailbox shows one status at a time, newest first, at most 200:
-- the company and status index alone makes it sort every message of that status (processed ones
-- pile up) to answer the newest page.
CREATE INDEX IF NOT EXISTS idx_mailbox_messages_status_received ON mailbox_messages (company_id, status, received_at);
