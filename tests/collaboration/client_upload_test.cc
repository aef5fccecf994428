// The documents a client uploads, called on the room: each non-empty part stored as a pending
// message of the intake queue with its file, uids that never clash, the size limit, and file names
// kept as text.
#include <gtest/gtest.h>

#include <chrono>

#include "collaboration/client_upload.h"
#include "core/clock.h"
#include "support/migrated_database.h"
#include "support/multipart_form.h"

namespace mendavor::collaboration::testing {
namespace {

using mendavor::testing::form;
using mendavor::testing::FormPart;

// Builds the part's headers by hand. Name and type are pasted in unescaped, so a test can send any
// text in them, but a double quote in the name would end the filename early.
FormPart file(std::string name, std::string content, std::string type = "application/pdf") {
  return {"Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\nContent-Type: " + type,
          std::move(content)};
}

class ClientUploadTest : public mendavor::testing::MigratedDatabaseTest {
 protected:
  void SetUp() override {
    MigratedDatabaseTest::SetUp();
    ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  }
  // The test clock is shared by the process; without this reset a fixed time would carry over into
  // later tests.
  void TearDown() override { clock::set_for_testing(std::nullopt); }

  // "B" is the multipart boundary and has to match the one in the body, both in what form() builds
  // and in the handwritten "--B--".
  Result<std::vector<client_portal::UploadedFile>> store(const std::string& body) {
    return client_portal::store_client_form(pool(), "default", "user-klant", body, "B");
  }
};

TEST_F(ClientUploadTest, EachNonEmptyPartIsStoredAsAPendingMessageWithItsFile) {
  // In UTC this is 2023-11-14 22:13:20.123: received_at keeps whole seconds, while the uid keeps
  // the milliseconds.
  clock::set_for_testing(clock::TimePoint(std::chrono::milliseconds(1'700'000'000'123)));
  // Three parts, two stored: the empty file is skipped, and the plain field without a filename
  // counts as a document because it has content.
  auto stored = store(form(
      {file("f1.pdf", "%PDF-1.4 bon"), file("leeg.pdf", ""), {"Content-Disposition: form-data; name=\"x\"", "tekst"}}));
  ASSERT_TRUE(stored) << stored.error().message();
  ASSERT_EQ(stored->size(), 2u);
  // Ordered by message id, so that row i can be compared with the i-th file that store() returned.
  auto messages = pool().fetch_all(
      "SELECT m.id, m.imap_uid, m.folder, m.sender, m.subject, m.received_at, m.attachment_count, m.status, m.source, "
      "a.filename, a.content_type, a.bytes FROM mailbox_messages m JOIN mailbox_attachments a ON a.message_id = m.id "
      "WHERE m.company_id = 'default' ORDER BY m.id");
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  // The second row shows the fallbacks: a part without a filename becomes upload.bin, and one
  // without a content type application/octet-stream.
  const struct {
    std::string_view subject, filename, content_type, bytes;
  } expected[] = {{"Klant-upload: f1.pdf", "f1.pdf", "application/pdf", "%PDF-1.4 bon"},
                  {"Klant-upload: upload.bin", "upload.bin", "application/octet-stream", "tekst"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const storage::Row& row = (*messages)[i];
    EXPECT_EQ(row.lenient_int64("id"), (*stored)[i].message_id);
    EXPECT_EQ((*stored)[i].filename, expected[i].filename);
    EXPECT_EQ((*stored)[i].bytes, expected[i].bytes.size());
    EXPECT_EQ(row.lenient_text("folder"), "CLIENT");
    EXPECT_EQ(row.lenient_text("sender"), "user-klant");
    EXPECT_EQ(row.lenient_text("subject"), expected[i].subject);
    EXPECT_EQ(row.lenient_text("received_at"), "2023-11-14 22:13:20");
    EXPECT_EQ(row.lenient_int64("attachment_count"), 1);
    EXPECT_EQ(row.lenient_text("status"), "pending");
    EXPECT_EQ(row.lenient_text("source"), "client_upload");
    EXPECT_EQ(row.lenient_text("filename"), expected[i].filename);
    EXPECT_EQ(row.lenient_text("content_type"), expected[i].content_type);
    // get_if gives null when the column holds something other than a blob, so the ASSERT has to
    // come before the bytes are read.
    const auto* blob = std::get_if<storage::Blob>(row.find("bytes"));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(blob->bytes.begin(), blob->bytes.end()), expected[i].bytes);
  }
  // Stored within one millisecond, yet each message has its own uid.
  EXPECT_EQ((*messages)[0].lenient_int64("imap_uid"), 1'700'000'000'123);
  // The clock has not moved, so the second message takes the previous uid plus one.
  EXPECT_EQ((*messages)[1].lenient_int64("imap_uid"), 1'700'000'000'124);
}

TEST_F(ClientUploadTest, UidsFollowTheCompanysLastClientUid) {
  // One second after the epoch, so the clock's 1000 lies far below the uids already stored and
  // cannot supply the next one.
  clock::set_for_testing(clock::TimePoint(std::chrono::milliseconds(1'000)));
  // Only the 5000 counts for the new uids. The 9000 is mail in the INBOX and the 7000 belongs to
  // acme; if either were taken into account, the uploads would start at 9001 or 7001 instead of
  // 5001.
  ASSERT_TRUE(
      pool().execute("INSERT INTO mailbox_messages (company_id, imap_uid, folder, received_at, source) VALUES "
                     "('default', 5000, 'CLIENT', '2024-01-01 00:00:00', 'client_upload'), "
                     "('default', 9000, 'INBOX', '2024-01-01 00:00:00', 'imap'), "
                     "('acme', 7000, 'CLIENT', '2024-01-01 00:00:00', 'client_upload')"));
  ASSERT_TRUE(store(form({file("a.pdf", "a"), file("b.pdf", "b")})));
  auto uids = pool().fetch_all(
      "SELECT imap_uid FROM mailbox_messages WHERE company_id = 'default' AND folder = 'CLIENT' ORDER BY id");
  ASSERT_TRUE(uids);
  std::vector<std::int64_t> got;
  for (const storage::Row& row : *uids) got.push_back(*row.lenient_int64("imap_uid"));
  EXPECT_EQ(got, (std::vector<std::int64_t>{5000, 5001, 5002}));
}

TEST_F(ClientUploadTest, EachFileIsHeldToTwentyFiveMebibytesAndTheFilesBeforeStay) {
  // Exactly the limit, 25 * 1024 * 1024 = 26,214,400 bytes, is still accepted; one byte more is
  // refused.
  const std::string limit(client_portal::kMaxClientFileBytes, 'x');
  auto exact = store(form({file("groot.pdf", limit)}));
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->front().bytes, 26'214'400u);

  // The first file stays, the second is too large, the third is never read.
  auto over = store(form({file("een.pdf", "1"), file("te-groot.pdf", limit + "x"), file("drie.pdf", "3")}));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "error.client.upload_too_large");
  // groot.pdf from the first form and een.pdf from the second. The error does not undo files
  // stored earlier in the same form, so a caller that gets it may still have new messages in the
  // queue.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments WHERE filename = 'een.pdf'"), 1);
}

TEST_F(ClientUploadTest, AFormWithoutAFileStoresNothingAndAFileNameIsKeptAsText) {
  // Two ways to have nothing to store: a file part without content, and a body with only the
  // closing boundary. Both give the same error.
  for (const std::string& body : {form({file("a.pdf", "")}), std::string("--B--\r\n")}) {
    auto refused = store(body);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "error.client.no_files");
  }
  // Checked before the valid upload below, which adds a message of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_messages"), 0);
  // Neither value is cleaned up: the path keeps its "../" steps and the type keeps what follows
  // the semicolon. Code that uses them as a path or in a page has to treat them as raw client
  // input.
  ASSERT_TRUE(store(form({file("../../etc/passwd", "x", "text/html; <script>")})));
  EXPECT_EQ(count("SELECT COUNT(*) FROM mailbox_attachments WHERE filename = '../../etc/passwd' "
                  "AND content_type = 'text/html; <script>'"),
            1);
}

}  // namespace
}  // namespace mendavor::collaboration::testing
