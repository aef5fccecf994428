-- A new account may not take a username that differs from an existing one only in letter case;
-- the look-up compares without case, which the table's own (exact) unique index cannot serve.
-- Pairs made before this rule stay, and the integrity check lists them.
CREATE INDEX IF NOT EXISTS idx_users_username_nocase ON users (username COLLATE NOCASE);
