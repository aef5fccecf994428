// The backup routes of the settings module in-process, on the test's database file: backup now,
// list, delete, download, preview, restore (list and upload) and restore as scenario, who may use
// them, and what each leaves on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "api/api_fixture.h"
#include "backup/backup_crypto.h"
#include "backup/backup_files.h"
#include "ledger/books.h"

namespace mendavor::api::testing {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kBooking =
    R"({"company_id":"default","id":0,"journal_id":"INK","description":"Laatste boeking","period_number":3,"fiscal_year":2024,)"
    R"("date":"2024-03-05","lines":[)"
    R"({"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":"10.00","debit_credit":"Debit"},)"
    R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c","amount":"10.00","debit_credit":"Credit"}]})";

constexpr std::string_view kInstruction =
    "Sluit de applicatie en start opnieuw. Bij opstart wordt de backup geactiveerd.";

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `text` inside a JSON string: backslashes doubled (the names here hold no other special character).
std::string json_text(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::uint32_t big_endian_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// A multipart form of (name, filename or none, bytes) parts.
struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::string bytes;
};
std::string form(std::initializer_list<FormPart> parts) {
  std::string body;
  for (const FormPart& part : parts) {
    body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.filename) body += "; filename=\"" + *part.filename + "\"";
    body += "\r\n\r\n" + part.bytes + "\r\n";
  }
  return body + "--XyZ--\r\n";
}

class BackupRoutesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    seed_accounts({"1600", "4000"});
    ASSERT_TRUE(fs::create_directory(dir_ / "tmp"));
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    keeper_ = session_header(add_session(add_user("keeper", {{"default", "Boekhouder"}})));
    auto booked =
        call_json("POST", "/api/v1/journals/book?company_id=default&force=true", {admin_}, std::string(kBooking));
    ASSERT_EQ(booked.status, 200) << booked.body;
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ApiTest::TearDown();
  }

  fs::path folder() const { return dir_ / "backups"; }
  fs::path pending() const { return dir_ / "pending_restore.db"; }

  http::Response post(std::string_view target, std::string body, std::pair<std::string, std::string> who = {}) {
    if (who.first.empty()) who = admin_;
    return call_json("POST", target, {who}, std::move(body));
  }
  http::Response upload(std::string body, bool over_limit = false) {
    auto request = make_request("POST", "/api/v1/settings/backup/restore",
                                {admin_, {"content-type", "multipart/form-data; boundary=XyZ"}}, std::move(body));
    request.body_over_limit = over_limit;
    return call(std::move(request));
  }
  // A stored plain backup of the books as they stand, under `name`.
  Bytes store_backup(std::string_view name) {
    fs::create_directories(folder());
    fs::path target = dir_ / ("copy-" + std::string(name));
    EXPECT_TRUE(pool().execute("VACUUM INTO ?1", {target.string()}));
    fs::rename(target, folder() / std::string(name));
    return read_bytes(folder() / std::string(name));
  }
  std::string monitor(std::string_view key) {
    auto value = pool().fetch_optional("SELECT value FROM settings WHERE company_id = 'default' AND key = ?1", {key});
    return value && *value ? (*value)->lenient_text("value").value_or("") : "(none)";
  }
  static std::string param(const http::Response& response, std::string_view name) {
    const json::Value body = body_json(response);
    const json::Value* params = body.find("error_params");
    const json::Value* value = params ? params->find(name) : nullptr;
    return value && value->is_string() ? value->as_string() : "(none)";
  }

  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> keeper_;
};

