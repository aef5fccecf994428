// The integrations module under /api/v1/integrations: providers and catalogue, create, update and
// delete with sealed credentials and their audit entries, the connection test, the manual sync,
// the run history, the permission checks and the one way an integration error leaves a route.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <mutex>

#include "api_fixture.h"
#include "core/log.h"
#include "integrations/context.h"
#include "integrations/credentials_cipher.h"
#include "integrations/registry.h"

namespace mendavor::api::testing {
namespace {

using integrations::IntegrationError;
using integrations::IntegrationResult;

// A provider (not in the catalogue) whose test and sync answer what the test says.
class FakeProvider final : public integrations::IntegrationProvider {
 public:
  // The registry finds the provider by this id, and add_row() uses it as the default provider of
  // its rows.
  std::string_view id() const override { return "fake"; }
  std::string_view api_version() const override { return "v0"; }
  std::string_view docs_url() const override { return "https://127.0.0.1/docs"; }
  std::vector<integrations::ConfigField> credential_fields() const override { return {}; }
  std::vector<integrations::ConfigField> config_fields() const override { return {}; }
  bool supports_sandbox() const override { return false; }
  // Keeps the token it was handed, so a test can see that the stored credentials were opened and
  // reached the provider. A token that is missing or not a string is noted as empty text.
  IntegrationResult<void> test_connection(const integrations::SyncContext& context) const override {
    const json::Value* token = context.credentials.find("token");
    seen_token = token && token->is_string() ? token->as_string() : "";
    return test_answer;
  }
  IntegrationResult<integrations::SyncOutcome> sync(const integrations::SyncContext&) const override {
    return sync_answer;
  }

