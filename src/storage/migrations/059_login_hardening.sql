-- Two-factor hardening. `totp_last_step` is the time step of the last accepted code, so a code
-- is good once. `totp_pending_secret` holds a secret being enrolled: the secret in force
-- (`totp_secret`) stays valid until a code of the new one has been confirmed. Both secret
-- columns hold the secret sealed with the master key, never the base32 text.

ALTER TABLE users ADD COLUMN totp_last_step INTEGER;
ALTER TABLE users ADD COLUMN totp_pending_secret TEXT;
