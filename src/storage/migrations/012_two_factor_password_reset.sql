-- E-mail address, TOTP second factor and password reset tokens.

ALTER TABLE users ADD COLUMN email TEXT;
ALTER TABLE users ADD COLUMN totp_secret TEXT;
ALTER TABLE users ADD COLUMN totp_enabled INTEGER NOT NULL DEFAULT 0;
-- 0 while the session still awaits its second factor.
ALTER TABLE sessions ADD COLUMN verified INTEGER NOT NULL DEFAULT 1;

-- `token` holds the SHA-256 digest of the mailed token, never the token itself.
CREATE TABLE IF NOT EXISTS password_reset_tokens (
    token TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE
);
