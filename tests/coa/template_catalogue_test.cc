// The catalogue: the built-in table, the local folder and how they combine.
#include "coa/template_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace mendavor::coa {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the input, so a comparison with kBuiltinIds checks the sorting as well as
// which templates are there.
std::vector<std::string> ids_of(const std::vector<Template>& templates) {
  std::vector<std::string> ids;
  for (const Template& t : templates) ids.push_back(t.id);
  return ids;
}

// Doubled braces are fmt's escape for a literal brace. The id and name go in without JSON
// escaping, so a quote or backslash in them would change the document. Both lists are present but
// empty, which is enough for a template to load.
std::string template_json(std::string_view id, std::string_view name = "Lokaal") {
  return fmt::format(R"({{"schema_version": "1.0", "id": "{}", "name": {{"nl": "{}"}}, "description": {{"nl": "d"}},
      "country": "NL", "accounts": [], "journals": []}})",
                     id, name);
}

// In byte order, which the tests below rely on by position: a new built-in template changes this
// list, the size of 11 they expect and the indexes after it.
const std::vector<std::string> kBuiltinIds = {"algemeen", "bouw",      "creatief", "detailhandel", "groothandel",
                                              "horeca",   "transport", "verhuur",  "zorg",         "zzp-dienst"};

class LocalFolderTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // load() reads them. Binary mode keeps them as given. A folder in the name must already exist,
  // since ofstream creates none.
  void write(const std::string& name, std::string_view text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::vector<Template> load() { return load_templates(dir_.path()); }

  testing::TempDir dir_;
  testing::LogCapture log_;
};

TEST(TemplateCatalogueTest, BuiltInCatalogueIsTheTenTemplatesInIdOrderWithoutWarnings) {
  testing::LogCapture log;
  EXPECT_EQ(ids_of(load_templates(std::nullopt)), kBuiltinIds);
  EXPECT_FALSE(log.contains(log::Level::warn, "template"));
  // The table holds the schema document too, which is never a template.
  auto table = builtin_template_table();
  // Ten templates plus the schema; by file name it sorts after horeca (index 5) and before
  // transport, hence index 6.
  ASSERT_EQ(table.size(), 11u);
  EXPECT_EQ(table[6].name, "schema.json");
}

TEST(TemplateCatalogueTest, FindMatchesIdsExactly) {
  EXPECT_TRUE(find_template(std::nullopt, "zzp-dienst"));
  EXPECT_FALSE(find_template(std::nullopt, "Algemeen"));
  EXPECT_FALSE(find_template(std::nullopt, " algemeen"));
  EXPECT_FALSE(find_template(std::nullopt, ""));
}

TEST(TemplateCatalogueTest, BrokenBuiltInEntryIsLeftOutWithAWarning) {
  testing::LogCapture log;
  const std::string good = template_json("goed");
  const std::string schema = template_json("schema");
  const std::string text = template_json("tekst");
  // Only goed.json passes: kapot.json stops after its opening brace, map.json is a folder entry,
  // schema.json is passed over although its JSON has the same shape as goed.json's, and
  // leesmij.txt has another extension.
  const BuiltinEntry table[] = {
      {"kapot.json", BuiltinEntry::Kind::File, "{"},   {"goed.json", BuiltinEntry::Kind::File, good},
      {"map.json", BuiltinEntry::Kind::Folder, good},  {"schema.json", BuiltinEntry::Kind::File, schema},
      {"leesmij.txt", BuiltinEntry::Kind::File, text},
  };
  EXPECT_EQ(ids_of(load_templates(table, std::nullopt)), std::vector<std::string>{"goed"});
  EXPECT_TRUE(log.contains(log::Level::warn, "built-in template kapot.json parse error: EOF while parsing"));
}

TEST_F(LocalFolderTest, LocalFileReplacesTheBuiltInTemplateWithTheSameId) {
  write("eigen.json", template_json("algemeen", "Eigen algemeen"));
  write("algemeen.json", template_json("mijn-algemeen"));  // the id decides, not the file name
  auto templates = load();
  // Ten built-in ids plus mijn-algemeen; the replaced algemeen adds nothing to the count.
  ASSERT_EQ(templates.size(), 11u);
  EXPECT_EQ(templates[0].id, "algemeen");
  EXPECT_EQ(templates[0].name.nl, "Eigen algemeen");
  EXPECT_EQ(templates[1].id, "bouw");
  // Sorted in among the built-in ids: after horeca at 5, before transport, which moves to 7.
  EXPECT_EQ(templates[6].id, "mijn-algemeen");
  EXPECT_EQ(find_template(dir_.path(), "algemeen")->name.nl, "Eigen algemeen");
}