  // A default result of void is a success, so the connection test passes until a test assigns a
  // failure here.
  IntegrationResult<void> test_answer{};
  // The default outcome is a sync that found nothing: both counters zero, no cursor and no note.
  IntegrationResult<integrations::SyncOutcome> sync_answer{integrations::SyncOutcome{}};
  // mutable because test_connection() is const in the provider interface and still has to note
  // what it saw.
  mutable std::string seen_token;
};

// The log lines written while it lives, with their targets.
class TargetLog {
 public:
  // Holds strings of its own, because the observer is handed views and the lines are read later.
  struct Line {
    log::Level level;
    std::string target;
    std::string message;
  };
  // The observer keeps a pointer to this object, so the object has to stay where it is until the
  // destructor takes the observer away. The filter is opened down to debug so that mentions() can
  // search more than the warnings.
  TargetLog() {
    log::set_filter("debug");
    log::set_observer([this](log::Level level, std::string_view target, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(target), std::string(message)});
    });
  }
  // The observer is removed here, before mutex_ and lines_ are destroyed. Otherwise a later log
  // line would write into an object that is gone.
  ~TargetLog() {
    log::set_observer({});
    log::set_filter("");
  }
  // Returns copies made under the lock, so a caller can go on using them while new lines arrive.
  std::vector<Line> warnings() const {
    std::lock_guard lock(mutex_);
    std::vector<Line> out;
    for (const Line& line : lines_) {
      if (line.level == log::Level::warn) out.push_back(line);
    }
    return out;
  }
  // Searches the messages of all levels that were kept, but not the targets.
  bool mentions(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_) {
      if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  // mutable so that the const readers can lock it too. The observer runs on whichever thread logs.
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

// A text that occurs nowhere else in the answers or the log, so finding it there means that
// credentials got out.
constexpr std::string_view kSecret = "geheim-9f2c41";

class IntegrationsApiTest : public ApiTest {
 protected:
  // The fake is registered on top of the built-in providers before the registry is shared, since
  // from then on it is const. use_registry() needs key_ and the pool, so the key and the base
  // SetUp come first.
  void SetUp() override {
    ApiTest::SetUp();
    key_.fill(0x24);
    fake_ = std::make_shared<FakeProvider>();
    auto registry = std::make_shared<integrations::Registry>(integrations::build_provider_registry());
    integrations::register_provider(*registry, fake_);
    use_registry(std::move(registry));
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    // The clerk's role is for default alone, though acme is in the list of companies. The tests
    // read from acme as the clerk and create there as the admin.
    clerk_ = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}}, {"default", "acme"})));
  }

  // Replaces the whole context, because it is const once it is shared, and then builds the router
  // on the new one. The key stays the same, so blobs sealed earlier can still be opened.
  void use_registry(std::shared_ptr<const integrations::Registry> registry) {
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(
        integrations::IntegrationsContext{state_.pool, key_, std::move(registry)});
    build_router();
  }

  http::Response create(std::string body, std::string_view query = "") {
    return call_json("POST", fmt::format("/api/v1/integrations{}", query), {clerk_}, std::move(body));
  }
  // Creates and returns the new id. When the create fails, the test is marked as failed and the id
  // is empty; a caller that cannot go on without it has to check for that.
  std::string create_id(std::string body, std::string_view query = "") {
    auto response = create(std::move(body), query);
    EXPECT_EQ(response.status, 200) << response.body;
    const json::Value answer = body_json(response);
    const json::Value* id = answer.find("id");
    return id && id->is_string() ? id->as_string() : "";
  }
  http::Response post(std::string_view route, std::string_view query, std::string body = "{}") {
    return call_json("POST", fmt::format("/api/v1/integrations/{}?{}", route, query), {clerk_}, std::move(body));
  }

  // An integration row of `provider` with the credentials {"token":"secret"} sealed under the key.
  void add_row(std::string_view id, std::string_view provider = "fake", std::string_view company = "default",
               bool enabled = true) {
    const std::string credentials = R"({"token":"secret"})";
    // The span does not own its bytes, so the text it covers has to be a named variable that lives
    // through the call.
    auto blob = integrations::encrypt_credentials(
        key_, std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    ASSERT_TRUE(blob);
    // The row goes straight into the table for two reasons: the create route refuses the provider
    // "fake", and a create would add an audit entry that the tests would then have to count. The
    // name is the same as the id, so rows with different ids do not clash on the name.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integrations (id, company_id, provider, name, enabled, credentials_encrypted, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?1, ?4, ?5, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        {id, company, provider, enabled, storage::Blob{*blob}}));
  }

  // Reads the stored bytes as they are, still sealed. Tests use it to see whether the column was
  // touched, and opened() to see what is in it.
  std::vector<std::uint8_t> blob_of(std::string_view id) {
    auto row = pool().fetch_optional("SELECT credentials_encrypted FROM integrations WHERE id = ?1", {id});
    EXPECT_TRUE(row && *row);
    if (!row || !*row) return {};
    const auto* blob = std::get_if<storage::Blob>(&(*row)->at(0));
    EXPECT_NE(blob, nullptr);
    return blob ? blob->bytes : std::vector<std::uint8_t>{};
  }
  // Opening with key_ is the check that the blob was sealed under that key; the returned text is
  // exactly what was sealed.
  std::string opened(std::string_view id) {
    auto plain = integrations::decrypt_credentials(key_, blob_of(id));
    EXPECT_TRUE(plain);
    return plain ? std::string(plain->begin(), plain->end()) : "";
  }

  // The domain audit entries of the integrations: "action|entity_id|details" (details "NULL").
  std::vector<std::string> audit_entries() {
    // COALESCE turns a NULL into a visible word, so an entry without details can be compared as
    // text. Sorting by id gives the order in which the entries were written, and the LIKE keeps
    // entries about other things out of the lists the tests compare.
    auto rows = pool().fetch_all(
        "SELECT action, entity_type, entity_id, COALESCE(details, 'NULL') AS details FROM audit_log "
        "WHERE action LIKE 'integration.%' ORDER BY id");
    EXPECT_TRUE(rows);
    std::vector<std::string> out;
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      EXPECT_EQ(*row.text("entity_type"), "integration");
      out.push_back(fmt::format("{}|{}|{}", *row.text("action"), *row.text("entity_id"), *row.text("details")));
    }
    return out;
  }

  // Gives the keys in document order. A value that is not an object gives an empty list, so the
  // comparison in the test fails instead of the access.
  static std::vector<std::string> keys_of(const json::Value& object) {
    std::vector<std::string> keys;
    if (object.is_object()) {
      for (const auto& [key, value] : object.as_object()) keys.push_back(key);
    }
    return keys;
  }

  // An error answer of an integration error: 400, the key alone, no params.
  static void expect_not_found(const http::Response& response, std::string_view id) {
    EXPECT_EQ(response.status, 404) << response.body;
    EXPECT_EQ(json::to_string(*body_json(response).find("error_params")),
              fmt::format(R"({{"entity":"Integration","id":"{}"}})", id))
        << response.body;
  }
  // Compares the whole body, so an extra member, a parameter or a detail of the error in the
  // answer fails the test.
  static void expect_integration_error(const http::Response& response, std::string_view key) {
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_EQ(response.body, fmt::format(R"({{"error":"{}","error_key":"{}","error_params":{{}}}})", key, key));
  }

  secrets::MasterKey key_{};
  // Shared with the registry, so a test can change the answers after the router has been built and
  // the next request sees them.
  std::shared_ptr<FakeProvider> fake_;
  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> clerk_;
};

