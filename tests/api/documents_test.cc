// The routes of /api/v1/documents (upload, list, download, delete), in-process, with the bytes
// in the database and in files of a temporary storage folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

using namespace std::string_literals;

// Drives the document routes with hand-built multipart bodies and checks the answers, the rows in
// documents and audit_log, and the files on disk. Part, file and form put a body together; upload,
// download, remove and list send requests as the clerk, who belongs to acme; uploaded_id and
// error_of read the answers. A test that wants bytes on disk calls use_file_storage before it
// uploads, because the setting is read at upload time and each document afterwards keeps to the
// place its own row records. The byte strings here are about the shortest content that passes as
// an image.
const std::string kJpeg = "\xFF\xD8\xFF\x00"s;
// The s suffix keeps the full length of a literal: kJpeg ends in a zero byte and would shrink from
// 4 bytes to 3 without it. This one is the 8-byte PNG signature.
const std::string kPng = "\x89PNG\r\n\x1A\n"s;

// One form part: its headers (without the line break that ends them) and its content.
struct Part {
  std::string headers;
  std::string content;
};

// Each part is a delimiter line, its headers, an empty line and the content; the line break after
// the content belongs to the next delimiter, not to the file. The boundary B must match the one in
// the content-type header that upload sends, and content must not hold a line starting with --B.
std::string form(std::initializer_list<Part> parts) {
  std::string body;
  for (const Part& part : parts) body += "--B\r\n" + part.headers + "\r\n\r\n" + part.content + "\r\n";
  return body + "--B--\r\n";
}

// The name goes between the quotes unescaped, so a name with a quote or line break would change
// the header itself.
Part file(std::string name, std::string type, std::string content) {
  return {"Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\nContent-Type: " + type,
          std::move(content)};
}

class DocumentsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The last argument lists the companies the user may reach. With acme alone, a request for
    // another company is refused with 403, which the list test uses.
    clerk_ = session_header(add_session(add_user("clerk", {{"acme", "Boekhouder"}}, {"acme"})));
  }

  // The query replaces the default as a whole, so a caller that adds a booking number must repeat
  // company_id.
  http::Response upload(const std::string& body, const std::string& query = "?company_id=acme") {
    return call("POST", "/api/v1/documents" + query, {clerk_, {"content-type", "multipart/form-data; boundary=B"}},
                body);
  }
  http::Response download(const std::string& id, const std::string& company = "acme") {
    return call("GET", "/api/v1/documents/download?company_id=" + company + "&id=" + id, {clerk_});
  }
  http::Response remove(const std::string& id) {
    return call("DELETE", "/api/v1/documents/delete?company_id=acme&id=" + id, {clerk_});
  }
  // The query is appended to an existing one and has to start with an ampersand.
  http::Response list(const std::string& query = "") {
    return call("GET", "/api/v1/documents?company_id=acme" + query, {clerk_});
  }

  // Stores the company's documents as files below a folder of this test.
  std::filesystem::path use_file_storage(std::string_view company = "acme", std::string_view mode = "filesystem") {
    // The folder is named but not created, so a test can tell from its existence whether an upload
    // touched the disk. REPLACE lets a test call this again with another mode.
    std::filesystem::path root = dir_ / "documents";
    EXPECT_TRUE(
        pool().execute("INSERT OR REPLACE INTO settings (company_id, key, value) VALUES (?1, "
                       "'document_storage', ?2), (?1, 'document_storage_path', ?3)",
                       {company, mode, root.string()}));
    return root;
  }

  std::string uploaded_id(const http::Response& response) {
    EXPECT_EQ(response.status, 200) << response.body;
    // The parsed answer is kept in a local because find returns a pointer into it. An answer
    // without an id gives "", so the caller's own checks go on and fail there.
    const json::Value answer = body_json(response);
    const json::Value* id = answer.is_object() ? answer.find("id") : nullptr;
    return id ? id->as_string() : "";
  }

  static std::string error_of(const http::Response& response) {
    const json::Value answer = body_json(response);
    // Answers that are not a JSON object, or have no error field, are returned whole, so one table
    // can hold both kinds of refusal.
    const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
    return error ? error->as_string() : response.body;
  }
  // A file that cannot be opened reads as "", the same as an empty one, so compare with non-empty
  // content.
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t files_below(const std::filesystem::path& root) {
    std::size_t n = 0;
    // The directory iterator throws on a missing folder, and before the first stored file the root
    // may not exist. Folders are not counted: is_regular_file adds 0 or 1.
    if (!std::filesystem::exists(root)) return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) n += entry.is_regular_file();
    return n;
  }

  std::pair<std::string, std::string> clerk_;
};

