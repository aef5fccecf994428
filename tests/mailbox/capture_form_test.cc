// The types a file part of a mobile capture may have.
#include "mailbox/capture_form.h"

#include <gtest/gtest.h>

namespace mendavor::mailbox {
namespace {

TEST(CaptureContentTypeTest, WhichTypesAFilePartMayHave) {
  struct Case {
    std::string_view type;
    bool allowed;
  };
  const Case cases[] = {
      {"image/jpeg", true},        {"IMAGE/JPEG", true},
      {"image/x", true},           {"image/", true},
      {"image/png; q=1", true},    {"application/octet-stream", true},
      {"Application/PDF", true},   {"application/pdf; charset=x", false},
      {"application/pdf ", false}, {"image", false},
      {"text/plain", false},       {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowed_capture_content_type(c.type), c.allowed) << c.type;
  }
}

}  // namespace
}  // namespace mendavor::mailbox
