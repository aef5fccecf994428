/*
 * Runs the database seeding done at program start and checks which rows it adds, restores or
 * leaves alone. Tests either run a whole start through `seed` or call single steps; those steps
 * build on each other, since the first administrator joins the system group Admin of company
 * default, which needs companies and then permissions to be seeded. Repeated runs must add what is
 * missing and keep what users changed, apart from permission descriptions and built-in bank
 * layouts, which follow the program. Triggers that raise ABORT provoke database failures at a
 * chosen row.
 */
#include "storage/seeds/seeds.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/permission_catalogue.h"
#include "crypto/password.h"
#include "storage/seeds/default_settings.h"
#include "storage/settings.h"
#include "store_fixture.h"

namespace mendavor::storage {
namespace {

// The fixture has companies "default", "acme" and "other"; the seed adds "system".
class Seeds : public StoreTest {
 protected:
  // The database URL is overwritten whatever the caller set, so tests name just the options they
  // care about. The rows go to the fixture's pool.
  SeedResult<void> seed(AdminSeedOptions options = {}) {
    options.database_url = "sqlite:test.db";
    return run_seeds(pool(), options);
  }

  // Returns the first column of the row as text. A column that yields no text comes back as
  // "<null>", which keeps it apart from a stored empty string.
  std::string text(std::string_view sql, const Params& params = {}) {
    auto row = pool().fetch_one(sql, params);
    EXPECT_TRUE(row) << sql;
    return row ? row->lenient_text(row->names().front()).value_or("<null>") : "";
  }

  // Every row the seed writes or users may change, as text, in a fixed order.
  std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    // Groups, users and user_groups are read by named columns, so a change in another column of
    // those tables goes unnoticed. The ORDER BY clauses make two snapshots comparable element by
    // element.
    for (const char* sql : {
             "SELECT * FROM companies ORDER BY id",
             "SELECT * FROM bank_profiles ORDER BY id",
             "SELECT * FROM settings ORDER BY company_id, key",
             "SELECT * FROM permissions ORDER BY key",
             "SELECT id, company_id, name, description, is_system FROM groups ORDER BY company_id, name",
             "SELECT * FROM group_permissions ORDER BY company_id, group_id, permission_key",
             "SELECT id, username, password_hash, display_name FROM users ORDER BY id",
             "SELECT * FROM user_companies ORDER BY user_id, company_id",
             "SELECT company_id, user_id, group_id FROM user_groups ORDER BY company_id, user_id, group_id",
         }) {
      auto rows = pool().fetch_all(sql);
      EXPECT_TRUE(rows) << sql;
      if (!rows) continue;
      for (const Row& row : *rows) {
        // Each line starts with its statement, so equal values from two tables still give
        // different lines.
        std::string line = sql;
        for (std::size_t i = 0; i < row.size(); ++i) {
          const SqlValue& v = row.at(i);
          // A value that is neither text nor integer is written as NULL, so this form cannot tell
          // a real or a blob from a null.
          if (auto* s = std::get_if<std::string>(&v))
            line += "|" + *s;
          else if (auto* n = std::get_if<std::int64_t>(&v))
            line += fmt::format("|{}", *n);
          else
            line += "|NULL";
        }
        out.push_back(std::move(line));
      }
    }
    return out;
  }

  // Both company and name are needed, because each company has its own groups under the same
  // names. A group that does not exist gives an empty set, and being a set the result compares
  // without regard to order.
  std::set<std::string> group_keys(std::string_view company, std::string_view group) {
    std::set<std::string> keys;
    auto rows = pool().fetch_all(
        "SELECT gp.permission_key FROM group_permissions gp JOIN groups g "
        "ON g.company_id = gp.company_id AND g.id = gp.group_id WHERE g.company_id = ?1 AND g.name = ?2",
        {company, group});
    EXPECT_TRUE(rows);
    if (rows)
      for (const Row& r : *rows) keys.insert(*r.lenient_text("permission_key"));
    return keys;
  }

