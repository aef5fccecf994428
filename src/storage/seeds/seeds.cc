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

namespace mendavor::storage {
namespace {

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
};

constexpr std::nullopt_t none = std::nullopt;

// Column positions count from 0; an empty optional is a column the bank's file does not have.
// clang-format off
const BankProfile BUILTIN_BANK_PROFILES[] = {
    {"camt053", "CAMT.053 (XML)", "Standard XML format, all Dutch banks", ",", 1, 0, "%Y-%m-%d", 1, 2, none, none, none, 1, none},
    {"ing", "ING Bank", "Semicolon-separated, date YYYYMMDD, Af/Bij column", ";", 1, 0, "%Y%m%d", 6, 8, 1, 3, none, 0, 5},
    {"rabo", "Rabobank", "Comma-separated, signed amounts, no header", ",", 0, 4, "%Y-%m-%d", 6, 18, 9, 8, none, 1, none},
    {"abn", "ABN AMRO", "Tab-separated, signed amounts", "\t", 1, 0, "%Y%m%d", 6, 7, none, 1, none, 1, none},
    {"knab", "KNAB", "Semicolon-separated, date DD-MM-YYYY, CreditDebit column", ";", 1, 1, "%d-%m-%Y", 4, 9, 6, 5, 14, 0, 3},
    {"sns", "SNS Bank", "Comma-separated, no header, signed amounts", ",", 0, 0, "%d-%m-%Y", 6, 15, 3, 2, none, 1, none},
    {"asn", "ASN Bank", "Same format as SNS Bank (de Volksbank)", ",", 0, 0, "%d-%m-%Y", 6, 15, 3, 2, none, 1, none},
    {"triodos", "Triodos Bank", "Comma-separated, Debit/Credit column, date DD-MM-YYYY", ",", 1, 0, "%d-%m-%Y", 2, 7, 4, 5, none, 0, 3},
    {"bunq", "bunq", "Comma-separated, signed amounts", ",", 1, 0, "%Y-%m-%d", 5, 1, 3, none, none, 1, none},
    {"regiobank", "RegioBank", "Same format as SNS Bank (de Volksbank)", ",", 0, 0, "%d-%m-%Y", 6, 15, 3, 2, none, 1, none},
};
// clang-format on

template <class T>
std::unexpected<SeedFailure> seed_failure(std::string_view what, std::expected<T, DomainError>&& result) {
  return std::unexpected(SeedFailure{what, std::move(result).error()});
}

// Runs `body` in one transaction and commits what it wrote, also when it stopped at a failing
// statement (SQLite undoes only that statement). One commit instead of one per row keeps the
// start fast.
template <class Body>
Result<void> write_until_first_failure(Pool& pool, Body&& body) {
  auto tx = TRY(pool.begin());
  Result<void> outcome = body(tx);
  Result<void> committed = tx.commit();
  if (!outcome) return outcome;
  return committed;
}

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
    for (const BankProfile& p : BUILTIN_BANK_PROFILES) {
      TRY(tx.execute(
          "INSERT OR IGNORE INTO bank_profiles (id, name, description, delimiter, has_header, date_column, "
          "date_format, amount_column, description_column, counterparty_name_column, counterparty_iban_column, "
          "reference_column, amount_is_signed, credit_debit_column, is_builtin) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,1)",
          {p.id, p.name, p.description, p.delimiter, p.has_header, p.date_column, p.date_format, p.amount_column,
           p.description_column, p.counterparty_name_column, p.counterparty_iban_column, p.reference_column,
           p.amount_is_signed, p.credit_debit_column}));
    }
    return {};
  });
}

Result<void> seed_settings(Pool& pool) {
  return write_until_first_failure(pool, [](DbTransaction& tx) -> Result<void> {
    for (const DefaultSetting& s : DEFAULT_SETTINGS) {
      TRY(
          tx.execute("INSERT OR IGNORE INTO settings (company_id, key, value, description) "
                     "VALUES ('default', ?1, ?2, ?3)",
                     {s.key, s.value, s.description}));
    }
    return {};
  });
}

Result<void> ensure_system_groups(DbTransaction& tx, std::string_view company_id) {
  for (const SystemGroup& group : SYSTEM_GROUPS) {
    auto existing =
        TRY(tx.fetch_optional("SELECT id FROM groups WHERE company_id = ?1 AND name = ?2", {company_id, group.name}));
    if (!existing) TRY(create_system_group(tx, company_id, group));
  }
  return {};
}

Result<void> seed_permissions(Pool& pool) {
  auto tx = TRY(pool.begin_immediate());

  // Keys this database knew before this start. A key of a group's default set that is new to the
  // catalogue is granted to the existing system groups; a key the database knew already and that
  // a group lacks was taken away by an administrator, and stays away.
  std::set<std::string, std::less<>> known;
  const std::vector<Row> known_rows = TRY(tx.fetch_all("SELECT key FROM permissions"));
  for (const Row& row : known_rows) known.insert(TRY(row.text("key")));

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
          continue;
        }
        const std::string group_id = TRY(existing->text("id"));
        std::vector<std::string_view> added;
        for (std::string_view key : defaults) {
          if (known.contains(key)) continue;
          auto inserted = TRY(tx.execute(
              "INSERT OR IGNORE INTO group_permissions (company_id, group_id, permission_key) VALUES (?1, ?2, ?3)",
              {company, group_id, key}));
          if (inserted > 0) added.push_back(key);
        }
        if (!added.empty()) {
          additions.push_back(fmt::format("System group {} of company {}: new permissions added: {}", group.name,
                                          company, join(added)));
        }
      }
    }
  }

  TRY(tx.commit());
  for (const std::string& line : additions) log::info("{}", line);
  return {};
}

SeedResult<bool> seed_first_admin(Pool& pool, const AdminSeedOptions& options) {
  const bool password_given =
      options.admin_password && !options.admin_password->empty() && is_valid_utf8(*options.admin_password);

  if (!password_given && !options.single_user) {
    log::info("Database initialized at {}", options.database_url);
    // The hint is only true while nobody can log in; an unreadable count gives it anyway.
    auto users = pool.fetch_int("SELECT COUNT(*) FROM users");
    if (!users || *users == 0) {
      log::info(
          "Geen ADMIN_PASSWORD gezet en geen users — de first-run setup-wizard verschijnt bij het openen van de "
          "loginpagina");
    }
    return false;
  }

  // Hashing costs tens of milliseconds and ~20 MiB: only when a user may be written.
  // ensure_admin_user counts again inside its transaction.
  auto users = pool.fetch_int("SELECT COUNT(*) FROM users");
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
      if (!random) return seed_failure(kFailedHashAdminPassword, std::move(random));
      password = std::move(*random);
    }
    auto hash = crypto::hash_password(password);
    if (!hash) return seed_failure(kFailedHashAdminPassword, std::move(hash));
    auto made = ensure_admin_user(pool, "admin", *hash);
    if (!made) return seed_failure(kFailedCreateAdminUser, std::move(made));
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
  if (auto admin = seed_first_admin(pool, options); !admin) return std::unexpected(std::move(admin).error());
  return {};
}

}  // namespace mendavor::storage