TEST_F(BackupRoutesTest, BackupNowWritesAPlainBackupRecordsItAndListsItFirst) {
  store_backup("mendavor_2000-01-01_00-00.db");
  auto made = post("/api/v1/settings/backup-now", "");
  ASSERT_EQ(made.status, 200) << made.body;
  const json::Value answer = body_json(made);
  const std::string name = backup::backup_file_name(backup::backup_timestamp(clock::now()), false);
  const std::string file = (folder() / name).string();
  const std::string bytes = std::to_string(fs::file_size(folder() / name));
  // The file by its name in the backup folder, not by the machine's path.
  EXPECT_TRUE(made.body.starts_with(
      fmt::format(R"({{"status":"ok","file":"{}","bytes":{},"encrypted":false,"duration_ms":)", name, bytes)))
      << made.body;
  EXPECT_EQ(monitor("monitor.last_backup_status"), "ok");
  EXPECT_EQ(monitor("monitor.last_backup_bytes"), bytes);
  EXPECT_EQ(monitor("monitor.last_backup_encrypted"), "false");

  auto list = call("GET", "/api/v1/settings/backup/list", {admin_});
  ASSERT_EQ(list.status, 200);
  const json::Value listed = body_json(list);
  EXPECT_EQ(listed.find("backup_dir")->as_string(), folder().string());
  const auto& items = listed.find("items")->as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].find("filename")->as_string(), name);
  EXPECT_EQ(items[0].find("path")->as_string(), file);
  EXPECT_EQ(items[1].find("filename")->as_string(), "mendavor_2000-01-01_00-00.db");
  EXPECT_TRUE(items[0].find("modified")->as_string().ends_with("+00:00"));
}

TEST_F(BackupRoutesTest, WithABackupPasswordTheBackupIsSealed) {
  set("backup_encryption_password", "geheim");
  auto made = post("/api/v1/settings/backup-now", "");
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string file = body_json(made).find("file")->as_string();
  EXPECT_TRUE(file.ends_with(".db.enc")) << file;
  EXPECT_NE(made.body.find(R"("encrypted":true)"), std::string::npos);
  const std::string sealed = text_of(read_bytes(folder() / file));
  ASSERT_GE(sealed.size(), 64u);
  EXPECT_EQ(sealed.substr(0, 8), "BKHBAK01");
  EXPECT_EQ(big_endian_at(sealed, 8), 65536u);
  EXPECT_EQ(big_endian_at(sealed, 12), 3u);
  EXPECT_EQ(big_endian_at(sealed, 16), 1u);
  EXPECT_EQ(monitor("monitor.last_backup_encrypted"), "true");
}

TEST_F(BackupRoutesTest, NamesOutsideTheRulesAreRefusedBeforeAnythingIsRead) {
  store_backup("mendavor_x.db");
  const char* bad[] = {
      "../mendavor_x.db", " mendavor_x.db", "mendavor_a..db", "sub/mendavor_x.db", "mendavor_x.txt", "backup.db", "",
      "mendavor_x.DB",    "mendavor\\x.db"};
  for (const char* route : {"delete", "preview", "restore-from-list", "restore-as-scenario"}) {
    for (const char* name : bad) {
      SCOPED_TRACE(fmt::format("{} {}", route, name));
      auto refused = post(fmt::format("/api/v1/settings/backup/{}", route),
                          fmt::format(R"({{"filename":"{}"}})", json_text(name)));
      EXPECT_EQ(refused.status, 400);
      EXPECT_EQ(error_key(refused), "error.backup.invalid_filename");
    }
    auto missing = post(fmt::format("/api/v1/settings/backup/{}", route), R"({"filename":"mendavor_none.db"})");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(param(missing, "entity"), "Backup");
    EXPECT_EQ(param(missing, "id"), "mendavor_none.db");
  }
  EXPECT_TRUE(fs::exists(folder() / "mendavor_x.db"));
  auto deleted = post("/api/v1/settings/backup/delete", R"({"filename":"mendavor_x.db"})");
  EXPECT_EQ(deleted.body, R"({"status":"deleted","filename":"mendavor_x.db"})");
  EXPECT_FALSE(fs::exists(folder() / "mendavor_x.db"));
}

