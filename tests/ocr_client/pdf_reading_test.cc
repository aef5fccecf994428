// The PDF readers: the text layer of a written PDF, the JPEG streams of hand-built ones, and
// damaged or encrypted documents, which count as failures.
#include "ocr_client/pdf_reading.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf_test_files.h"

namespace mendavor::ocr_client {
namespace {

using testing::image_pdf;
using testing::ImageStream;
using testing::text_pdf;

std::string encrypted(const std::string& pdf) {
  QPDF document;
  document.processMemoryFile("plain", pdf.data(), pdf.size());
  QPDFWriter writer(document);
  writer.setOutputMemory();
  writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

TEST(PdfTextTest, ReadsTheTextLayer) {
  auto text = extract_pdf_text(text_pdf("Bakkerij De Molen Totaal 8,48"));
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Bakkerij De Molen Totaal 8,48"), std::string::npos) << *text;

  auto none = extract_pdf_text(image_pdf({{.bytes = "jpeg"}}));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->find_first_not_of(" \f\n"), std::string::npos) << *none;  // a page ends in a form feed
}

// A compressed content stream of text operators that would take gigabytes in the server is read
// in the child process: its text is cut at the byte limit, or the child ends at its memory or time
// limit with a clear failure; this process is untouched, and an ordinary PDF is read as before.
TEST(PdfTextTest, ATextBombEndsAtTheChildsLimitsAndTheNextPdfIsRead) {
  const std::string bomb = testing::flate_text_bomb_pdf(3'000'000);
  ASSERT_LT(bomb.size(), 1'000'000u);
  auto text = extract_pdf_text(bomb);
  if (text) {
    EXPECT_LE(text->size(), kMaxPdfTextBytes);  // cut at the byte limit
  } else {
    EXPECT_TRUE(text.error() == "the PDF's text could not be read within the memory limit" ||
                text.error() == "the PDF's text could not be read within the time limit")
        << text.error();
  }

  auto after = extract_pdf_text(text_pdf("Bakkerij De Molen"));
  ASSERT_TRUE(after) << after.error();
  EXPECT_NE(after->find("Bakkerij De Molen"), std::string::npos);
}

TEST(PdfTextTest, AnUnreadableDocumentIsRefusedWithTheChildsReason) {
  auto text = extract_pdf_text("%PDF-1.4\n\x01\x02garbage");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "not a readable PDF");
}

TEST(PdfJpegImagesTest, TakesTheDctStreamsAsStoredInObjectOrder) {
  auto images = extract_pdf_jpeg_images(image_pdf({
      {.bytes = "first-jpeg"},
      {.filter = "/FlateDecode", .bytes = "png-like"},
      {.filter = "[/FlateDecode /DCTDecode]", .bytes = "still-compressed"},
      {.subtype = "/Form", .bytes = "not-an-image"},
      {.bytes = ""},
      {.filter = "(DCTDecode)", .bytes = "a-string-filter"},
      {.filter = "[/DCTDecode]", .bytes = std::string("last\x00jpeg", 9)},
  }));
  ASSERT_TRUE(images) << images.error();
  EXPECT_EQ(*images, (std::vector<std::string>{"first-jpeg", "still-compressed", std::string("last\x00jpeg", 9)}));
}

// This process's peak resident size in MiB (a high-water mark: it never goes down).
long peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The readings go through a stand-in program that notes each start in a file and then runs the
// real child, so the test counts the children.
class CountedChildren {
 public:
  CountedChildren() : folder_(std::filesystem::temp_directory_path() / ("pdf-child-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    const auto script = folder_ / "counting-pdf-reader";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (folder_ / "starts").string() << "'\nexec '"
                          << MENDAVOR_PDF_TEXT_CHILD << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("MENDAVOR_PDF_TEXT_PROGRAM", script.c_str(), 1);
  }
  ~CountedChildren() {
    ::unsetenv("MENDAVOR_PDF_TEXT_PROGRAM");
    std::filesystem::remove_all(folder_);
  }
  // The starts so far, one line each: the child's arguments.
  std::string starts() const {
    std::ifstream in(folder_ / "starts");
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path folder_;
};

// The highest peak resident size of the children this process waited for, in MiB.
long children_peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

// A cross-reference stream of a gigabyte of zeros in a PDF of about a megabyte: both readings
// run it in their child, which decodes what its memory limit lets it and gives up with a clear
// failure (the reader takes the table that could not be held for a damaged one), while this
// process grows by nothing like the decoded size; the images of an ordinary PDF still come back.
TEST(PdfJpegImagesTest, ACrossReferenceBombEndsInTheChildNotInThisProcess) {
  const std::string bomb = testing::xref_stream_bomb_pdf(1024);
  ASSERT_LT(bomb.size(), 2'000'000u);
  CountedChildren children;
  const long peak_before = peak_rss_mib();

  auto images = extract_pdf_jpeg_images(bomb);
  ASSERT_FALSE(images);
  EXPECT_TRUE(images.error() == "the PDF's images could not be read within the memory limit" ||
              images.error().starts_with("not a readable PDF"))
      << images.error();
  EXPECT_GT(children_peak_rss_mib(), 256) << "the table was not decoded at all";
  auto text = extract_pdf_text(bomb);
  EXPECT_TRUE(!text || text->find_first_not_of(" \f\n") == std::string::npos);

  EXPECT_LT(peak_rss_mib() - peak_before, 64) << "the document was decoded in this process";
  EXPECT_EQ(children.starts(), "--jpeg-images\n\n");

  auto after = extract_pdf_jpeg_images(image_pdf({{.bytes = "jpeg"}, {.bytes = std::string(70'000, 'x')}}));
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, (std::vector<std::string>{"jpeg", std::string(70'000, 'x')}));
}

TEST(PdfJpegImagesTest, FramesCutShortAreRefused) {
  std::string frames;
  append_image_frame(frames, "first");
  append_image_frame(frames, std::string(300, 'y'));
  auto whole = read_image_frames(frames);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, (std::vector<std::string>{"first", std::string(300, 'y')}));
  for (std::size_t cut : {std::size_t{2}, std::size_t{6}, frames.size() - 1}) {
    EXPECT_FALSE(read_image_frames(std::string_view(frames).substr(0, cut))) << cut;
  }
}

TEST(PdfReadingTest, DamagedAndEncryptedDocumentsGiveNothing) {
  const std::string plain = image_pdf({{.bytes = "jpeg"}});
  const std::string damaged[] = {"%PDF-", "%PDF-1.4\n\x01\x02garbage", plain.substr(0, plain.size() / 2)};
  for (const std::string& pdf : damaged) {
    auto text = extract_pdf_text(pdf);
    EXPECT_TRUE(!text || text->empty());
    auto images = extract_pdf_jpeg_images(pdf);
    EXPECT_TRUE(!images || images->size() <= 1);
  }
  const std::string locked = encrypted(image_pdf({{.bytes = "jpeg"}}));
  EXPECT_FALSE(extract_pdf_text(locked));
  EXPECT_FALSE(extract_pdf_jpeg_images(locked));
  EXPECT_FALSE(extract_pdf_text(encrypted(text_pdf("Bakkerij De Molen Totaal 8,48 en nog veel meer tekst"))));
}

}  // namespace
}  // namespace mendavor::ocr_client
