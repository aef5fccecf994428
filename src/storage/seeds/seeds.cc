// The start-up seed steps.
#include "storage/seeds/seeds.h"

#include <optional>
#include <set>
#include <vector>

#include "core/log.h"
#include "core/permission_catalogue.h"
#include "core/validation.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "storage/pool.h"
#include "storage/seeds/default_settings.h"
#include "storage/settings.h"

namespace mendavor::storage {
namespace {

// Writes the built-in rows at start, one function per step, with run_seeds calling them in their
// fixed order. The bank profile and settings steps go through write_until_first_failure, which
// keeps the rows written before a failing one. The permission step holds one transaction of its
// own that is committed whole or not at all. Companies come first because later steps write rows
// for them, and permissions come before the administrator, who joins a group made there. Company
// and administrator failures become a SeedFailure with a fixed text and stop the start; the others
// return a plain Result that run_seeds drops.
struct BankProfile {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view delimiter;
  int has_header;
  int date_column;
  std::string_view date_format;
  int amount_column;
  int description_column;
  std::optional<int> counterparty_name_column;
  std::optional<int> counterparty_iban_column;
  std::optional<int> reference_column;
  int amount_is_signed;  // 0: the sign comes from credit_debit_column
  std::optional<int> credit_debit_column;
  int skip_lines = 0;
  int detect_delimiter = 0;  // 1: ';' or ',' as the first line read holds them
  std::optional<std::string_view> column_names;
  int either_decimal_mark = 0;  // 1: "-1.500,00" and "-1500.00" both read
};

// Short name that keeps the profile rows below readable. It fits the optional column numbers as
// well as the optional column_names text. The rows are positional, so each field before the
// defaulted ones needs an entry, and a bank without such a column writes none there.
constexpr std::nullopt_t none = std::nullopt;

// The de Volksbank export of ASN Bank, SNS Bank and RegioBank: 19 columns, no header, ';' or ','.
constexpr std::string_view kVolksbankColumns =
    "No header; ';' or ','; columns 0 Boekingsdatum (DD-MM-YYYY), 1 Opdrachtgeversrekening, "
    "2 Tegenrekeningnummer, 3 Naam tegenrekening, 4 Adres, 5 Postcode, 6 Plaats, 7 Valutasoort rekening, "
    "8 Saldo rekening voor mutatie, 9 Valutasoort mutatie, 10 Transactiebedrag (signed), 11 Journaaldatum, "
    "12 Valutadatum, 13 Interne transactiecode, 14 Globale transactiecode, 15 Volgnummer transactie, "
    "16 Betalingskenmerk, 17 Omschrijving, 18 Afschriftnummer";

// Column positions count from 0; an empty optional is a column the bank's file does not have.
// clang-format off
const BankProfile BUILTIN_BANK_PROFILES[] = {
    {"camt053", "CAMT.053 (XML)", "Standard XML format, all Dutch banks", ",", 1, 0, "%Y-%m-%d", 1, 2, none, none, none, 1, none},
    {"ing", "ING Bank",
     "Header line; ';' or ',' with quoted fields; columns 0 Datum (YYYYMMDD), 1 Naam / Omschrijving, 2 Rekening, "
     "3 Tegenrekening, 4 Code, 5 Af Bij, 6 Bedrag (EUR), 7 Mutatiesoort, 8 Mededelingen (then Saldo na mutatie, Tag)",
     ";", 1, 0, "%Y%m%d", 6, 8, 1, 3, none, 0, 5, 0, 1, none, 1},
    {"rabo", "Rabobank",
     "Header line; ',' with quoted fields; 26 columns 0 IBAN/BBAN, 1 Munt, 2 BIC, 3 Volgnr, 4 Datum (YYYY-MM-DD), "
     "5 Rentedatum, 6 Bedrag (signed), 7 Saldo na trn, 8 Tegenrekening IBAN/BBAN, 9 Naam tegenpartij, "
     "10 Naam uiteindelijke partij, 11 Naam initierende partij, 12 BIC tegenpartij, 13 Code, 14 Batch ID, "
     "15 Transactiereferentie, 16 Machtigingskenmerk, 17 Incassant ID, 18 Betalingskenmerk, 19-21 Omschrijving-1..3, "
     "22 Reden retour, 23 Oorspr bedrag, 24 Oorspr munt, 25 Koers",
     ",", 1, 4, "%Y-%m-%d", 6, 19, 9, 8, 18, 1, none, 0, 0,
     "description=Omschrijving-1+Omschrijving-2+Omschrijving-3", 1},
    {"abn", "ABN AMRO",
     "TXT/TAB download: tab-separated, no header; columns 0 Rekeningnummer, 1 Muntsoort, 2 Transactiedatum (YYYYMMDD), "
     "3 Beginsaldo, 4 Eindsaldo, 5 Rentedatum, 6 Transactiebedrag (signed), 7 Omschrijving",
     "\t", 0, 2, "%Y%m%d", 6, 7, none, none, none, 1, none, 0, 0, none, 1},
    {"knab", "KNAB",
     "A 'KNAB EXPORT' line, then a header line; ';'; columns 0 Rekeningnummer, 1 Transactiedatum (DD-MM-YYYY), "
     "2 Valutacode, 3 CreditDebet (D/C), 4 Bedrag, 5 Tegenrekeningnummer, 6 Tegenrekeninghouder, 7 Valutadatum, "
     "8 Betaalwijze, 9 Omschrijving, 10 Type betaling, 11 Machtigingsnummer, 12 Incassant ID, 13 Adres, "
     "14 Referentie, 15 Boekdatum",
     ";", 1, 1, "%d-%m-%Y", 4, 9, 6, 5, 14, 0, 3, 1, 0, none, 1},
    {"sns", "SNS Bank", kVolksbankColumns, ",", 0, 0, "%d-%m-%Y", 10, 17, 3, 2, 16, 1, none, 0, 1, none, 1},
    {"asn", "ASN Bank", kVolksbankColumns, ",", 0, 0, "%d-%m-%Y", 10, 17, 3, 2, 16, 1, none, 0, 1, none, 1},
    {"triodos", "Triodos Bank",
     "',' with quoted fields, a header line or none; columns 0 Datum (DD-MM-YYYY), 1 Rekeningnummer, 2 Bedrag, "
     "3 Debet/Credit, 4 Naam tegenpartij, 5 Tegenrekening, 6 Code, 7 Omschrijving, 8 Saldo",
     ",", 1, 0, "%d-%m-%Y", 2, 7, 4, 5, none, 0, 3, 0, 0, none, 1},
    {"bunq", "bunq",
     "Header line; ';' or ',' and amounts as the user's settings write them; columns found by name: Date "
     "(YYYY-MM-DD), Interest Date, Amount (signed), Account, Counterparty, Name, Description (older exports "
     "lack Account)",
     ",", 1, 0, "%Y-%m-%d", 2, 6, 5, 4, none, 1, none, 0, 1,
     "date=Date;amount=Amount;description=Description;counterparty_name=Name;counterparty_iban=Counterparty", 1},
    {"regiobank", "RegioBank", kVolksbankColumns, ",", 0, 0, "%d-%m-%Y", 10, 17, 3, 2, 16, 1, none, 0, 1, none, 1},
};
// clang-format on

template <class T>
std::unexpected<SeedFailure> seed_failure(std::string_view what, std::expected<T, DomainError>&& result) {
  // The result must hold an error: calling error() on one that holds a value is undefined
  // behaviour, so callers test it first. T lets results of differing value types pass through
  // here, as only the error is moved out.
  return std::unexpected(SeedFailure{what, std::move(result).error()});
}

// Runs `body` in one transaction and commits what it wrote, also when it stopped at a failing
// statement (SQLite undoes only that statement). One commit instead of one per row keeps the
// start fast.
template <class Body>
Result<void> write_until_first_failure(Pool& pool, Body&& body) {
  // When no transaction can be opened, this returns before the body has run, so nothing is
  // written.
  auto tx = TRY(pool.begin());
  Result<void> outcome = body(tx);
  // The commit comes before the outcome is looked at; returning early on a failed body would lose
  // the good rows. If the third insert fails, rows one and two are committed and the caller gets
  // the third one's error.
  Result<void> committed = tx.commit();
  // The body's error goes first when both failed, since it names the statement that stopped the
  // step. A commit failure is reported only after a body that succeeded.
  if (!outcome) return outcome;
  return committed;
}

// Puts the separator before an item once there is text, so none trails: "a" and "b" give "a, b",
// one item stands alone, and an empty list gives an empty text.
std::string join(const std::vector<std::string_view>& items) {
  std::string text;
  for (std::string_view item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

// A system group of the company, created with its default permissions.
Result<void> create_system_group(DbTransaction& tx, std::string_view company, const SystemGroup& group) {
  // The id is made here rather than read back from the database, because the permission rows below
  // need it. This function never commits: if a later insert fails, the group row already written
  // stays pending in the caller's transaction, and the caller must not commit it half filled.
  const std::string group_id = "grp_" + TRY(crypto::new_uuid_v4_simple());
  TRY(tx.execute("INSERT INTO groups (id, company_id, name, description, is_system) VALUES (?1, ?2, ?3, ?4, 1)",
                 {group_id, company, group.name, group.description}));
  for (std::string_view key : default_group_permissions(group.name)) {
    TRY(tx.execute("INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES (?1, ?2, ?3)",
                   {company, group_id, key}));
  }
  return {};
}

}  // namespace

std::string SeedFailure::message() const {
  return fmt::format("{}: {}", what, cause.message());
}

// Stops at the first failure, so "system" is not tried when "default" fails. The two calls share
// no transaction here. "default" must exist before the later steps, as the default settings and
// the first administrator's access belong to it.
SeedResult<void> seed_companies(Pool& pool) {
  if (auto made = ensure_company(pool, "default", "Mijn Administratie"); !made) {
    return seed_failure(kFailedDefaultCompany, std::move(made));
  }
  if (auto made = ensure_company(pool, "system", "System"); !made) {
    return seed_failure(kFailedSystemCompany, std::move(made));
  }
  return {};
}

Result<void> seed_bank_profiles(Pool& pool) {
  return write_until_first_failure(pool, [](DbTransaction& tx) -> Result<void> {
    // Profiles are written in table order, so a failing row keeps the ones after it from being
    // added or refreshed at this start.
    for (const BankProfile& p : BUILTIN_BANK_PROFILES) {
      // One statement covers three cases: a new id is inserted, a stored built-in row is
      // rewritten, and a user's row under the same id fails the final WHERE, which changes nothing
      // and raises no error, so the loop goes on. The literal 1 for is_builtin sits between ?14
      // and ?15, so column positions and parameter numbers differ by one from there on. A new
      // field must be added to the column list, the VALUES, the SET list and the parameters alike.
      TRY(tx.execute(
          "INSERT INTO bank_profiles (id, name, description, delimiter, has_header, date_column, "
          "date_format, amount_column, description_column, counterparty_name_column, counterparty_iban_column, "
          "reference_column, amount_is_signed, credit_debit_column, is_builtin, skip_lines, detect_delimiter, "
          "column_names, either_decimal_mark) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,1,?15,?16,?17,?18) "
          "ON CONFLICT (id) DO UPDATE SET name = excluded.name, description = excluded.description, "
          "delimiter = excluded.delimiter, has_header = excluded.has_header, date_column = excluded.date_column, "
          "date_format = excluded.date_format, amount_column = excluded.amount_column, "
          "description_column = excluded.description_column, "
          "counterparty_name_column = excluded.counterparty_name_column, "
          "counterparty_iban_column = excluded.counterparty_iban_column, reference_column = excluded.reference_column, "
          "amount_is_signed = excluded.amount_is_signed, credit_debit_column = excluded.credit_debit_column, "
          "skip_lines = excluded.skip_lines, detect_delimiter = excluded.detect_delimiter, "
          "column_names = excluded.column_names, either_decimal_mark = excluded.either_decimal_mark "
          "WHERE bank_profiles.is_builtin = 1",
          {p.id, p.name, p.description, p.delimiter, p.has_header, p.date_column, p.date_format, p.amount_column,
           p.description_column, p.counterparty_name_column, p.counterparty_iban_column, p.reference_column,
           p.amount_is_signed, p.credit_debit_column, p.skip_lines, p.detect_delimiter, p.column_names,
           p.either_decimal_mark}));
    }
    return {};
  });
}

Result<void> seed_settings(Pool& pool) {
  return write_until_first_failure(pool, [](DbTransaction& tx) -> Result<void> {
    for (const DefaultSetting& s : DEFAULT_SETTINGS) {
      // A key that is already stored counts as success and not as a failing row, so on a database
      // seeded earlier the loop runs through to the keys added since.
      TRY(add_missing_setting(tx, "default", s.key, s.value, s.description));
    }
    return {};
  });
}

// Looks groups up by company and name, so a group stored under another name counts as missing.
// Unlike seed_permissions it grants nothing to a group that exists. The caller commits.
Result<void> ensure_system_groups(DbTransaction& tx, std::string_view company_id) {
  for (const SystemGroup& group : SYSTEM_GROUPS) {
    auto existing =
        TRY(tx.fetch_optional("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company_id, group.name}));
    if (!existing) TRY(create_system_group(tx, company_id, group));
  }
  return {};
}

Result<void> seed_permissions(Pool& pool) {
  // An immediate transaction takes SQLite's write lock before the first read. No other connection
  // can then change the permissions or groups between the reads below and the writes that depend
  // on them.
  auto tx = TRY(pool.begin_immediate());

  // Keys this database knew before this start. A key of a group's default set that is new to the
  // catalogue is granted to the existing system groups; a key the database knew already and that
  // a group lacks was taken away by an administrator, and stays away.
  std::set<std::string, std::less<>> known;
  // This read must stay ahead of the catalogue writes below. After them every catalogue key would
  // be found here, and no existing group would ever receive a new one.
  const std::vector<Row> known_rows = TRY(tx.fetch_all("SELECT key FROM permissions"));
  for (const Row& row : known_rows) known.insert(TRY(row.text("key")));

  // Replaces the whole row, so a changed namespace or description returns to the catalogue's text.
  // Stored keys that the catalogue does not list are left in place.
  for (const PermissionEntry& entry : ALL_PERMISSIONS) {
    TRY(tx.execute("INSERT OR REPLACE INTO permissions (key, namespace, description) VALUES (?1, ?2, ?3)",
                   {entry.key, entry.ns, entry.description}));
  }

  // Unreadable companies: no groups are seeded this time, which is not a failure of the step.
  auto companies = tx.fetch_all("SELECT id FROM companies");
  std::vector<std::string> additions;  // logged once the transaction holds
  if (companies) {
    for (const Row& company_row : *companies) {
      const std::string company = TRY(company_row.text("id"));
      for (const SystemGroup& group : SYSTEM_GROUPS) {
        auto defaults = default_group_permissions(group.name);
        auto existing =
            TRY(tx.fetch_optional("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company, group.name}));
        if (!existing) {
          TRY(create_system_group(tx, company, group));
          // A group just created already holds its full default set, new keys included, so the
          // additions below would find nothing to do and there is nothing to log.
          continue;
        }
        const std::string group_id = TRY(existing->text("id"));
        std::vector<std::string_view> added;
        for (std::string_view key : defaults) {
          // Say the default set is a, b and c, the database knew a and b, and the group holds only
          // a. Then a and b are skipped, b stays revoked, and only c is inserted.
          if (known.contains(key)) continue;
          auto inserted = TRY(tx.execute(
              "INSERT OR IGNORE INTO group_permissions (company_id, group_id, permission_key) VALUES (?1, ?2, ?3)",
              {company, group_id, key}));
          // The count is 0 when the group already had the key and the insert was ignored, so the
          // log names only real additions.
          if (inserted > 0) added.push_back(key);
        }
        if (!added.empty()) {
          additions.push_back(fmt::format("System group {} of company {}: new permissions added: {}", group.name,
                                          company, join(added)));
        }
      }
    }
  }

  // The early returns above all leave before this commit, and so before the log lines are written:
  // the log never reports a grant that was not kept.
  TRY(tx.commit());
  for (const std::string& line : additions) log::info("{}", line);
  return {};
}

// There are two ways through: with neither a password nor single-user mode it only logs and
// returns false, otherwise it may write the user. A given password is used in single-user mode
// too; the random one is only for when there is none.
SeedResult<bool> seed_first_admin(Pool& pool, const AdminSeedOptions& options) {
  const bool password_given =
      options.admin_password && !options.admin_password->empty() && is_valid_utf8(*options.admin_password);

  if (!password_given && !options.single_user) {
    log::info("Database initialized at {}", options.database_url);
    // The hint is only true while nobody can log in; an unreadable count gives it anyway.
    auto users = pool.fetch_int("SELECT COUNT(*) FROM users");
    // An unreadable count is no failure on this path, because nothing is going to be written. The
    // test for it must come first, as the count may be read only when there is one.
    if (!users || *users == 0) {
      log::info(
          "Geen ADMIN_PASSWORD gezet en geen users — maak de eerste beheerder met POST /api/v1/auth/setup vanaf "
          "deze machine (zie /docs-raw/guide.html)");
    }
    return false;
  }

  // Hashing costs tens of milliseconds and ~20 MiB: only when a user may be written.
  // ensure_admin_user counts again inside its transaction.
  auto users = pool.fetch_int("SELECT COUNT(*) FROM users");
  // Here the count decides whether an account is written, so failing to read it stops the start.
  if (!users) return seed_failure(kFailedCreateAdminUser, std::move(users));

  bool created = false;
  if (*users == 0) {
    // In single-user mode nobody logs in with a password; a random one that nobody ever sees
    // keeps the account closed to password log-ins.
    std::string password;
    if (password_given) {
      password = *options.admin_password;
    } else {
      auto random = crypto::new_uuid_v4();
      // A failure to get random text is reported under the hashing text, the closest of the four
      // fixed ones.
      if (!random) return seed_failure(kFailedHashAdminPassword, std::move(random));
      password = std::move(*random);
    }
    auto hash = crypto::hash_password(password);
    if (!hash) return seed_failure(kFailedHashAdminPassword, std::move(hash));
    auto made = ensure_admin_user(pool, "admin", *hash);
    if (!made) return seed_failure(kFailedCreateAdminUser, std::move(made));
    // This can still be false: if another process added a user after the count above,
    // ensure_admin_user sees it and writes nothing, and the log then claims no new account.
    created = *made;
  }

  log::info("Database initialized at {}", options.database_url);
  if (created) {
    if (password_given) {
      log::info("Admin account aangemaakt met het opgegeven wachtwoord");
    } else {
      log::info("Single-user kiosk: lokale admin aangemaakt (willekeurig wachtwoord)");
    }
  }
  return created;
}

SeedResult<void> run_seeds(Pool& pool, const AdminSeedOptions& options) {
  if (auto companies = seed_companies(pool); !companies) return companies;
  // A failing statement in these three ends only its own step; the next start tries again.
  (void)seed_bank_profiles(pool);
  (void)seed_settings(pool);
  (void)seed_permissions(pool);
  // The permission step must have made the "Admin" group of "default" by now. If its failure was
  // passed over on a new database, creating the administrator fails here and stops the start after
  // all. The error is wrapped again because the two result types differ in their value.
  if (auto admin = seed_first_admin(pool, options); !admin) return std::unexpected(std::move(admin).error());
  return {};
}

}  // namespace mendavor::storage