// ---------------------------------------------------------------- providers and catalogue

TEST_F(IntegrationsApiTest, ProvidersListsTheElevenRegisteredIdsInOrder) {
  // Puts back a registry without the fake, which would otherwise appear as a twelfth provider.
  use_registry(std::make_shared<integrations::Registry>(integrations::build_provider_registry()));
  auto response = call("GET", "/api/v1/integrations/providers", {clerk_});
  ASSERT_EQ(response.status, 200) << response.body;
  std::string want;
  for (std::string_view id : {"employes", "hubspot", "loket", "mollie", "nmbrs", "pipedrive", "shopify", "stripe",
                              "tink", "woocommerce", "yapily"}) {
    // The comma goes before each entry except the first, which is recognised by the text still
    // being empty. Doubled braces are how fmt writes a single brace.
    want += fmt::format(R"({}{{"kind":"{}","label_key":"integrations.provider.{}"}})", want.empty() ? "" : ",", id, id);
  }
  EXPECT_EQ(response.body, R"({"providers":[)" + want + "]}");
}

TEST_F(IntegrationsApiTest, CatalogAnswersTwelveItemsEndingInRegistry) {
  auto response = call("GET", "/api/v1/integrations/catalog", {clerk_});
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value body = body_json(response);
  const auto& items = body.find("items")->as_array();
  // The registry of this fixture also holds the fake, yet the catalogue has twelve items: it does
  // not grow with what is registered.
  ASSERT_EQ(items.size(), 12u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto keys = keys_of(items[i]);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "label_key", "description_key", "category", "status",
                                              "supports_sandbox", "credential_fields", "config_fields", "docs_url",
                                              "in_registry"}));
    EXPECT_TRUE(items[i].find("docs_url")->is_string());
    // Eleven items have a provider in the registry and the last, at index 11, does not. That one
    // is the item "coming_soon", and a create for it is refused.
    EXPECT_EQ(items[i].find("in_registry")->as_bool(), i != 11) << i;
  }
  EXPECT_EQ(items[11].find("kind")->as_string(), "twinfield");
  EXPECT_EQ(items[11].find("status")->as_string(), "coming_soon");
  const json::Value& tink = items[2];
  // Checks the position before the fields are read, so that a change in the order shows up here
  // and not as a confusing difference in the fields.
  ASSERT_EQ(tink.find("kind")->as_string(), "tink");
  for (const json::Value& field : tink.find("credential_fields")->as_array()) {
    EXPECT_EQ(keys_of(field), (std::vector<std::string>{"id", "label_key", "kind", "required"}));
  }
}

// ---------------------------------------------------------------- create

TEST_F(IntegrationsApiTest, CreateAnswersTheIntegrationWithoutCredentialsAndSealsThem) {
  // The 125 milliseconds are there to see the fraction in the timestamps. A time on a whole second
  // is written without one, as the update test shows.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)) +
                         std::chrono::milliseconds(125));
  auto response = create(R"({"provider":"loket","name":"L1","credentials":{"api_key":"k"}})");
  ASSERT_EQ(response.status, 200) << response.body;
  const json::Value body = body_json(response);
  EXPECT_EQ(keys_of(body),
            (std::vector<std::string>{"id", "company_id", "provider", "name", "enabled", "sandbox", "config",
                                      "sync_journal_id", "sync_interval_minutes", "last_sync_at", "last_sync_status",
                                      "last_sync_error", "last_cursor", "created_at", "updated_at"}));
  const std::string id = body.find("id")->as_string();
  // 36 characters is the length of a UUID written with its hyphens. The value differs per run, so
  // the body below is compared with the id filled in.
  EXPECT_EQ(id.size(), 36u);
  // These are the defaults for what the body leaves out: enabled, no sandbox, an empty config, no
  // sync journal and an interval of 15 minutes. Both timestamps come from the same moment.
  EXPECT_EQ(
      response.body,
      fmt::format(R"({{"id":"{}","company_id":"default","provider":"loket","name":"L1","enabled":true,)"
                  R"("sandbox":false,"config":{{}},"sync_journal_id":null,"sync_interval_minutes":15,)"
                  R"("last_sync_at":null,"last_sync_status":null,"last_sync_error":null,"last_cursor":null,)"
                  R"("created_at":"2026-03-01T00:00:00.125+00:00","updated_at":"2026-03-01T00:00:00.125+00:00"}})",
                  id));
  EXPECT_EQ(opened(id), R"({"api_key":"k"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = ?1 AND config_json = '{}' AND sandbox = 0 "
                  "AND enabled = 1 AND sync_interval_minutes = 15",
                  {id}),
            1);
  // The audit details carry the provider and the name, and nothing of the credentials.
  EXPECT_EQ(audit_entries(), std::vector<std::string>{"integration.create|" + id + "|provider=loket, name=L1"});

  // JSON null is a value like any other: the blob holds the 4 bytes "null".
  const std::string with_null = create_id(R"({"provider":"loket","name":"L2","credentials":null})");
  // The 4 bytes of text become 32 in the blob, so sealing adds 28 bytes.
  EXPECT_EQ(blob_of(with_null).size(), 32u);
  EXPECT_EQ(opened(with_null), "null");
}