TEST_F(DocumentsTest, UploadListDownloadAndDelete) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                     "date) VALUES ('acme', 7, 'MEMO', 'Bon', 1, 2024, '2024-01-05')"));
  // A booking the company does not have takes no document.
  auto unknown = upload(form({file("a.jpg", "image/jpeg", kJpeg)}), "?company_id=acme&transaction_id=8");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(error_key(unknown), "error.not_found");
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  // Stored with the claimed type, served with the type of its bytes.
  auto uploaded = upload(form({file("a.jpg", "text/html", kJpeg)}), "?company_id=acme&transaction_id=7");
  std::string id = uploaded_id(uploaded);
  // 36 characters is the length of a UUID written with hyphens.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(uploaded.body, R"({"status":"uploaded","id":")" + id + R"(","filename":"a.jpg","size":4})");

  // The items are references into this value, so it has to outlive them.
  const json::Value items = body_json(list());
  ASSERT_EQ(items.find("items")->as_array().size(), 1u);
  const json::Value& item = items.find("items")->as_array()[0];
  EXPECT_EQ(item.find("id")->as_string(), id);
  EXPECT_EQ(item.find("transaction_id")->as_i64(), 7);
  EXPECT_EQ(item.find("mime_type")->as_string(), "text/html");
  EXPECT_EQ(item.find("size_bytes")->as_i64(), 4);
  // The company is left out of the list items; the request has already named it.
  EXPECT_EQ(item.find("company_id"), nullptr);

  auto downloaded = download(id);
  ASSERT_EQ(downloaded.status, 200) << downloaded.body;
  EXPECT_EQ(downloaded.body, kJpeg);
  // The upload claimed text/html, yet the type served comes from the bytes. The file is shown
  // inline, so the sandbox policy keeps a browser from running scripts in it and nosniff keeps the
  // browser to the type given.
  EXPECT_EQ(downloaded.headers.get("content-type"), "image/jpeg");
  EXPECT_EQ(downloaded.headers.get("content-disposition"), R"(inline; filename="a.jpg")");
  EXPECT_EQ(downloaded.headers.get("content-security-policy"), "sandbox");
  EXPECT_EQ(downloaded.headers.get("x-content-type-options"), "nosniff");

  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE company_id = 'acme' AND action = 'upload' AND "
                  "entity_type = 'document' AND entity_id = ?1 AND details = 'a.jpg'",
                  {id}),
            1);

  auto deleted = remove(id);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  // The list is built in order, so the second delete runs before the download; both must report
  // the document as not found, naming its id.
  for (const http::Response& gone : {remove(id), download(id)}) {
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(json::to_string(*body_json(gone).find("error_params")), R"({"entity":"Document","id":")" + id + R"("})");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(DocumentsTest, RefusedUploadsStoreNothing) {
  // The limit is 25 * 1024 * 1024 = 26,214,400 bytes. The 8 signature bytes plus 26,214,393
  // fillers make one byte more.
  const std::string too_large_png = kPng + std::string(26'214'401 - kPng.size(), 'x');
  struct Case {
    std::string name;
    http::Response response;
    int status;
    std::string error;  // the JSON `error`, or the whole plain-text body
  };
  http::Request cut_short = make_request("POST", "/api/v1/documents?company_id=acme",
                                         {clerk_, {"content-type", "multipart/form-data; boundary=B"}},
                                         form({file("a.jpg", "image/jpeg", kJpeg)}));
  // The body itself is a complete, valid form; the flag alone must lead to the refusal, since a
  // cut body could otherwise pass for a whole one.
  cut_short.body_over_limit = true;
  // The requests run while this table is built, from top to bottom, and the checks after the loop
  // pick cases by index, so a new case goes at the end. Size is judged before format: 26,214,401
  // fillers of no known format are called too large. The first part is taken as the file whatever
  // its name, so a field placed before it is refused as a bad format. Three JPEG bytes are too
  // few, while the four of kJpeg are enough elsewhere.
  const Case cases[] = {
      {"3 bytes", upload(form({file("a.jpg", "image/jpeg", kJpeg.substr(0, 3))})), 400,
       "error.upload.unsupported_format"},
      {"text named .pdf", upload(form({file("invoice.pdf", "application/pdf", "Dear customer")})), 400,
       "error.upload.unsupported_format"},
      {"too large, of no format", upload(form({file("big.png", "image/png", std::string(26'214'401, 'x'))})), 400,
       "error.upload.too_large|max_mb=25"},
      {"too large", upload(form({file("big.png", "image/png", too_large_png)})), 400,
       "error.upload.too_large|max_mb=25"},
      {"a field first",
       upload(form(
           {{"Content-Disposition: form-data; name=\"transaction_id\"", "5"}, file("a.jpg", "image/jpeg", kJpeg)})),
       400, "error.upload.unsupported_format"},
      {"no part", upload("--B--\r\n"), 400, "No file uploaded"},
      {"no closing boundary", upload("--B\r\nContent-Type: image/jpeg\r\n\r\n" + kJpeg), 400,
       "Error parsing `multipart/form-data` request"},
      {"cut short by the body limit", call(std::move(cut_short)), 400, "Error parsing `multipart/form-data` request"},
      {"not a form", call("POST", "/api/v1/documents?company_id=acme", {clerk_, {"content-type", "image/jpeg"}}, kJpeg),
       400, "Error parsing `multipart/form-data` request"},
      {"bad booking number", upload(form({file("a.jpg", "image/jpeg", kJpeg)}), "?company_id=acme&transaction_id=x"),
       400, "Failed to deserialize query string: invalid digit found in string"},
  };
  for (const Case& c : cases) {
    // The body is cut to 200 characters to keep a failure message readable.
    EXPECT_EQ(c.response.status, c.status) << c.name << ": " << c.response.body.substr(0, 200);
    EXPECT_EQ(error_of(c.response), c.error) << c.name;
  }
  // The error text joins the key and its parameters with a bar, as in
  // error.upload.too_large|max_mb=25; error_key holds the bare key and error_params the values, as
  // strings.
  EXPECT_EQ(error_key(cases[2].response), "error.upload.too_large");
  EXPECT_EQ(json::to_string(*body_json(cases[2].response).find("error_params")), R"({"max_mb":"25"})");
  // Index 5 is the form without parts: its error is a plain sentence, but its key is error.import.
  EXPECT_EQ(error_key(cases[5].response), "error.import");
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'upload'"), 0);
}

TEST_F(DocumentsTest, TheFileIsThePartAsSentWithinTheLimits) {
  // Exactly 26,214,400 bytes, signature included: the limit itself is still allowed.
  const std::string largest_png = kPng + std::string(26'214'400 - kPng.size(), 'x');
  struct Case {
    std::string name;
    std::string body;
    std::string filename;
    std::string mime_type;
    std::int64_t size;
  };
  // A part without a file name is stored as "document", and one without a type as
  // application/octet-stream. The form field may have any name, here "x". The claimed type is
  // stored even where the bytes say otherwise, as for the PNG sent as text.
  const Case cases[] = {
      {"the largest file", form({file("scan.png", "image/png", largest_png)}), "scan.png", "image/png", 26'214'400},
      {"no file name", form({{"Content-Disposition: form-data; name=\"file\"\r\nContent-Type: image/gif", "GIF89a"}}),
       "document", "image/gif", 6},
      {"no content type", form({{"Content-Disposition: form-data; name=\"x\"; filename=\"b.pdf\"", "%PDF-"}}), "b.pdf",
       "application/octet-stream", 5},
      {"a PNG sent as text", form({file("p.png", "text/plain", kPng)}), "p.png", "text/plain", 8},
  };
  for (const Case& c : cases) {
    std::string id = uploaded_id(upload(c.body));
    // The first dereference unwraps the query result; whether a row was found is asserted next. In
    // SQLite length() of a blob counts bytes, so the stored data is measured apart from the
    // recorded size.
    auto row = *pool().fetch_optional(
        "SELECT filename, mime_type, size_bytes, length(data) AS stored FROM documents "
        "WHERE id = ?1",
        {id});
    ASSERT_TRUE(row.has_value()) << c.name;
    EXPECT_EQ(row->lenient_text("filename"), c.filename) << c.name;
    EXPECT_EQ(row->lenient_text("mime_type"), c.mime_type) << c.name;
    EXPECT_EQ(row->lenient_int64("size_bytes"), c.size) << c.name;
    EXPECT_EQ(row->lenient_int64("stored"), c.size) << c.name;
  }
}

TEST_F(DocumentsTest, TheListShowsTheCompanysDocumentsNewestFirst) {
  // The dates are out of step with the insertion order, so sorting by id or by insertion would not
  // pass: d2 is from March, d3 from February, d1 from January.
  const std::pair<std::string, std::optional<std::int64_t>> rows[] = {
      {"2025-01-01 10:00:00", 7}, {"2025-03-01 10:00:00", std::nullopt}, {"2025-02-01 10:00:00", 7}};
  int n = 0;
  for (const auto& [at, transaction] : rows) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, "
                       "size_bytes, data, uploaded_at) VALUES (?1, 'acme', ?2, 'f', 'image/jpeg', 4, X'00', ?3)",
                       {"d" + std::to_string(++n), transaction, at}));
  }
  ASSERT_TRUE(
      pool().execute("INSERT INTO documents (id, company_id, filename, mime_type, size_bytes, data) "
                     "VALUES ('other', 'beta', 'f', 'image/jpeg', 4, X'00')"));
  auto ids = [&](const std::string& query) {
    std::vector<std::string> out;
    const json::Value body = body_json(list(query));
    for (const json::Value& item : body.find("items")->as_array()) out.push_back(item.find("id")->as_string());
    return out;
  };
  EXPECT_EQ(ids(""), (std::vector<std::string>{"d2", "d3", "d1"}));
  EXPECT_EQ(ids("&transaction_id=7"), (std::vector<std::string>{"d3", "d1"}));
  // Filtering on a booking without documents gives an empty list, whereas uploading to an unknown
  // booking gives 404.
  EXPECT_EQ(ids("&transaction_id=8"), std::vector<std::string>{});
  EXPECT_EQ(list("&transaction_id=abc").status, 400);
  // Another company's document is not there for this one.
  EXPECT_EQ(download("other").status, 404);
  EXPECT_EQ(remove("other").status, 404);
  // Asked for under acme, beta's document is simply not found; asked for under beta, the clerk is
  // refused because that company is out of reach.
  EXPECT_EQ(download("other", "beta").status, 403);
}

