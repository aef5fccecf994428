// The type and name a received attachment is downloaded under.
#include "mailbox/attachment_download.h"

#include <gtest/gtest.h>

namespace mendavor::mailbox {
namespace {

TEST(AttachmentDownloadTest, ContentTypesAndNames) {
  EXPECT_EQ(download_content_type("image/gif"), "image/gif");
  EXPECT_EQ(download_content_type(" application/PDF ; a=b"), " application/PDF ; a=b");
  EXPECT_EQ(download_content_type("application/pdf+xml"), "application/octet-stream");
  EXPECT_EQ(download_content_type("image/svg"), "application/octet-stream");
  EXPECT_EQ(download_content_type("imagex/png"), "application/octet-stream");
  EXPECT_EQ(download_content_type("image/p\xC3\xA9"), "application/octet-stream");
  EXPECT_EQ(download_content_type(""), "application/octet-stream");
  EXPECT_EQ(download_file_name(std::string("a\0b\x7F\x1F\"c", 7)), "abc");
  EXPECT_EQ(download_file_name("\"\""), "");
}

}  // namespace
}  // namespace mendavor::mailbox