TEST_F(IntegrationsApiTest, CreateTakesTheBodysCompanyThenTheQuerysThenDefault) {
  // The first case has both companies and the body wins. In the second the body says null, which
  // counts as not given, so the query decides. In the third neither is there and the company is
  // default.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {R"("company_id":"acme",)", "?company_id=beta", "acme"},
      {R"("company_id":null,)", "?company_id=acme", "acme"},
      {"", "", "default"},
  };
  int n = 0;
  for (const auto& [company_member, query, want] : cases) {
    // The admin creates here because the clerk's role does not reach acme. The number makes the
    // names M1, M2 and M3: the first two land in the same company with the same provider, and a
    // repeated name would be refused.
    auto admin = call_json("POST", fmt::format("/api/v1/integrations{}", query), {admin_},
                           fmt::format(R"({{{}"provider":"mollie","name":"M{}","credentials":{{}},"sandbox":true}})",
                                       company_member, ++n));
    ASSERT_EQ(admin.status, 200) << admin.body;
    EXPECT_EQ(body_json(admin).find("company_id")->as_string(), want);
    EXPECT_TRUE(body_json(admin).find("sandbox")->as_bool());
  }
}

TEST_F(IntegrationsApiTest, CreateRefusalsStoreNothing) {
  // This row has to exist first so that the last refusal can clash with it. It is also the one row
  // and the one audit entry counted at the end.
  ASSERT_FALSE(create_id(R"({"provider":"loket","name":"dup","credentials":{}})").empty());
  // "twinfield" is in the catalogue but has no provider, which gives the config key. "fake" is the
  // other way round, registered but not in the catalogue, and is unknown, like an id in the wrong
  // case. A repeated name is caught by the storage and answers with the storage key.
  const std::tuple<std::string_view, std::string_view> refused[] = {
      {R"({"provider":"loket","name":"a","credentials":{},"sync_interval_minutes":4})", "error.integrations.config"},
      {R"({"provider":"loket","name":"a","credentials":{},"sync_interval_minutes":0})", "error.integrations.config"},
      {R"({"provider":"loket","name":"a","credentials":{},"sync_interval_minutes":-1})", "error.integrations.config"},
      {R"({"provider":"twinfield","name":"a","credentials":{}})", "error.integrations.config"},
      {R"({"provider":"Mollie","name":"a","credentials":{}})", "error.integrations.unknown_provider"},
      {R"({"provider":"nope","name":"a","credentials":{}})", "error.integrations.unknown_provider"},
      {R"({"provider":"fake","name":"a","credentials":{}})", "error.integrations.unknown_provider"},
      {R"({"provider":"loket","name":"dup","credentials":{}})", "error.integrations.storage"},
  };
  for (const auto& [body, key] : refused) {
    SCOPED_TRACE(body);
    expect_integration_error(create(std::string(body)), key);
  }
  // The readers' own plain-text refusals.
  const std::tuple<std::string_view, std::string_view> malformed[] = {
      {R"({"name":"a","credentials":{}})", "missing field `provider`"},
      {R"({"provider":"loket","credentials":{}})", "missing field `name`"},
      {R"({"provider":"loket","name":"a"})", "missing field `credentials`"},
      {R"({"provider":"loket","name":"a","credentials":{},"sandbox":null})", "expected a boolean"},
      {R"({"provider":"loket","name":"a","credentials":{},"sync_interval_minutes":null})", "expected i64"},
  };
  // These bodies fail while being read, before a provider is looked up, so the answer is plain
  // text without an error key. A null is refused for sandbox and for the interval, although
  // leaving them out is allowed.
  for (const auto& [body, text] : malformed) {
    SCOPED_TRACE(body);
    auto response = create(std::string(body));
    EXPECT_GE(response.status, 400);
    EXPECT_LT(response.status, 500);
    EXPECT_NE(response.body.find(text), std::string::npos) << response.body;
    EXPECT_EQ(response.headers.get("content-type").value_or(""), "text/plain; charset=utf-8");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations"), 1);
  EXPECT_EQ(audit_entries().size(), 1u);
  // Five is the least interval.
  EXPECT_FALSE(create_id(R"({"provider":"loket","name":"five","credentials":{},"sync_interval_minutes":5})").empty());
}

// An update holds the interval to the create's least one, so a sync cannot be set to run at every
// pass of the scheduler or never.
TEST_F(IntegrationsApiTest, UpdateRefusesAnIntervalTheCreateRefuses) {
  const std::string id = create_id(R"({"provider":"loket","name":"l","credentials":{}})");
  ASSERT_FALSE(id.empty());
  // The values are text so that they can be put into the body as they are, where they become JSON
  // numbers.
  for (std::string_view minutes : {"4", "0", "-5"}) {
    SCOPED_TRACE(minutes);
    expect_integration_error(post("update", "id=" + id, fmt::format(R"({{"sync_interval_minutes":{}}})", minutes)),
                             "error.integrations.config");
  }
  // The row still has the default of 15 from the create, so a refused update wrote nothing of the
  // interval.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE sync_interval_minutes = 15"), 1);
  auto five = post("update", "id=" + id, R"({"sync_interval_minutes":5})");
  ASSERT_EQ(five.status, 200) << five.body;
  EXPECT_EQ(body_json(five).find("sync_interval_minutes")->as_i64(), 5);
}

// ---------------------------------------------------------------- update and delete

TEST_F(IntegrationsApiTest, UpdateLaysTheBodyOverTheRowAndKeepsTheBlobUnlessGiven) {
  // OR REPLACE lets the insert succeed whether or not a journal with this key is already there.
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', "
                     "'BANK', 'Bank', 'Bank')"));
  const std::string id = create_id(
      R"({"provider":"mollie","name":"M","credentials":{"api_key":"k"},"config":{"a":1},"sync_journal_id":"BANK"})");
  // Kept as sealed bytes and not as opened text, so the comparisons below look at the column
  // itself.
  const auto blob = blob_of(id);
  // Moves the clock away from the time of the create, so that a new updated_at can be told from
  // the old one.
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(std::chrono::year{2030} / 1 / 2)));

  // An empty body still counts as an update: it moves updated_at and writes an audit entry, and
  // leaves the rest alone.
  auto kept = post("update", "id=" + id, "{}");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(blob_of(id), blob);
  EXPECT_EQ(body_json(kept).find("updated_at")->as_string(), "2030-01-02T00:00:00+00:00");
  EXPECT_EQ(body_json(kept).find("sync_journal_id")->as_string(), "BANK");
  EXPECT_EQ(json::to_string(*body_json(kept).find("config")), R"({"a":1})");

  // The provider of an integration is fixed at its creation, so the one in this body is ignored
  // without an error. The config is replaced as a whole and not merged: {"a":1} becomes {"b":2},
  // without the a. The journal is not named and stays.
  auto changed = post("update", "id=" + id,
                      R"({"name":"N","enabled":false,"provider":"stripe","sync_interval_minutes":5,"config":{"b":2}})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  const json::Value row = body_json(changed);
  EXPECT_EQ(row.find("name")->as_string(), "N");
  EXPECT_FALSE(row.find("enabled")->as_bool());
  EXPECT_EQ(row.find("provider")->as_string(), "mollie");
  EXPECT_EQ(row.find("sync_interval_minutes")->as_i64(), 5);
  EXPECT_EQ(json::to_string(*row.find("config")), R"({"b":2})");
  EXPECT_EQ(row.find("sync_journal_id")->as_string(), "BANK");
  EXPECT_EQ(blob_of(id), blob);

  // For the journal, null and absent differ: null clears it, while leaving it out in the two
  // updates above kept it. Credentials that are given are sealed anew, even an empty object.
  auto cleared = post("update", "id=" + id, R"({"sync_journal_id":null,"credentials":{}})");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_TRUE(body_json(cleared).find("sync_journal_id")->is_null());
  EXPECT_EQ(opened(id), "{}");
  EXPECT_EQ(cleared.body.find("credentials"), std::string::npos);

  // One create and three updates, the empty one among them. The entries of the updates have no
  // details, so they do not tell which fields changed.
  EXPECT_EQ(audit_entries(),
            (std::vector<std::string>{"integration.create|" + id + "|provider=mollie, name=M",
                                      "integration.update|" + id + "|NULL", "integration.update|" + id + "|NULL",
                                      "integration.update|" + id + "|NULL"}));
}