TEST_F(DocumentsTest, FileStorageKeepsTheBytesInTheCompanysFolder) {
  std::filesystem::path root = use_file_storage();
  std::string id = uploaded_id(upload(form({file("Bon 12/03 (kopie).pdf", "application/pdf", "%PDF-1.7 x")})));
  // On disk the spaces, slash and parentheses become underscores, so " (" turns into two. The
  // slash would otherwise start a subfolder, and the id in front keeps files of the same name
  // apart.
  std::filesystem::path stored = root / "acme" / (id + "_Bon_12_03__kopie_.pdf");
  EXPECT_EQ(read_file(stored), "%PDF-1.7 x");
  auto row = *pool().fetch_optional(
      "SELECT filename, storage_path, length(data) AS stored FROM documents "
      "WHERE id = ?1",
      {id});
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->lenient_text("filename"), "Bon 12/03 (kopie).pdf");
  EXPECT_EQ(row->lenient_text("storage_path"), stored.string());
  // The row keeps the original name and the full path, but the data column holds no bytes: the
  // file is the one copy.
  EXPECT_EQ(row->lenient_int64("stored"), 0);

  auto downloaded = download(id);
  EXPECT_EQ(downloaded.body, "%PDF-1.7 x");
  EXPECT_EQ(downloaded.headers.get("content-type"), "application/pdf");
  // The header has its own rule: the slash and the parentheses are replaced, but spaces stay.
  EXPECT_EQ(downloaded.headers.get("content-disposition"), R"(inline; filename="Bon 12_03 _kopie_.pdf")");

  ASSERT_EQ(remove(id).status, 200);
  EXPECT_FALSE(std::filesystem::exists(stored));
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(DocumentsTest, OnlyTheExactSettingSelectsFileStorageAndOlderDocumentsStayWhereTheyAre) {
  // The value is compared as it stands: a capital letter or a leading space means storage in the
  // database, without an error.
  std::filesystem::path root = use_file_storage("acme", "Filesystem");
  std::string in_database = uploaded_id(upload(form({file("a.jpg", "image/jpeg", kJpeg)})));
  use_file_storage("acme", " filesystem");
  std::string also_in_database = uploaded_id(upload(form({file("a.jpg", "image/jpeg", kJpeg)})));
  EXPECT_EQ(files_below(root), 0u);

  // Company "default"'s setting holds for companies without their own.
  ASSERT_TRUE(pool().execute("DELETE FROM settings WHERE company_id = 'acme' AND key = 'document_storage'"));
  // Acme's own document_storage_path is still there, so the mode now comes from default while the
  // file lands below the same root. An UPDATE adds no row, so default must already have this
  // setting.
  ASSERT_TRUE(
      pool().execute("UPDATE settings SET value = 'filesystem' WHERE company_id = 'default' AND "
                     "key = 'document_storage'"));
  std::string in_file = uploaded_id(upload(form({file("a.jpg", "image/jpeg", kJpeg)})));
  EXPECT_EQ(files_below(root), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE storage_path IS NULL"), 2);
  // Two documents are in the database and one is in a file, yet one setting is in force: a
  // download has to go by the row and not by the current mode.
  for (const std::string& id : {in_database, also_in_database, in_file}) EXPECT_EQ(download(id).body, kJpeg) << id;
  EXPECT_EQ(body_json(list()).find("items")->as_array().size(), 3u);
}

TEST_F(DocumentsTest, AFileThatWentMissingFailsTheDownloadButNotTheDelete) {
  std::filesystem::path root = use_file_storage();
  std::string id = uploaded_id(upload(form({file("a.jpg", "image/jpeg", kJpeg)})));
  std::filesystem::remove_all(root / "acme");
  auto downloaded = download(id);
  EXPECT_EQ(downloaded.status, 500);
  EXPECT_EQ(error_key(downloaded), "error.storage");
  // The row can still be deleted without its file; if the delete insisted on the file, such a
  // document would stay in the list for good.
  EXPECT_EQ(remove(id).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

// A stored path is data (a restored backup or an edited row can hold any path): neither the
// download nor the delete follows it out of the company's folder, however it is written.
TEST_F(DocumentsTest, AStoredPathOutsideTheCompanysFolderIsNeitherReadNorRemoved) {
  std::filesystem::path root = use_file_storage();
  std::string id = uploaded_id(upload(form({file("a.jpg", "image/jpeg", kJpeg)})));
  std::filesystem::create_directories(root / "other");
  // The first file lies beside the storage root, the second inside it but in another company's
  // folder. Both hold kJpeg, a format that downloads accept, so a refusal can come only from where
  // they are.
  const std::filesystem::path secret = dir_ / "secret.txt";
  const std::filesystem::path neighbour = root / "other" / "b.jpg";
  for (const auto& outside : {secret, neighbour}) {
    std::ofstream(outside, std::ios::binary) << kJpeg;
  }
  // The second path starts with the company's own folder and leaves it through "..":
  // root/acme/../../secret.txt is dir_/secret.txt. Comparing the beginning of the text would let
  // it pass. The fourth is the folder itself, which is no document.
  const std::string paths[] = {secret.string(), (root / "acme" / ".." / ".." / "secret.txt").string(),
                               neighbour.string(), (root / "acme").string(), ""};
  for (const std::string& stored : paths) {
    ASSERT_TRUE(pool().execute("UPDATE documents SET storage_path = ?1 WHERE id = ?2", {stored, id}));
    auto downloaded = download(id);
    EXPECT_EQ(downloaded.status, 500) << stored;
    EXPECT_EQ(error_key(downloaded), "error.storage") << stored;
  }
  // The delete comes after the loop because it ends the row that the downloads need. It succeeds
  // and drops the row, but must leave the file the row points to.
  ASSERT_TRUE(pool().execute("UPDATE documents SET storage_path = ?1 WHERE id = ?2", {secret.string(), id}));
  EXPECT_EQ(remove(id).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  EXPECT_EQ(read_file(secret), kJpeg);
  EXPECT_EQ(read_file(neighbour), kJpeg);
}

TEST_F(DocumentsTest, AFailedFileUploadLeavesNoFileAndNoRow) {
  std::filesystem::path root = use_file_storage();
  // The insert fails here after the request itself was accepted, so a file written for it must not
  // stay behind without a row.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_documents BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  auto refused = upload(form({file("a.jpg", "image/jpeg", kJpeg)}));
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(files_below(root), 0u);
  // With the trigger still in place the second upload would fail because of it, and the blocked
  // folder would prove nothing.
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER refuse_documents"));

  // A company folder that cannot be made (a file stands in its place).
  std::filesystem::remove_all(root / "acme");
  // A stream creates no folders, so this relies on root being there already from the refused
  // upload.
  std::ofstream(root / "acme") << "in the way";
  EXPECT_EQ(upload(form({file("a.jpg", "image/jpeg", kJpeg)})).status, 500);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(DocumentsTest, ACompanyIdThatIsNoFolderNameIsRefusedBeforeAnyWrite) {
  // The clerk reaches only acme; an administrator of default is used so that the request gets as
  // far as the check of the company id.
  auto admin = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('..', 'Punten')"));
  // As a folder name ".." would place the files in the parent of the storage root. The company
  // exists and has file storage on, so the id itself is what gets refused.
  std::filesystem::path root = use_file_storage("..");
  auto refused =
      call("POST", "/api/v1/documents?company_id=..", {admin, {"content-type", "multipart/form-data; boundary=B"}},
           form({file("a.jpg", "image/jpeg", kJpeg)}));
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.validation");
  // The helper does not create the root, so its absence shows that the refusal came before any
  // folder was made.
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
}

TEST_F(DocumentsTest, OnlyThoseWhoManageRelationsUploadAndDelete) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO documents (id, company_id, filename, mime_type, size_bytes, data) "
                     "VALUES ('d1', 'acme', 'f.jpg', 'image/jpeg', 4, X'FFD8FF00')"));
  // The client may reach acme, so what is missing is the permission to manage relations, not
  // access to the company.
  auto client = session_header(add_session(add_user("client", {{"acme", "Klant"}}, {"acme"})));
  auto uploaded =
      call("POST", "/api/v1/documents?company_id=acme", {client, {"content-type", "multipart/form-data; boundary=B"}},
           form({file("a.jpg", "image/jpeg", kJpeg)}));
  EXPECT_EQ(error_of(uploaded), "error.permission_denied");
  auto deleted = call("DELETE", "/api/v1/documents/delete?company_id=acme&id=d1", {client});
  EXPECT_EQ(error_of(deleted), "error.permission_denied");
  // Reading stays open to them.
  EXPECT_EQ(call("GET", "/api/v1/documents/download?company_id=acme&id=d1", {client}).body, kJpeg);
  // The document inserted above is still the only row: the refused upload added nothing and the
  // refused delete removed nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