TEST_F(BackupRoutesTest, TheDownloadSendsALiveSnapshotOrAStoredFile) {
  clock::set_for_testing(*clock::parse_rfc3339("2024-01-31T14:25:01+00:00"));
  auto live = call("GET", "/api/v1/settings/backup/download", {admin_});
  ASSERT_EQ(live.status, 200) << live.body;
  EXPECT_EQ(live.headers.get("content-type"), "application/octet-stream");
  std::tm local{};
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(clock::now().time_since_epoch())));
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  EXPECT_EQ(live.headers.get("content-disposition"),
            fmt::format("attachment; filename=\"mendavor_live_{}.db\"", stamp));
  write_bytes(dir_ / "downloaded.db", Bytes(live.body.begin(), live.body.end()));
  {
    auto opened = ledger::open_books("sqlite:" + (dir_ / "downloaded.db").string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(
        opened->pool().fetch_int("SELECT COUNT(*) FROM transactions WHERE description = 'Laatste boeking'").value_or(0),
        1);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));

  for (const char* name : {"a/b.db", "a%5Cb.db", "..%2Fbooks.db", "mendavor..db"}) {
    auto refused = call("GET", fmt::format("/api/v1/settings/backup/download?filename={}", name), {admin_});
    EXPECT_EQ(refused.status, 400) << name;
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "Ongeldige bestandsnaam") << name;
  }
  auto missing = call("GET", "/api/v1/settings/backup/download?filename=mendavor_none.db", {admin_});
  EXPECT_EQ(missing.status, 404);
  // The answer names the file as asked, never the folder it was looked for in.
  EXPECT_EQ(missing.body, R"({"error":"Backup file 'mendavor_none.db' not found","error_key":"error.not_found",)"
                          R"("error_params":{"entity":"Backup file","id":"mendavor_none.db"}})");

  // With a password a plain stored backup leaves sealed, and a sealed one as it lies.
  const Bytes stored = store_backup("mendavor_2024-01-31_14-25.db");
  set("backup_encryption_password", "geheim");
  auto sealed = call("GET", "/api/v1/settings/backup/download?filename=mendavor_2024-01-31_14-25.db", {admin_});
  ASSERT_EQ(sealed.status, 200);
  EXPECT_EQ(sealed.headers.get("content-disposition"), "attachment; filename=\"mendavor_2024-01-31_14-25.db.enc\"");
  auto opened = backup::decrypt_backup(Bytes(sealed.body.begin(), sealed.body.end()), "geheim");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, stored);
  write_bytes(folder() / "mendavor_y.db.enc", Bytes(sealed.body.begin(), sealed.body.end()));
  auto as_is = call("GET", "/api/v1/settings/backup/download?filename=mendavor_y.db.enc", {admin_});
  EXPECT_EQ(as_is.body, sealed.body);
  EXPECT_EQ(as_is.headers.get("content-disposition"), "attachment; filename=\"mendavor_y.db.enc\"");
}

