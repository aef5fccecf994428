// The download's temporary file: what is written comes back whole as the body, and the file has
// no name in the temporary folder while it is written or sent.
#include "http/spool_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace mendavor::http {
namespace {

// The names of the temporary folder's entries that this process has open.
std::size_t named_spool_files() {
  std::size_t named = 0;
  const auto folder = std::filesystem::temp_directory_path();
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(fd.path(), error);
    if (error || target.parent_path() != folder) continue;
    if (std::filesystem::exists(target, error)) ++named;
  }
  return named;
}

TEST(SpoolFile, SendsWhatWasWrittenFromAFileWithoutAName) {
  const std::size_t before = named_spool_files();
  auto file = SpoolFile::create();
  ASSERT_TRUE(file) << file.error().message();
  const std::string piece(100'000, 'x');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file->write(piece + std::to_string(i)));
  EXPECT_EQ(file->size(), 3 * (piece.size() + 1));
  EXPECT_EQ(named_spool_files(), before);

  Response response;
  auto stream = std::move(*file).into_stream();
  ASSERT_TRUE(stream) << stream.error().message();
  response.stream = std::move(*stream);
  EXPECT_EQ(response.stream->size(), 3 * (piece.size() + 1));
  ASSERT_TRUE(collect_body(response));
  EXPECT_EQ(response.body, piece + "0" + piece + "1" + piece + "2");
}

}  // namespace
}  // namespace mendavor::http
