// The start-up sequence of the server.
#include "server/run_server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "api/api_router.h"
#include "api/app_state.h"
#include "api/client_address.h"
#include "api/cors.h"
#include "api/parse_gate.h"
#include "backup/backup_files.h"
#include "core/log.h"
#include "core/validation.h"
#include "core/version.h"
#include "http/front_end.h"
#include "http/listen_config.h"
#include "http/server.h"
#include "integrations/context.h"
#include "integrations/registry.h"
#include "secrets/master_key.h"
#include "server/config_env.h"
#include "server/database_lock.h"
#include "server/loops.h"
#include "server/startup_files.h"
#include "server/supervisor.h"
#include "settings/restart.h"
#include "storage/company_batches.h"
#include "storage/migrations.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"
#include "storage/statistics.h"

namespace mendavor::server {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

[[noreturn]] void fatal(std::string_view what, std::string_view cause) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(cause.size()),
               cause.data());
  std::fflush(stderr);
  std::_Exit(1);
}

// "<text>: <first cause>" for the errors whose text names the failed step.
[[noreturn]] void fatal(const DomainError& error) {
  fatal(error.text(), error.causes().empty() ? std::string_view{} : std::string_view(error.causes().front()));
}

void start_logging(const std::filesystem::path& working_directory) {
  log::init(env("MENDAVOR_LOG").value_or(""));
  auto folder = choose_log_folder(env("DATABASE_URL"), env("APPDATA"), working_directory);
  log::open_file(folder / "mendavor.log");  // without a file, the console alone
  log::info("Mendavor v{} starting...", kProgramVersion);
}

std::filesystem::path current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace

bool single_user_from_env() {
  auto value = env("MENDAVOR_SINGLE_USER");
  if (!value) return false;
  auto trimmed = trim_white_space(*value);
  return trimmed == "1" || trimmed == "on" || trimmed == "yes" || trimmed == "true";
}