TEST_F(BackupRoutesTest, ThePreviewComparesTenTablesWithTheLiveBooks) {
  store_backup("mendavor_2024-01-01_00-00.db");
  auto booked =
      call_json("POST", "/api/v1/journals/book?company_id=default&force=true", {admin_}, std::string(kBooking));
  ASSERT_EQ(booked.status, 200);
  auto preview = post("/api/v1/settings/backup/preview", R"({"filename":"mendavor_2024-01-01_00-00.db"})");
  ASSERT_EQ(preview.status, 200) << preview.body;
  const json::Value answer = body_json(preview);
  EXPECT_EQ(answer.find("filename")->as_string(), "mendavor_2024-01-01_00-00.db");
  EXPECT_EQ(static_cast<std::uintmax_t>(answer.find("bytes")->as_i64().value_or(-1)),
            fs::file_size(folder() / "mendavor_2024-01-01_00-00.db"));
  const auto& tables = answer.find("tables")->as_array();
  ASSERT_EQ(tables.size(), 10u);
  for (const json::Value& row : tables) {
    EXPECT_EQ(row.find("delta")->as_i64().value_or(-1),
              row.find("current")->as_i64().value_or(-1) - row.find("backup")->as_i64().value_or(-1));
  }
  EXPECT_EQ(tables[0].find("table")->as_string(), "transactions");
  EXPECT_EQ(tables[0].find("delta")->as_i64().value_or(-1), 1);
  EXPECT_NE(preview.body.find(R"("fiscal_years_backup":[[2024,10.0]],"fiscal_years_current":[[2024,20.0]])"),
            std::string::npos)
      << preview.body;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(BackupRoutesTest, ARestoreFromTheListOrAnUploadBecomesTheHandOverFile) {
  const Bytes plain = store_backup("mendavor_2024-01-01_00-00.db");
  auto listed = post("/api/v1/settings/backup/restore-from-list", R"({"filename":"mendavor_2024-01-01_00-00.db"})");
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(listed.body, fmt::format(R"({{"status":"pending","filename":"mendavor_2024-01-01_00-00.db","bytes":{},)"
                                     R"("pending_path":"{}","instruction":"{}"}})",
                                     plain.size(), "pending_restore.db", kInstruction))
      << "the answer names the file within its folder, never where the server keeps its files";
  EXPECT_EQ(read_bytes(pending()), plain);

  // An upload of another image replaces it byte for byte; the part's name does not matter.
  auto booked =
      call_json("POST", "/api/v1/journals/book?company_id=default&force=true", {admin_}, std::string(kBooking));
  ASSERT_EQ(booked.status, 200);
  const Bytes newer = store_backup("mendavor_newer.db");
  auto uploaded = upload(form({{"file", "plain.db", text_of(newer)}}));
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  EXPECT_EQ(uploaded.body, fmt::format(R"({{"status":"pending","filename":"plain.db","bytes":{},)"
                                       R"("pending_path":"{}","instruction":"{}"}})",
                                       newer.size(), "pending_restore.db", kInstruction));
  EXPECT_EQ(read_bytes(pending()), newer);

  // Every refusal leaves the hand-over file as it was.
  auto sealed = backup::encrypt_backup(plain, "geheim");
  ASSERT_TRUE(sealed);
  std::string no_lanes = text_of(*sealed);
  no_lanes[16] = no_lanes[17] = no_lanes[18] = no_lanes[19] = '\0';
  const struct {
    const char* what;
    std::string body;
    bool over_limit;
    int status;
    std::string error;
  } refusals[] = {
      {"only a password", form({{"password", std::nullopt, "geheim"}}), false, 400, "Geen bestand ontvangen"},
      {"no parts", "--XyZ--\r\n", false, 400, "Geen bestand ontvangen"},
      {"ten bytes", form({{"file", "x.db", "0123456789"}}), false, 400, "Dit is geen geldig SQLite backup-bestand"},
      {"sealed without any password", form({{"file", "x.db.enc", text_of(*sealed)}}), false, 400,
       "error.backup.password_required"},
      {"sealed with a wrong password",
       form({{"password", std::nullopt, "fout"}, {"file", "x.db.enc", text_of(*sealed)}}), false, 400,
       "error.backup.wrong_password"},
      {"zero lanes", form({{"file", "x.db.enc", no_lanes}, {"password", std::nullopt, "geheim"}}), false, 400,
       "error.backup.decrypt_failed|msg=Key derivation mislukt: not enough threads"},
      {"a broken form", "--XyZ\r\nno head end", false, 400,
       "Upload error: Error parsing `multipart/form-data` request"},
      {"over the limit", form({{"file", "big.db", text_of(newer)}}), true, 400,
       "read: Error parsing `multipart/form-data` request"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    auto refused = upload(c.body, c.over_limit);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(body_json(refused).find("error")->as_string(), c.error) << refused.body;
  }
  auto lanes = upload(form({{"file", "x.db.enc", no_lanes}, {"password", std::nullopt, "geheim"}}));
  EXPECT_EQ(param(lanes, "msg"), "Key derivation mislukt: not enough threads");
  EXPECT_EQ(error_key(upload(form({{"file", "big.db", text_of(newer)}}), true)), "error.import");
  EXPECT_EQ(read_bytes(pending()), newer);

  // A sealed upload with its password leaves the plain image; the password part may come first.
  auto opened = upload(form({{"password", std::nullopt, "geheim"}, {"backup", "x.db.enc", text_of(*sealed)}}));
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_EQ(read_bytes(pending()), plain);
  EXPECT_EQ(
      call("POST", "/api/v1/settings/backup/restore", {admin_, {"content-type", "application/json"}}, "{}").status,
      400);
}

// The transport holds the upload to 256 MiB and hands a larger body over cut short, so that the
// route answers it as an unreadable upload (above) instead of the transport's bare 413.
TEST(BackupRouteTableTest, TheRestoreUploadTakesADatabaseOfUpTo256MiB) {
  Router router;
  mount_api_routes(router);
  std::optional<http::BodyLimit> limit;
  for (const Endpoint* endpoint : router.endpoints()) {
    if (endpoint->method == "POST" && endpoint->path == "/api/v1/settings/backup/restore") limit = endpoint->body_limit;
  }
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->max_bytes, 256u * 1024 * 1024);
  EXPECT_EQ(limit->exceeded, http::BodyLimit::Exceeded::deliver);
}

TEST_F(BackupRoutesTest, RestoreAsScenarioMakesANewCompanyFromTheBackup) {
  store_backup("mendavor_2024-01-01_00-00.db");
  clock::set_for_testing(*clock::parse_rfc3339("2024-01-31T14:25:01+00:00"));
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  auto refused = post("/api/v1/settings/backup/restore-as-scenario",
                      R"({"filename":"mendavor_2024-01-01_00-00.db","source_company_id":"nope"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.backup.source_company_not_in_backup");
  EXPECT_EQ(param(refused, "company"), "nope");
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);

  auto made = post("/api/v1/settings/backup/restore-as-scenario", R"({"filename":"mendavor_2024-01-01_00-00.db"})");
  ASSERT_EQ(made.status, 200) << made.body;
  const json::Value answer = body_json(made);
  EXPECT_EQ(answer.find("status")->as_string(), "created");
  EXPECT_EQ(answer.find("scenario_id")->as_string(), "default__bak_20240131_142501");
  EXPECT_EQ(answer.find("parent_company_id")->as_string(), "default");
  EXPECT_EQ(answer.find("label")->as_string(), "Backup mendavor_2024-01-01_00-00.db");
  EXPECT_EQ(answer.find("source_company_in_backup")->as_string(), "default");
  EXPECT_EQ(answer.find("rows_copied")->as_object().size(), 15u);
  EXPECT_EQ(answer.find("rows_copied")->find("transactions")->as_i64().value_or(-1), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default__bak_20240131_142501'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'backup_restore_as_scenario' AND company_id = "
                  "'default' AND entity_id = 'default__bak_20240131_142501' AND details = "
                  "'from=mendavor_2024-01-01_00-00.db src_company=default'"),
            1);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));

  // A second restore of the company within the same second is a scenario of its own.
  auto again = post("/api/v1/settings/backup/restore-as-scenario", R"({"filename":"mendavor_2024-01-01_00-00.db"})");
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(body_json(again).find("scenario_id")->as_string(), "default__bak_20240131_142501_2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default__bak_20240131_142501_2'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE company_id = 'default__bak_20240131_142501'"), 1);
}

