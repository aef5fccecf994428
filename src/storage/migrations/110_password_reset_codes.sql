-- Reset codes live for one server run: a code still open at start can no longer be used.
UPDATE password_reset_tokens SET used = 1 WHERE used = 0;

-- A new code supersedes the account's open ones; the request finds the account by address.
CREATE INDEX IF NOT EXISTS idx_password_reset_tokens_user ON password_reset_tokens (user_id, used);
CREATE INDEX IF NOT EXISTS idx_users_email_lower ON users (LOWER(email));
