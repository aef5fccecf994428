// The multipart/form-data reader: boundaries from the content type, parts in order with their
// names, file names and types, and the refusal of malformed bodies.
#include "http/multipart.h"

#include <gtest/gtest.h>

#include <vector>

namespace mendavor::http {
namespace {

TEST(MultipartBoundary, ReadsOnlyFormDataWithAUsableBoundary) {
  struct Case {
    std::optional<std::string_view> content_type;
    std::optional<std::string> boundary;
  };
  const std::string too_long = "multipart/form-data; boundary=" + std::string(71, 'x');  // outlives the table
  const Case cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data ; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"unclosed", std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"application/json", std::nullopt},
      {std::nullopt, std::nullopt},
      {too_long, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multipart_boundary(c.content_type), c.boundary) << c.content_type.value_or("<none>");
  }
}

TEST(MultipartReader, GivesThePartsInOrderWithTheirHeads) {
  std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"brug staat.xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "PK\x03\x04\r\n--Xy not the boundary\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; name=config\r\n\r\n"
      "{\"fiscal_year\":2024}\r\n"
      "--XyZ\r\n"
      "X-Other: 1\r\n\r\n"
      "nameless\r\n"
      "--XyZ--\r\n";
  MultipartReader reader(body, "XyZ");
  std::vector<MultipartPart> parts;
  while (auto part = reader.next()) parts.push_back(*part);
  ASSERT_FALSE(reader.failed()) << reader.error();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "brug staat.xlsx");
  EXPECT_EQ(parts[0].content_type, "application/octet-stream");
  EXPECT_EQ(parts[0].body, std::string_view("PK\x03\x04\r\n--Xy not the boundary"));
  EXPECT_EQ(parts[1].name, "config");
  EXPECT_EQ(parts[1].filename, std::nullopt);
  EXPECT_EQ(parts[1].content_type, std::nullopt);
  EXPECT_EQ(parts[1].body, "{\"fiscal_year\":2024}");
  EXPECT_EQ(parts[2].name, std::nullopt);
  EXPECT_EQ(parts[2].body, "nameless");
}

TEST(MultipartReader, RefusesMalformedBodies) {
  struct Case {
    std::string body;
    std::string error;
    bool in_content = false;  // the error arose inside a part's content
  };
  const Case cases[] = {
      {"", "no opening boundary found"},
      {"--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end", "incomplete body: no closing boundary", true},
      {"--b\r\n\r\nx\r\n--b", "incomplete body: no closing boundary"},  // between parts
      {"--b\r\nContent-Disposition: form-data; name=\"a\"", "incomplete part headers"},
      {"--b\r\nno colon here\r\n\r\nx\r\n--b--", "malformed part header"},
      {"--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--b--", "malformed Content-Disposition header"},
      {"--bjunk\r\n\r\nx\r\n--b--", "malformed boundary line"},
      {"--b\r\n" + std::string(17 * 1024, 'h') + "\r\n\r\nx\r\n--b--", "part headers too large"},
  };
  for (const auto& c : cases) {
    MultipartReader reader(c.body, "b");
    while (reader.next()) {
    }
    EXPECT_EQ(reader.error(), c.error) << c.body.substr(0, 60);
    EXPECT_EQ(reader.failed_in_content(), c.in_content) << c.body.substr(0, 60);
  }
}

TEST(MultipartReader, CapsTheNumberOfParts) {
  std::string body;
  for (int i = 0; i < 5; ++i) body += "--b\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
  body += "--b--";
  MultipartReader reader(body, "b", MultipartLimits{.max_parts = 4});
  int read = 0;
  while (reader.next()) ++read;
  EXPECT_EQ(read, 4);
  EXPECT_EQ(reader.error(), "too many parts");
}

// The walk hands the parts over in order and reads nothing after a stop: a broken body behind
// the stopping part is no failure then.
TEST(MultipartWalk, StopsWhereTheVisitorStops) {
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\ntwo\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"c\"\r\n\r\nno end";
  std::vector<std::string> seen;
  auto stopped = for_each_part(body, "b", [&](const MultipartPart& part) {
    seen.emplace_back(part.body);
    return part.name == "file" ? PartStep::stop : PartStep::read_on;
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));

  seen.clear();
  auto read_on = for_each_part(body, "b", [&](const MultipartPart& part) {
    seen.emplace_back(part.body);
    return PartStep::read_on;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  ASSERT_FALSE(read_on);
  EXPECT_EQ(read_on.error().error, "incomplete body: no closing boundary");
  EXPECT_TRUE(read_on.error().in_content);
  EXPECT_EQ(read_on.error().part_name, "c");
}

// A failure at a boundary or in a part's head is not one inside a content; the limits are the
// reader's.
TEST(MultipartWalk, TellsWhereTheBodyBrokeOff) {
  auto between = for_each_part("--b\r\n\r\nx\r\n--b", "b", [](const MultipartPart&) { return PartStep::read_on; });
  ASSERT_FALSE(between);
  EXPECT_EQ(between.error().error, "incomplete body: no closing boundary");
  EXPECT_FALSE(between.error().in_content);
  EXPECT_EQ(between.error().part_name, std::nullopt);

  std::string many;
  for (int i = 0; i < 3; ++i) many += "--b\r\n\r\nx\r\n";
  many += "--b--";
  int parts = 0;
  auto capped = for_each_part(
      many, "b",
      [&](const MultipartPart&) {
        ++parts;
        return PartStep::read_on;
      },
      MultipartLimits{.max_parts = 2});
  EXPECT_EQ(parts, 2);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().error, "too many parts");
}

}  // namespace
}  // namespace mendavor::http