// The sync runs mean nothing without their integration: they go with it.
TEST_F(IntegrationsApiTest, DeleteRemovesTheRowWithItsRunsAndOnceOnly) {
  const std::string id = create_id(R"({"provider":"loket","name":"L","credentials":{}})");
  // The run is inserted by hand, so the delete has something to take along without a sync having
  // to run first.
  ASSERT_TRUE(
      pool().execute("INSERT INTO integration_runs (id, integration_id, company_id, started_at, status) "
                     "VALUES ('run-1', ?1, 'default', '2024-01-01T00:00:00+00:00', 'ok')",
                     {id}));
  auto first = post("delete", "id=" + id);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, R"({"deleted":true})");
  expect_not_found(post("delete", "id=" + id), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_runs WHERE integration_id = ?1", {id}), 0);
  EXPECT_EQ(audit_entries().back(), "integration.delete|" + id + "|NULL");
  // The create and the first delete. The second delete found nothing and left no entry.
  EXPECT_EQ(audit_entries().size(), 2u);
}

// Another company's integration is not found by any route, and nothing changes.
TEST_F(IntegrationsApiTest, AnotherCompanysIntegrationIsNotFoundAnywhere) {
  add_row("theirs", "fake", "acme");
  add_row("mine", "fake", "default");
  const auto blob = blob_of("theirs");
  // One body serves the four routes. If the update got through, the row would be renamed to x,
  // which the check on the name below would show.
  for (std::string_view route : {"update", "delete", "test", "sync"}) {
    SCOPED_TRACE(route);
    expect_not_found(post(route, "id=theirs", R"({"name":"x"})"), "theirs");
  }
  expect_not_found(call("GET", "/api/v1/integrations/get?id=theirs", {clerk_}), "theirs");
  expect_not_found(call("GET", "/api/v1/integrations/runs?id=theirs", {clerk_}), "theirs");
  EXPECT_EQ(blob_of("theirs"), blob);
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'theirs' AND name = 'theirs'"), 1);
  // The provider was not asked at all: the company is checked before the credentials are handed
  // over.
  EXPECT_EQ(fake_->seen_token, "");
  EXPECT_TRUE(audit_entries().empty());

  // Its own company finds it; the list is the company's only.
  auto theirs = call("GET", "/api/v1/integrations/get?id=theirs&company_id=acme", {clerk_});
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  auto listed = call("GET", "/api/v1/integrations", {clerk_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(body_json(listed).find("items")->as_array().size(), 1u);
  EXPECT_EQ(body_json(listed).find("items")->as_array()[0].find("id")->as_string(), "mine");
}

TEST_F(IntegrationsApiTest, ListIsOrderedByProviderThenNameAndFailsWholeOnABadRow) {
  // Inserted out of order on purpose, so the sorted answer cannot come from the order of the
  // inserts.
  const std::pair<std::string_view, std::string_view> rows[] = {{"mollie", "b"}, {"loket", "z"}, {"mollie", "a"}};
  for (const auto& [provider, name] : rows) {
    create_id(
        fmt::format(R"({{"provider":"{}","name":"{}","credentials":{{"api_key":"{}"}}}})", provider, name, kSecret));
  }
  auto empty = call("GET", "/api/v1/integrations?company_id=acme", {clerk_});
  EXPECT_EQ(empty.body, R"({"items":[]})");
  auto listed = call("GET", "/api/v1/integrations", {clerk_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  std::vector<std::string> order;
  const json::Value list = body_json(listed);
  for (const auto& item : list.find("items")->as_array()) {
    order.push_back(item.find("provider")->as_string() + "/" + item.find("name")->as_string());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"loket/z", "mollie/a", "mollie/b"}));
  EXPECT_EQ(listed.body.find(kSecret), std::string::npos);
  EXPECT_EQ(listed.body.find("credentials"), std::string::npos);

  // One row whose config is not JSON fails the whole list with the config key. The row is not
  // skipped and not shown without its config.
  ASSERT_TRUE(pool().execute("UPDATE integrations SET config_json = 'not json' WHERE name = 'a'"));
  expect_integration_error(call("GET", "/api/v1/integrations", {clerk_}), "error.integrations.config");
}

// ---------------------------------------------------------------- test, sync and runs

TEST_F(IntegrationsApiTest, ADisabledIntegrationCanBeTestedButNotSynced) {
  add_row("off", "fake", "default", /*enabled=*/false);
  auto tested = post("test", "id=off");
  ASSERT_EQ(tested.status, 200) << tested.body;
  EXPECT_EQ(tested.body, R"({"status":"ok"})");
  // This is the token add_row() sealed, so the route opened the blob and passed the credentials
  // on, also for a disabled integration.
  EXPECT_EQ(fake_->seen_token, "secret");
  EXPECT_EQ(audit_entries(), std::vector<std::string>{"integration.test|off|ok"});
  // The refusal comes before the run is recorded, so the history stays empty. A sync that starts
  // and then fails does leave a run, as ManualSyncAnswersTheOutcomeAndRecordsARun shows.
  expect_integration_error(post("sync", "id=off"), "error.integrations.config");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_runs"), 0);

  // A failed test writes no audit entry and changes nothing.
  fake_->test_answer = integrations::fail(IntegrationError::invalid_credentials("api_key missing"));
  expect_integration_error(post("test", "id=off"), "error.integrations.invalid_credentials");
  EXPECT_EQ(audit_entries().size(), 1u);
  // A connection test does not touch the sync columns; last_sync_at is still NULL after a passed
  // and a failed one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'off' AND last_sync_at IS NULL"), 1);
}

TEST_F(IntegrationsApiTest, ManualSyncAnswersTheOutcomeAndRecordsARun) {
  add_row("on");
  auto fresh = call("GET", "/api/v1/integrations/runs?id=on", {clerk_});
  EXPECT_EQ(fresh.body, R"({"items":[]})");

  auto nothing = post("sync", "id=on");
  ASSERT_EQ(nothing.status, 200) << nothing.body;
  EXPECT_EQ(nothing.body, R"({"events_processed":0,"events_skipped":0,"new_cursor":null,"note":null})");

  // The values are given by position: the new cursor, the note, the events processed and the
  // events skipped.
  fake_->sync_answer = integrations::SyncOutcome{"c-2", "page 2", 3, 1};
  auto some = post("sync", "id=on");
  EXPECT_EQ(some.body, R"({"events_processed":3,"events_skipped":1,"new_cursor":"c-2","note":"page 2"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations WHERE id = 'on' AND last_cursor = 'c-2' "
                  "AND last_sync_status = 'ok'"),
            1);

  // A provider's refusal (loket without its api_key) is recorded as a failed run.
  add_row("pending", "loket");
  // add_row() seals a token and no api_key, so the real loket provider refuses by itself and the
  // fake is not involved.
  expect_integration_error(post("sync", "id=pending"), "error.integrations.invalid_credentials");
  const json::Value runs = body_json(call("GET", "/api/v1/integrations/runs?id=pending", {clerk_}));
  const auto& items = runs.find("items")->as_array();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(keys_of(items[0]), (std::vector<std::string>{"id", "started_at", "finished_at", "status",
                                                         "events_processed", "error", "trigger"}));
  EXPECT_EQ(items[0].find("status")->as_string(), "error");
  EXPECT_EQ(items[0].find("trigger")->as_string(), "manual");
  // Both syncs of "on" left a run, also the first one, which had nothing to process.
  EXPECT_EQ(body_json(call("GET", "/api/v1/integrations/runs?id=on", {clerk_})).find("items")->as_array().size(), 2u);
}

TEST_F(IntegrationsApiTest, RunsAnswersTheFiftyLatestNewestFirst) {
  add_row("many");
  for (int i = 0; i < 55; ++i) {
    // Run i starts at minute i and has the number in two digits in its id, so r00 is the oldest
    // and r54 the newest. finished_at and error are left out and stay NULL.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_runs (id, integration_id, company_id, started_at, status, events_processed, "
        "trigger) VALUES (?1, 'many', 'default', ?2, 'ok', ?3, 'scheduled')",
        {fmt::format("r{:02}", i), fmt::format("2024-01-01T00:{:02}:00+00:00", i), i}));
  }
  auto runs = call("GET", "/api/v1/integrations/runs?id=many", {clerk_});
  ASSERT_EQ(runs.status, 200) << runs.body;
  const json::Value body = body_json(runs);
  const auto& items = body.find("items")->as_array();
  ASSERT_EQ(items.size(), 50u);
  // Of the 55 runs, r54 down to r05 makes 50; the five oldest, r00 to r04, are cut off.
  EXPECT_EQ(items.front().find("id")->as_string(), "r54");
  EXPECT_EQ(items.back().find("id")->as_string(), "r05");
  EXPECT_TRUE(items.front().find("error")->is_null());
  EXPECT_TRUE(items.front().find("finished_at")->is_null());
}