int run_server() {
  auto cwd = current_directory();
  load_config_env(executable_folder(), cwd);
  start_logging(cwd);

  // The API's settings are checked before the database is touched: a bad value stops the start.
  auto cors = api::CorsPolicy::from_env(env("MENDAVOR_CORS_ORIGINS"));
  if (!cors) fatal("Invalid MENDAVOR_CORS_ORIGINS", cors.error().text());
  auto trusted_proxies = api::TrustedProxies::parse(env("MENDAVOR_TRUSTED_PROXIES").value_or(""));
  if (!trusted_proxies) fatal("Invalid MENDAVOR_TRUSTED_PROXIES", trusted_proxies.error().text());
  if (auto text = env(secrets::kMasterKeyEnvironment.data()); text && !text->empty()) {
    auto key = secrets::decode_master_key(*text);
    if (!key) fatal("Invalid MENDAVOR_MASTER_KEY", key.error().message());
  }
  auto proxies = std::make_shared<const api::TrustedProxies>(std::move(*trusted_proxies));
  auto per_address =
      http::resolve_connections_per_address(http::process_environment(), http::ServerOptions{}.max_connections);
  if (!per_address) fatal(per_address.error());

  std::string url = env("DATABASE_URL").value_or(std::string(kDefaultDatabaseUrl));
  if (url.starts_with("sqlite:./")) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(database_path(url)).parent_path(), ec);
  }
  std::string db_path = database_path(url);
  // Taken before the hand-over file is swapped in: a second server must not touch the files at all.
  std::optional<DatabaseLock> database_lock;
  if (db_path != ":memory:") {
    auto locked = DatabaseLock::take(db_path);
    if (!locked && locked.error().is(DomainError::Kind::Conflict)) {
      fatal("Another Mendavor server already uses this database", locked.error().text());
    }
    if (locked) {
      database_lock.emplace(std::move(*locked));
    } else {
      // A folder where no lock file can be made: the database open that follows names the cause.
      log::warn("The database lock file cannot be made: {}", locked.error().text());
    }
  }
  activate_pending_restore(db_path);

  auto opened = ledger::open_books(url);
  if (!opened) fatal("Failed to connect to database", opened.error().message());
  ledger::Books storage = *opened;
  storage::migrate(storage.pool());
  // Bulk work that the last run left half-done (its company hidden all along) goes before any
  // seed or route could see the company.
  if (auto deleted = storage::delete_unfinished_companies(storage.pool()); !deleted) {
    log::error("The unfinished companies could not all be deleted: {}", deleted.error().text());
  }
  storage::refresh_unanalysed_books(storage.pool());
  storage::check_company_integrity(storage.pool());

  bool single_user = single_user_from_env();
  auto environment = http::process_environment();
  auto listen = http::resolve_listen_address(environment);
  if (!listen) fatal(listen.error());
  // Single-user mode skips the login, so it may only ever be reachable from this machine.
  if (single_user && !listen->loopback) {
    fatal("MENDAVOR_SINGLE_USER requires a loopback MENDAVOR_BIND", listen->socket_address());
  }

  storage::AdminSeedOptions seed_options;
  seed_options.admin_password = env("ADMIN_PASSWORD");
  seed_options.single_user = single_user;
  seed_options.database_url = url;
  if (auto seeded = storage::run_seeds(storage.pool(), seed_options); !seeded) {
    fatal(seeded.error().what, seeded.error().cause.message());
  }

  auto master_key = secrets::load_or_create_master_key(storage.pool(), db_path);
  if (!master_key) fatal("integraties: master-key initialisatie mislukt", master_key.error().message());
  auto context = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
      storage, *master_key, std::make_shared<const integrations::Registry>(integrations::build_provider_registry())});

  // No backup runs yet: whatever temporary copy lies in the folder was left by one that was killed.
  backup::remove_backup_temporaries(backup::resolve_backup_dir(storage.pool(), db_path));

  Supervisor loops;
  start_background_loops(loops, context, db_path);

  if (single_user) log::info("Single-user mode enabled (MENDAVOR_SINGLE_USER): login screen will be bypassed");
  api::AppState state{.pool = storage,
                      .integrations = context,
                      .started_at = std::chrono::system_clock::now(),
                      .single_user = single_user};
  state.restart_process = settings::restart_in_background;
  state.trusted_proxies = proxies;

  auto exe_dir = http::executable_dir();
  auto static_dir = http::resolve_static_dir(environment, exe_dir);
  auto docs_dir = http::resolve_docs_dir(environment, exe_dir);
  auto router = api::api_router(std::move(state), std::move(*cors), http::make_front_end(static_dir, docs_dir));
  http::Handler app = http::with_security_headers(api::as_handler(router));

  http::ServerOptions options;
  options.address = listen->ip;
  options.port = listen->port;
  options.max_connections_per_address = *per_address;
  options.most_threads_per_caller = std::max<std::size_t>(1, storage.pool().options().max_connections - 1);
  // A caller's waits on outside services and costly parses take at most all but one of its
  // threads, so a hung service never holds its other requests: two threads at the least.
  options.threads_per_caller = std::max<std::size_t>(2, http::caller_thread_count(options));
  api::upload_parse_gate().set_slots_per_caller(options.threads_per_caller - 1);
  // A trusted reverse proxy brings every client's connections from its one address.
  options.unshared_address = [proxies](const std::string& address) { return proxies->contains(address); };
  options.body_limit = [router](const http::Request& head) { return router->body_limit(head); };
  auto server = http::Server::start(options, std::move(app));
  if (!server) fatal(server.error());
  // Only once bound: a port that is taken must not leave a listening line in the log.
  http::log_listening(*listen);
  (*server)->stop_on_signals({SIGINT, SIGTERM});
  (*server)->wait();
  loops.stop();
  log::info("Mendavor stopped");
  return 0;
}

}  // namespace mendavor::server