  // Takes the expected keys from the permission catalogue itself, so comparisons follow the
  // catalogue when it changes. The fixed sizes in the first test are what notices such a change.
  static std::set<std::string> defaults_of(std::string_view group) {
    auto keys = default_group_permissions(group);
    return {keys.begin(), keys.end()};
  }
};

TEST_F(Seeds, FreshDatabaseGetsEveryBuiltInRow) {
  ASSERT_TRUE(seed());

  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id IN ('default', 'system')"), 2);
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 'system'"), "System");

  // The two counts together show that the profiles are flagged as built-in without exception.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_profiles WHERE is_builtin = 1"), 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_profiles"), 10);
  EXPECT_EQ(text("SELECT delimiter FROM bank_profiles WHERE id = 'abn'"), "\t");
  // Here `count` reads a stored integer, the column number, rather than a tally.
  EXPECT_EQ(count("SELECT reference_column FROM bank_profiles WHERE id = 'knab'"), 14);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_profiles WHERE id = 'camt053' AND counterparty_name_column IS NULL "
                  "AND credit_debit_column IS NULL AND amount_is_signed = 1"),
            1);
  EXPECT_EQ(text("SELECT date_format FROM bank_profiles WHERE id = 'ing'"), "%Y%m%d");

  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE company_id = 'default'"), 82);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 82);  // no other company gets rows
  EXPECT_EQ(text("SELECT description FROM settings WHERE company_id = 'default' AND key = 'default_currency'"),
            "Default currency");
  EXPECT_EQ(text("SELECT value FROM settings WHERE company_id = 'default' AND key = 'backup_path'"), "");
  // Company acme has no settings rows, as the total above shows, yet the answer is "7" and not the
  // passed "none". A default is therefore found before the caller's fallback is used.
  EXPECT_EQ(get_setting(pool(), "acme", "backup_keep_count", "none"), "7");

  EXPECT_EQ(count("SELECT COUNT(*) FROM permissions"), 27);
  EXPECT_EQ(text("SELECT description FROM permissions WHERE key = 'client.tag_private'"),
            "Boekingen als privé markeren");

  // Five system groups in each of the four companies, with their default sets.
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE is_system = 1"), 20);
  // The ids are "grp_" plus the 32 hex digits of a version 4 UUID without hyphens: the 13th digit
  // is the version, 4, and the 17th is the variant, one of 8, 9, a or b.
  const std::regex group_id("grp_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  auto ids = pool().fetch_all("SELECT id FROM groups");
  ASSERT_TRUE(ids);
  for (const Row& r : *ids) {
    EXPECT_TRUE(std::regex_match(*r.lenient_text("id"), group_id)) << *r.lenient_text("id");
  }
  // These sizes are written out on purpose next to the comparison with `defaults_of`; a key added
  // to the catalogue means updating them, the 27 permissions above and the sum in the rollback
  // test.
  const std::map<std::string, std::size_t> sizes = {
      {"Admin", 27}, {"Boekhouder", 21}, {"Readonly", 2}, {"Api", 6}, {"Klant", 5}};
  for (const char* company : {"default", "system", "acme", "other"}) {
    for (const auto& [name, size] : sizes) {
      auto keys = group_keys(company, name);
      EXPECT_EQ(keys.size(), size) << company << " " << name;
      EXPECT_EQ(keys, defaults_of(name)) << company << " " << name;
    }
  }
  EXPECT_EQ(text("SELECT description FROM groups WHERE company_id = 'acme' AND name = 'Readonly'"),
            "Alleen lezen: rapportages bekijken en exporteren.");

  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);  // neither a password nor single-user mode
}