// ---------------------------------------------------------------- access, readers and errors

TEST_F(IntegrationsApiTest, WritesNeedTheManageKeyOfSessionsAndApiKeysAlike) {
  add_row("int-1");
  const std::string client = add_user("client", {{"default", "Klant"}}, {"default"});
  const std::string api = add_user("api", {{"default", "Api"}}, {"default"});
  const std::string manager = add_user("manager", {{"default", "Boekhouder"}}, {"default"});
  // One caller with a session and one with an API key, each for a user whose role may not manage
  // integrations.
  const std::pair<std::string, std::string> refused[] = {session_header(add_session(client)),
                                                         bearer(add_api_key(api, "default"))};
  for (const auto& header : refused) {
    for (std::string_view route : {"update", "delete", "test", "sync"}) {
      auto response = call_json("POST", fmt::format("/api/v1/integrations/{}?id=int-1", route), {header}, "{}");
      EXPECT_EQ(error_key(response), "error.permission_denied") << route;
    }
    auto created =
        call_json("POST", "/api/v1/integrations", {header}, R"({"provider":"loket","name":"x","credentials":{}})");
    EXPECT_EQ(error_key(created), "error.permission_denied");
  }
  // A key bound to its own company cannot create in another one named in the body.
  auto elsewhere = call_json("POST", "/api/v1/integrations", {bearer(add_api_key(manager, "default"))},
                             R"({"company_id":"acme","provider":"loket","name":"x","credentials":{}})");
  // The manager's role would allow the create in default, so this is a different refusal from the
  // ones above: the key is bound to default, and a company in the body does not get it out of
  // there.
  EXPECT_EQ(elsewhere.status, 403) << elsewhere.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations"), 1);
  // The refused test and sync calls did not reach the provider, so no credentials were handed
  // over.
  EXPECT_EQ(fake_->seen_token, "");

  // Reads pass for any member.
  EXPECT_EQ(call("GET", "/api/v1/integrations/get?id=int-1", {refused[0]}).status, 200);
  // A key holding the manage key may write.
  auto allowed = call_json("POST", "/api/v1/integrations/test?id=int-1", {bearer(add_api_key(manager, "default"))}, "");
  EXPECT_EQ(allowed.status, 200) << allowed.body;
}

