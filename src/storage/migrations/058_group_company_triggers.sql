-- group_permissions and user_groups are tenant tables but came without their company trigger.

CREATE TRIGGER IF NOT EXISTS trg_group_permissions_company_fk
BEFORE INSERT ON group_permissions
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;

CREATE TRIGGER IF NOT EXISTS trg_user_groups_company_fk
BEFORE INSERT ON user_groups
FOR EACH ROW
WHEN NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id)
BEGIN
    SELECT RAISE(ABORT, 'company_id does not reference an existing company');
END;