TEST_F(LocalFolderTest, SortsByteWiseWithUpperCaseFirstAndPrefixesBeforeLongerIds) {
  // 'Z' (0x5A) is below 'a' (0x61), so Zeta comes before algemeen and moves bouw from index 1 to
  // 2.
  write("a.json", template_json("Zeta"));
  write("b.json", template_json("bouw-extra"));
  auto ids = ids_of(load());
  EXPECT_EQ(ids.front(), "Zeta");
  EXPECT_EQ(ids[2], "bouw");
  EXPECT_EQ(ids[3], "bouw-extra");
}

TEST_F(LocalFolderTest, FilesThatCannotBeUsedAreLeftOutWithTheirWarning) {
  write("kapot.json", template_json("algemeen") + "{}");  // would replace algemeen, but is refused
  // Unlike in the built-in table, this name has no special treatment in the local folder: the file
  // is parsed as a template and warned about.
  write("schema.json", R"({"title": "no template"})");
  write("leeg.json", R"({"schema_version": "1.0", "id": "leeg", "name": {"nl": "L"}, "description": {"nl": "d"},
      "country": "NL", "journals": []})");
  // The extension is matched by case and at the end of the name, so this file and the .bak below
  // are passed over without a warning.
  write("hoofdletters.JSON", template_json("hoofdletters"));
  write("oud.json.bak", template_json("oud"));
  // The name passes the extension check, so the folder is only refused when it is read, with a
  // warning.
  fs::create_directory(dir_ / "map.json");
  fs::create_directory(dir_ / "sub");
  // Subfolders are not searched, so this valid template must not turn up among the ids.
  write("sub/dieper.json", template_json("dieper"));
  // E9 is an e-acute in Latin-1, but followed by a quote it is not valid UTF-8, so the file fails
  // at reading, before any parsing.
  write("latin1.json", template_json("latin", "caf\xE9"));

  auto templates = load();
  EXPECT_EQ(ids_of(templates), kBuiltinIds);
  // The ids alone would not show a replacement; the name proves that kapot.json did not take
  // algemeen's place.
  EXPECT_EQ(templates[0].name.nl, "Algemeen");
  auto path = [&](const char* name) { return (dir_ / name).string(); };
  EXPECT_TRUE(log_.contains(log::Level::warn, "local template " + path("kapot.json") + " parse error: trailing"));
  EXPECT_TRUE(log_.contains(log::Level::warn, "local template " + path("schema.json") + " parse error: missing"));
  EXPECT_TRUE(log_.contains(log::Level::warn,
                            "local template " + path("leeg.json") + " parse error: missing field `accounts`"));
  EXPECT_TRUE(log_.contains(log::Level::warn, "local template " + path("map.json") + " read error: Is a directory"));
  EXPECT_TRUE(log_.contains(log::Level::warn, "local template " + path("latin1.json") + " read error: stream did"));
  EXPECT_FALSE(log_.contains(log::Level::warn, "hoofdletters"));
  EXPECT_FALSE(log_.contains(log::Level::warn, "oud.json.bak"));
}

TEST_F(LocalFolderTest, EmptyAccountListIsAccepted) {
  // template_json writes "accounts": [], so an empty list loads where the missing field in the
  // test above is refused.
  write("leeg.json", template_json("leeg"));
  EXPECT_TRUE(find_template(dir_.path(), "leeg"));
}

TEST_F(LocalFolderTest, MissingFolderGivesTheBuiltInTemplatesSilently) {
  EXPECT_EQ(ids_of(load_templates(dir_ / "nowhere")), kBuiltinIds);
  EXPECT_FALSE(log_.contains(log::Level::warn, "template"));
}

TEST(LocalTemplateDirTest, FollowsTheDatabaseFile) {
  const char* saved = std::getenv("DATABASE_URL");
  // Copied into a string because the pointer from getenv may no longer hold the old value after
  // setenv or unsetenv.
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  struct Case {
    const char* url;  // nullptr: unset
    std::optional<fs::path> folder;
  };
  // The folder is "templates" beside the database file, with or without the "sqlite:" prefix:
  // /srv/books/main.db gives /srv/books/templates, and a bare main.db gives ./templates. A prefix
  // with no path after it gives no folder at all.
  const Case cases[] = {
      {nullptr, fs::path("./data/templates")},
      {"sqlite:/srv/books/main.db", fs::path("/srv/books/templates")},
      {"/srv/other.db", fs::path("/srv/templates")},
      {"sqlite:main.db", fs::path("./templates")},
      {"sqlite:", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.url) {
      ::setenv("DATABASE_URL", c.url, 1);
    } else {
      ::unsetenv("DATABASE_URL");
    }
    // EXPECT, not ASSERT, so that a failing case does not leave the test before the environment is
    // restored.
    EXPECT_EQ(local_template_dir(), c.folder) << (c.url ? c.url : "(unset)");
  }
  // The environment belongs to the whole process, so a value left behind would reach the tests
  // that run after this one.
  if (restore) {
    ::setenv("DATABASE_URL", restore->c_str(), 1);
  } else {
    ::unsetenv("DATABASE_URL");
  }
}

}  // namespace
}  // namespace mendavor::coa