TEST_F(IntegrationsApiTest, QueriesWithoutIdOrWithARepeatedKeyAreRefusedByTheReader) {
  add_row("int-1");
  // The cases go over reading and writing routes alike. The last one repeats the company with the
  // same value twice and is still refused.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"GET", "get", "missing field `id`"},
      {"GET", "runs?company_id=default", "missing field `id`"},
      {"POST", "delete", "missing field `id`"},
      {"POST", "sync?id=int-1&id=int-1", "duplicate field `id`"},
      {"POST", "test?id=int-1&company_id=default&company_id=default", "duplicate field `company_id`"},
  };
  for (const auto& [method, target, text] : cases) {
    SCOPED_TRACE(target);
    auto response = call_json(method, fmt::format("/api/v1/integrations/{}", target), {clerk_}, "{}");
    EXPECT_EQ(response.status, 400);
    EXPECT_NE(response.body.find(text), std::string::npos) << response.body;
  }
  // The row is still there, so the delete without an id removed nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integrations"), 1);
  EXPECT_TRUE(audit_entries().empty());
}

// Each integration error leaves one WARN line of target "integrations" with its detail; the
// answer carries the key alone, and the credentials reach neither the answers nor the log.
TEST_F(IntegrationsApiTest, AnIntegrationErrorLogsOneWarningAndAnswersTheKeyAlone) {
  // Starts before the create, so the lines written while the credentials are being sealed are
  // searched for the secret as well.
  TargetLog log;
  const std::string id =
      create_id(fmt::format(R"({{"provider":"loket","name":"L","credentials":{{"api_key":"{}"}}}})", kSecret));
  auto shown = call("GET", "/api/v1/integrations/get?id=" + id, {clerk_});
  EXPECT_EQ(shown.body.find(kSecret), std::string::npos);
  // Counts the warnings from before the request, so the check below holds for the one request
  // alone.
  const std::size_t before = log.warnings().size();
  expect_not_found(call("GET", "/api/v1/integrations/get?id=zz-404", {clerk_}), "zz-404");
  auto warnings = log.warnings();
  ASSERT_EQ(warnings.size(), before + 1);
  EXPECT_EQ(warnings.back().target, "integrations");
  EXPECT_EQ(warnings.back().message, "integration not found: zz-404");

  // A blob that no longer opens: the crypto error's detail is logged, never the credentials.
  ASSERT_TRUE(pool().execute("UPDATE integrations SET credentials_encrypted = X'00' WHERE id = ?1", {id}));
  // A single byte is too short to be a sealed blob, so opening it fails before the provider is
  // called. The answer has the crypto key alone and the reason is found in the log.
  expect_integration_error(post("test", "id=" + id), "error.integrations.crypto");
  EXPECT_EQ(log.warnings().back().message, "encryption failed: ciphertext too short");
  EXPECT_FALSE(log.mentions(kSecret));
}

}  // namespace
}  // namespace mendavor::api::testing