TEST_F(BackupRoutesTest, ABookkeeperIsRefusedOnEveryRouteAndChangesNothing) {
  store_backup("mendavor_2024-01-01_00-00.db");
  fs::copy_file(folder() / "mendavor_2024-01-01_00-00.db", pending());
  const std::int64_t companies = count("SELECT COUNT(*) FROM companies");
  const std::string named = R"({"filename":"mendavor_2024-01-01_00-00.db"})";
  const std::pair<std::string_view, std::string> posts[] = {
      {"/api/v1/settings/backup-now", ""},
      {"/api/v1/settings/backup/delete", named},
      {"/api/v1/settings/backup/preview", named},
      {"/api/v1/settings/backup/restore-from-list", named},
      {"/api/v1/settings/backup/restore-as-scenario", named},
  };
  for (const auto& [target, body] : posts) {
    auto refused = post(target, body, keeper_);
    EXPECT_EQ(refused.status, 403) << target;
    EXPECT_EQ(body_json(refused).find("error")->as_string(), "error.access_denied.admin_only") << target;
  }
  for (const char* target : {"/api/v1/settings/backup/list", "/api/v1/settings/backup/download",
                             "/api/v1/settings/backup/download?filename=mendavor_2024-01-01_00-00.db"}) {
    EXPECT_EQ(call("GET", target, {keeper_}).status, 403) << target;
  }
  auto request = make_request("POST", "/api/v1/settings/backup/restore",
                              {keeper_, {"content-type", "multipart/form-data; boundary=XyZ"}},
                              form({{"file", "x.db", "0123456789"}}));
  EXPECT_EQ(call(std::move(request)).status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), companies);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
  EXPECT_EQ(read_bytes(pending()), read_bytes(folder() / "mendavor_2024-01-01_00-00.db"));
}

}  // namespace
}  // namespace mendavor::api::testing