TEST_F(Seeds, ASecondRunChangesNothing) {
  ASSERT_TRUE(seed({.admin_password = "first"}));
  auto before = snapshot();
  // Asks for an administrator in both possible ways and with a different password. The snapshot
  // includes password_hash, so a replaced password would show up as well as a second user.
  ASSERT_TRUE(seed({.admin_password = "another", .single_user = true}));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Seeds, WhatUsersChangedSurvivesARestart) {
  ASSERT_TRUE(seed());
  // The ids are remembered to prove later that these groups were kept, not deleted and made again
  // under the same name.
  auto admin_group = text("SELECT id FROM groups WHERE company_id = 'acme' AND name = 'Admin'");
  auto readonly_group = text("SELECT id FROM groups WHERE company_id = 'acme' AND name = 'Readonly'");
  // Each statement imitates an edit made between two starts, and the checks after the second seed
  // say which edits last. Changed values and granted or revoked permissions should stay; deleted
  // built-in rows should return.
  for (const char* sql : {
           "UPDATE companies SET name = 'Ons Bedrijf' WHERE id = 'default'",
           "UPDATE settings SET value = '465', description = 'mine' WHERE company_id = 'default' AND key = 'smtp_port'",
           "DELETE FROM settings WHERE company_id = 'default' AND key = 'ui_density'",
           // A user profile saved under a built-in id in the past stays as the user left it; a
           // built-in row of an older start is brought up to today's layout.
           "UPDATE bank_profiles SET delimiter = '|', date_column = 3, is_builtin = 0 WHERE id = 'ing'",
           "UPDATE bank_profiles SET amount_column = 6, description_column = 15 WHERE id = 'asn'",
           "DELETE FROM bank_profiles WHERE id = 'bunq'",
           "UPDATE permissions SET description = 'changed' WHERE key = 'report.view'",
           "DELETE FROM group_permissions WHERE company_id = 'acme' AND permission_key = 'booking.delete'",
           "INSERT INTO group_permissions (company_id, group_id, permission_key) "
           "SELECT company_id, id, 'admin.audit' FROM groups WHERE company_id = 'acme' AND name = 'Readonly'",
           "UPDATE groups SET description = 'eigen tekst' WHERE company_id = 'acme' AND name = 'Api'",
           "DELETE FROM groups WHERE company_id = 'other' AND name = 'Klant'",
           "INSERT INTO groups (id, company_id, name, is_system) VALUES ('grp_own', 'acme', 'Inkoop', 0)",
           "INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES ('acme', 'grp_own', "
           "'bank.import')",
           "INSERT INTO companies (id, name) VALUES ('new', 'Created while running')",
       }) {
    ASSERT_TRUE(pool().execute(sql)) << sql;
  }

  ASSERT_TRUE(seed());

  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 'default'"), "Ons Bedrijf");
  EXPECT_EQ(text("SELECT value || '/' || description FROM settings WHERE company_id = 'default' AND key = 'smtp_port'"),
            "465/mine");
  EXPECT_EQ(text("SELECT value FROM settings WHERE company_id = 'default' AND key = 'ui_density'"), "comfortable");
  // The text joins the delimiter "|", date column 3 and is_builtin 0. Clearing is_builtin is what
  // shields this row from being refreshed.
  EXPECT_EQ(text("SELECT delimiter || date_column || is_builtin FROM bank_profiles WHERE id = 'ing'"), "|30");
  // The asn row kept is_builtin = 1, so its columns 6 and 15 are set back to the current layout,
  // 10 and 17.
  EXPECT_EQ(text("SELECT amount_column || '/' || description_column FROM bank_profiles WHERE id = 'asn'"), "10/17");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_profiles WHERE id = 'bunq'"), 1);
  // Permission descriptions belong to the catalogue and are overwritten, unlike the descriptions
  // of settings and groups.
  EXPECT_EQ(text("SELECT description FROM permissions WHERE key = 'report.view'"), "Rapportages bekijken");

  // The administrators' changes to system groups stay, and the groups keep their ids.
  auto acme_admin = group_keys("acme", "Admin");
  // The full set of 27 minus the revoked booking.delete. A seed that refilled existing groups with
  // their defaults would undo an administrator's decision.
  EXPECT_EQ(acme_admin.size(), 26u);
  EXPECT_FALSE(acme_admin.contains("booking.delete"));
  EXPECT_TRUE(group_keys("acme", "Readonly").contains("admin.audit"));
  EXPECT_EQ(text("SELECT id FROM groups WHERE company_id = 'acme' AND name = 'Admin'"), admin_group);
  EXPECT_EQ(text("SELECT id FROM groups WHERE company_id = 'acme' AND name = 'Readonly'"), readonly_group);
  EXPECT_EQ(text("SELECT description FROM groups WHERE company_id = 'acme' AND name = 'Api'"), "eigen tekst");
  EXPECT_EQ(group_keys("default", "Admin").size(), 27u);  // other companies untouched

  // A missing system group comes back with its defaults; a company made since gets all five.
  EXPECT_EQ(group_keys("other", "Klant"), defaults_of("Klant"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups WHERE company_id = 'new' AND is_system = 1"), 5);
  EXPECT_EQ(group_keys("new", "Boekhouder"), defaults_of("Boekhouder"));

  // A group of another name is never touched.
  EXPECT_EQ(group_keys("acme", "Inkoop"), std::set<std::string>{"bank.import"});
}

TEST_F(Seeds, KeysNewToTheCatalogueReachExistingSystemGroups) {
  ASSERT_TRUE(seed());
  // As on a database from before `report.custom` and `client.view` existed, where an
  // administrator also took `report.export` away from the bookkeepers.
  for (const char* sql : {
           "DELETE FROM permissions WHERE key IN ('report.custom', 'client.view')",
           "DELETE FROM group_permissions WHERE permission_key IN ('report.custom', 'client.view')",
           "DELETE FROM group_permissions WHERE company_id = 'acme' AND permission_key = 'report.export' "
           "AND group_id = (SELECT id FROM groups WHERE company_id = 'acme' AND name = 'Boekhouder')",
       }) {
    ASSERT_TRUE(pool().execute(sql)) << sql;
  }

  ASSERT_TRUE(seed());

  EXPECT_EQ(count("SELECT COUNT(*) FROM permissions"), 27);
  auto bookkeeper = group_keys("acme", "Boekhouder");
  // The two keys are new to the table, so they are granted to existing groups whose default set
  // has them. The absent report.export was already known, so its absence counts as a choice and is
  // respected.
  EXPECT_TRUE(bookkeeper.contains("report.custom"));
  EXPECT_TRUE(bookkeeper.contains("client.view"));
  EXPECT_FALSE(bookkeeper.contains("report.export"));
  EXPECT_EQ(group_keys("other", "Klant"), defaults_of("Klant"));
  EXPECT_EQ(group_keys("default", "Admin"), defaults_of("Admin"));
  EXPECT_FALSE(group_keys("default", "Readonly").contains("client.view"));  // not in its default set
}

TEST_F(Seeds, AFailureInsideThePermissionSeedLeavesEverythingAsItWas) {
  // Refuses groups for company other alone, so the seed breaks after it has had permission rows to
  // write.
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER refuse_group BEFORE INSERT ON groups WHEN NEW.company_id = 'other' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  ASSERT_TRUE(seed_companies(pool()));

  auto result = seed_permissions(pool());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("refused"), std::string::npos);
  // Zero rows in the three tables show that the permission seed is one transaction. If the new
  // permission rows survived without their grants, the next run would take those keys for known
  // and not hand them to existing groups.
  EXPECT_EQ(count("SELECT COUNT(*) FROM permissions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM group_permissions"), 0);

  ASSERT_TRUE(pool().execute("DROP TRIGGER refuse_group"));
  // With the trigger gone the same call completes, so the failed attempt left nothing in its way.
  ASSERT_TRUE(seed_permissions(pool()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), 20);
  // Four companies times the 61 default grants of the five groups makes 244.
  EXPECT_EQ(count("SELECT COUNT(*) FROM group_permissions"), 4 * (27 + 21 + 2 + 6 + 5));
}

// Unlike the permission seed, these two steps have no transaction around the whole list: rows
// written before the failing one remain.
TEST_F(Seeds, SettingsAndBankProfilesStopAtTheFirstFailingRowAndKeepTheRowsBefore) {
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER refuse_setting BEFORE INSERT ON settings WHEN NEW.key = 'smtp_host' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  ASSERT_TRUE(
      pool().execute("CREATE TRIGGER refuse_profile BEFORE INSERT ON bank_profiles WHEN NEW.id = 'knab' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(seed_settings(pool()));
  EXPECT_FALSE(seed_bank_profiles(pool()));
  // The number depends on the order of the settings list; moving or inserting an entry ahead of
  // smtp_host changes it. In the same way, the 4 profiles below are those written before knab.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 26);  // smtp_host is entry 27
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_profiles"), 4);

  // Neither failure stops the start.
  ASSERT_TRUE(seed({.admin_password = "pw"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM permissions"), 27);
}

// A company that cannot be created ends the whole run with an error, in contrast to settings and
// bank profiles.
TEST_F(Seeds, CompanyFailuresAreFatalWithTheirText) {
  struct Case {
    const char* trigger_condition;
    std::string_view what;
  };
  for (const Case& c :
       {Case{"NEW.id = 'default'", kFailedDefaultCompany}, Case{"NEW.id = 'system'", kFailedSystemCompany}}) {
    // The fixture already has company default, so it is removed to make the seed insert it. In the
    // second round default goes in normally and system is the one refused.
    ASSERT_TRUE(pool().execute("DELETE FROM companies WHERE id = 'default'"));
    ASSERT_TRUE(
        pool().execute(fmt::format("CREATE TRIGGER refuse_company BEFORE INSERT ON companies WHEN {} "
                                   "BEGIN SELECT RAISE(ABORT, 'no companies today'); END",
                                   c.trigger_condition)));
    auto result = seed();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().what, c.what);
    // The full message is the fixed text, a colon and the message of the cause. The next check
    // makes sure that the database's own words are in it.
    EXPECT_EQ(result.error().message(), fmt::format("{}: {}", c.what, result.error().cause.message()));
    EXPECT_NE(result.error().message().find("no companies today"), std::string::npos);
    // The next round creates a trigger of the same name, which would fail if this one still
    // existed.
    ASSERT_TRUE(pool().execute("DROP TRIGGER refuse_company"));
  }
}

// --- First administrator ----------------------------------------------------------------------

TEST_F(Seeds, AdminPasswordCreatesOneAdministratorWithAccessAndMembership) {
  ASSERT_TRUE(seed({.admin_password = "  geheim  "}));

  ASSERT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  auto user = *pool().fetch_one("SELECT * FROM users");
  const std::string id = *user.lenient_text("id");
  // User ids are version 4 UUIDs in the usual hyphenated form, without a prefix such as the one on
  // group ids.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(user.lenient_text("username"), "admin");
  EXPECT_EQ(user.lenient_text("display_name"), "Administrator");
  EXPECT_EQ(user.lenient_text("role"), "Admin");
  const std::string hash = *user.lenient_text("password_hash");
  // The prefix pins the hashing parameters: Argon2id version 19 with 19456 KiB of memory, two
  // passes and one lane. Changing the cost settings means changing this text.
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << hash;
  EXPECT_TRUE(crypto::verify_password("  geheim  ", hash));  // used as given, blanks included
  EXPECT_FALSE(crypto::verify_password("geheim", hash));

  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE user_id = ?1 AND company_id = 'default'", {id}), 1);
  // The membership is checked by the group's name through a join, since the group id is random.
  // Company and group id must both match.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups ug JOIN groups g ON g.company_id = ug.company_id "
                  "AND g.id = ug.group_id WHERE ug.user_id = ?1 AND g.company_id = 'default' AND g.name = 'Admin'",
                  {id}),
            1);

  // A later start with another password changes nothing.
  auto again = seed_first_admin(pool(), {.admin_password = "other", .database_url = "sqlite:test.db"});
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(text("SELECT password_hash FROM users"), hash);
}

TEST_F(Seeds, WhichOptionsCreateTheAdministrator) {
  struct Case {
    const char* what;
    std::optional<std::string> password;
    bool single_user;
    bool created;
    // Empty when no user is made and also when the password is random, since the test cannot know
    // it then.
    std::optional<std::string> logs_in_with;
  };
  // An unusable password is treated as absent, not as an error. Alone it creates nobody; together
  // with single-user mode it falls back to a random password.
  const Case cases[] = {
      {"nothing asked", std::nullopt, false, false, std::nullopt},
      {"an empty password counts as none", "", false, false, std::nullopt},
      {"a password that is not UTF-8 counts as none", std::string("\xff\xfe"), false, false, std::nullopt},
      {"single-user mode makes a random password", std::nullopt, true, true, std::nullopt},
      {"single-user mode with an empty password", "", true, true, std::nullopt},
      {"the password wins over single-user mode", "pw", true, true, "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A user left by an earlier case would block the creation, so each case starts without one.
    // Seeding companies and permissions again is harmless, as repeated runs add just what is
    // missing.
    ASSERT_TRUE(pool().execute("DELETE FROM users"));
    ASSERT_TRUE(seed_companies(pool()));
    ASSERT_TRUE(seed_permissions(pool()));
    auto created = seed_first_admin(
        pool(), {.admin_password = c.password, .single_user = c.single_user, .database_url = "sqlite:test.db"});
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(*created, c.created);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), c.created ? 1 : 0);
    if (!c.created) continue;
    const std::string hash = text("SELECT password_hash FROM users");
    EXPECT_TRUE(hash.starts_with(crypto::kPasswordHashPrefix));
    if (c.logs_in_with) {
      EXPECT_TRUE(crypto::verify_password(*c.logs_in_with, hash));
    } else {
      // A random password cannot be checked directly, so the test shows that a few obvious
      // guesses, the empty one included, do not match.
      for (const char* guess : {"", "admin", "pw"}) EXPECT_FALSE(crypto::verify_password(guess, hash)) << guess;
    }
  }
}

TEST_F(Seeds, AnyExistingUserBlocksTheBootstrap) {
  ASSERT_TRUE(seed_companies(pool()));
  ASSERT_TRUE(seed_permissions(pool()));
  // The user is inactive, is not an administrator and has another name than the one requested, and
  // still counts. Checking for active users or for the name admin would let a second bootstrap
  // through.
  ASSERT_TRUE(
      pool().execute("INSERT INTO users (id, username, password_hash, display_name, role, active) "
                     "VALUES ('u1', 'piet', 'x', 'Piet', 'Boekhouder', 0)"));
  // The third argument goes in as a finished hash; turning a password into one happens before this
  // call.
  auto created = ensure_admin_user(pool(), "admin", "hash");
  ASSERT_TRUE(created);
  EXPECT_FALSE(*created);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(Seeds, TheBootstrapRollsBackWhenAStepFails) {
  struct Case {
    const char* what;
    const char* breakage;
    const char* error_part;
  };
  // The first two cases give the same error, because the lookup asks for a group that is both
  // named Admin and marked as system. The third breaks a later write, the link between user and
  // company.
  const Case cases[] = {
      {"no system group Admin", "DELETE FROM groups WHERE company_id = 'default' AND name = 'Admin'",
       "company default has no system group Admin"},
      {"Admin exists but is no system group",
       "UPDATE groups SET is_system = 0 WHERE company_id = 'default' AND name = 'Admin'",
       "company default has no system group Admin"},
      {"the company link fails",
       "CREATE TRIGGER refuse_link BEFORE INSERT ON user_companies BEGIN SELECT RAISE(ABORT, 'link refused'); END",
       "link refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the damage of the case before. With the groups deleted, the permission seed builds
    // them anew with is_system set; a renewed start alone would not repair the flag that the
    // second case clears. IF EXISTS is needed because the trigger is made by one case only.
    ASSERT_TRUE(pool().execute("DROP TRIGGER IF EXISTS refuse_link"));
    ASSERT_TRUE(pool().execute("DELETE FROM groups"));
    ASSERT_TRUE(pool().execute("DELETE FROM group_permissions"));
    ASSERT_TRUE(seed_companies(pool()));
    ASSERT_TRUE(seed_permissions(pool()));
    ASSERT_TRUE(pool().execute(c.breakage));

    auto result = seed_first_admin(pool(), {.admin_password = "pw", .database_url = "sqlite:test.db"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().what, kFailedCreateAdminUser);
    EXPECT_NE(result.error().message().find(c.error_part), std::string::npos) << result.error().message();
    // A user row left behind would do lasting harm: since an existing user blocks the bootstrap,
    // later starts could not finish the job.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_groups"), 0);
  }
}

TEST_F(Seeds, AdministratorWithoutTheLegacyRoleColumn) {
  // The role column is optional: it is filled with Admin when the table has it, and the insert
  // must leave it out when it does not.
  ASSERT_TRUE(pool().execute("ALTER TABLE users DROP COLUMN role"));
  ASSERT_TRUE(seed({.admin_password = "pw"}));
  EXPECT_EQ(text("SELECT display_name FROM users WHERE username = 'admin'"), "Administrator");
}

TEST(DefaultSettings, KeysAreUniqueAndWellFormed) {
  std::set<std::string_view> keys;
  for (const auto& s : DEFAULT_SETTINGS) {
    // `insert` reports false in `second` for a key already in the set, which catches duplicates
    // while the list is walked.
    EXPECT_TRUE(keys.insert(s.key).second) << s.key;
    // `regex_match` must cover the whole key, so a capital, a space or a hyphen anywhere in it
    // fails.
    EXPECT_TRUE(std::regex_match(std::string(s.key), std::regex("[a-z0-9_.]+"))) << s.key;
    EXPECT_FALSE(s.description.empty()) << s.key;
  }
  // Pins both ends of the list. Order matters, because seeding follows it and stops at the first
  // row that fails.
  EXPECT_EQ(DEFAULT_SETTINGS.front().key, "debtor_account_pattern");
  EXPECT_EQ(DEFAULT_SETTINGS.back().key, "ui_density");
}

}  // namespace
}  // namespace mendavor::storage
