// The engine in-process with the real models: one read of the page (words, spaces, line order
// and boxes), transparent PNGs, EXIF orientation, and the memory estimate a job is admitted by.
#include "engine.h"
#include "http_client.h"
#include "image_bytes.h"
#include "receipt.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>

namespace pirvo {
namespace {

using pirvo_test::encode;

constexpr int kLineHeight = 80;
constexpr int kFirstBaseline = 70;
constexpr int kLeft = 40;

// Black text on white, 8-bit gray, one line every 80 px (about 40 px capital height).
cv::Mat text_page(const std::vector<std::string>& lines) {
  const int font = cv::FONT_HERSHEY_COMPLEX;
  int width = 0;
  for (const std::string& text : lines) {
    int baseline = 0;
    width = std::max(width, cv::getTextSize(text, font, 1.8, 2, &baseline).width);
  }
  cv::Mat page(static_cast<int>(lines.size()) * kLineHeight + 60, width + 2 * kLeft, CV_8UC1, cv::Scalar(255));
  for (size_t i = 0; i < lines.size(); ++i)
    cv::putText(page, lines[i], cv::Point(kLeft, kFirstBaseline + static_cast<int>(i) * kLineHeight), font, 1.8,
                cv::Scalar(0), 2, cv::LINE_AA);
  return page;
}

std::string file_bytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The steps the extract route asks for: the crop, contrast, straightening and the text repair.
StepOptions extract_steps() {
  StepOptions steps;
  steps.crop_to_roi = steps.contrast = steps.deskew = steps.postprocess = true;
  return steps;
}

std::vector<std::string> texts_of(const std::vector<RecognisedLine>& lines) {
  std::vector<std::string> texts;
  for (const RecognisedLine& line : lines) texts.push_back(line.text);
  return texts;
}

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models_ = new pirvo_test::TempDir();
    pirvo_test::link_models(models_->path);
    auto loaded =
        load_ocr_engine(models_->path / "text-detection.traineddata", models_->path / "text-recognition.traineddata");
    ASSERT_TRUE(loaded) << loaded.error().display();
    engine_ = new std::shared_ptr<OcrEngine>(std::move(*loaded));
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete models_;
  }

  std::vector<std::string> read(const std::string& bytes) {
    auto lines = run_plain_ocr(**engine_, bytes);
    EXPECT_TRUE(lines) << lines.error().display();
    return lines ? texts_of(*lines) : std::vector<std::string>{};
  }

  static pirvo_test::TempDir* models_;
  static std::shared_ptr<OcrEngine>* engine_;
};
pirvo_test::TempDir* EngineTest::models_ = nullptr;
std::shared_ptr<OcrEngine>* EngineTest::engine_ = nullptr;

const std::vector<std::string> kReceipt = {"Bakkerij De Molen", "Totaal incl. BTW 24,20", "Datum 05-03-2024"};

TEST_F(EngineTest, OneReadKeepsSpacesAndGivesLinesInOrderWithTheirBoxes) {
  const cv::Mat page = text_page(kReceipt);
  auto lines = run_plain_ocr(**engine_, encode(page, ".png"));
  ASSERT_TRUE(lines) << lines.error().display();
  EXPECT_EQ(texts_of(*lines), kReceipt);
  for (size_t i = 0; i < lines->size(); ++i) {
    const LineBox& box = (*lines)[i].bbox;
    const int baseline = kFirstBaseline + static_cast<int>(i) * kLineHeight;
    // The line's own box: it holds the drawn baseline and stays clear of its neighbours.
    EXPECT_LT(box.y, baseline) << i;
    EXPECT_GE(box.y + box.height, baseline) << i;
    EXPECT_GT(box.y, baseline - kLineHeight) << i;
    EXPECT_LT(box.y + box.height, baseline + kLineHeight / 2) << i;
    EXPECT_NEAR(box.x, kLeft, 10) << i;
    EXPECT_LE(box.x + box.width, page.cols) << i;
  }
}

TEST_F(EngineTest, AnItemAndItsAmountFarApartStayOneLine) {
  // A till receipt: names on the left, amounts right-aligned in a column of their own.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Volkorenbrood", "7,90"}, {"Krentenbollen", "3,25"}, {"Appeltaart", "12,50"}, {"Koffie", "2,45"},
      {"Thee", "2,40"},          {"Melk", "1,15"},          {"Kaas", "6,95"},        {"Subtotaal", "36,95"},
      {"BTW", "3,05"},           {"Totaal", "36,95"}};
  constexpr int kRowHeight = 40, kAmountsRight = 660;
  cv::Mat page(static_cast<int>(rows.size()) * kRowHeight + 40, 700, CV_8UC1, cv::Scalar(255));
  std::vector<std::string> expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int baseline = 40 + static_cast<int>(i) * kRowHeight;
    int unused = 0;
    const int amount_width = cv::getTextSize(rows[i].second, cv::FONT_HERSHEY_COMPLEX, 0.9, 2, &unused).width;
    cv::putText(page, rows[i].first, cv::Point(20, baseline), cv::FONT_HERSHEY_COMPLEX, 0.9, cv::Scalar(0), 2,
                cv::LINE_AA);
    cv::putText(page, rows[i].second, cv::Point(kAmountsRight - amount_width, baseline), cv::FONT_HERSHEY_COMPLEX, 0.9,
                cv::Scalar(0), 2, cv::LINE_AA);
    expected.push_back(rows[i].first + " " + rows[i].second);
  }
  EXPECT_EQ(read(encode(page, ".png")), expected);
}

TEST_F(EngineTest, APageBeyondWhatRecognitionNeedsIsShrunkFirst) {
  // 40 million pixels, shrunk to 35 million before reading: a factor of about 0.935, which the
  // line's box shows.
  cv::Mat page(8000, 5000, CV_8UC1, cv::Scalar(255));
  cv::putText(page, "Totaal 24,20", cv::Point(2000, 4000), cv::FONT_HERSHEY_COMPLEX, 5.0, cv::Scalar(0), 6,
              cv::LINE_AA);
  auto lines = run_plain_ocr(**engine_, encode(page, ".png"));
  ASSERT_TRUE(lines) << lines.error().display();
  ASSERT_EQ(texts_of(*lines), std::vector<std::string>{"Totaal 24,20"});
  EXPECT_NEAR((*lines)[0].bbox.x, 2000 * 0.935, 15);
  EXPECT_LT((*lines)[0].bbox.y + (*lines)[0].bbox.height, 4000 * 0.95);
}

TEST_F(EngineTest, TheGrainOfATableGivesNoLines) {
  // The receipt above the grain of the table it lies on (seeded: every run sees the same grain).
  const cv::Mat receipt = text_page(kReceipt);
  const int table_top = receipt.rows + 100;
  cv::Mat photo(table_top + 300, receipt.cols, CV_8UC1, cv::Scalar(255));
  cv::RNG grain(3);
  for (int y = table_top; y < photo.rows; ++y) {
    for (int x = 0; x < photo.cols; ++x) {
      const int band = 90 + 40 * ((y / 7) % 3), knot = (x / 23 + y / 31) % 5 == 0 ? 30 : 0;
      photo.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(band + knot + grain.uniform(-45, 46));
    }
  }
  receipt.copyTo(photo(cv::Rect(0, 0, receipt.cols, receipt.rows)));
  EXPECT_EQ(read(encode(photo, ".png")), kReceipt);
}

TEST_F(EngineTest, TransparentBackgroundReadsAsPaper) {
  // Black ink whose shape lives only in the alpha plane, the way drawing programs export it.
  const cv::Mat ink = 255 - text_page(kReceipt);
  for (int depth : {CV_8U, CV_16U}) {
    cv::Mat planes[] = {cv::Mat::zeros(ink.size(), CV_8U), cv::Mat::zeros(ink.size(), CV_8U),
                        cv::Mat::zeros(ink.size(), CV_8U), ink};
    cv::Mat bgra;
    cv::merge(planes, 4, bgra);
    if (depth == CV_16U) bgra.convertTo(bgra, CV_16U, 257);
    EXPECT_EQ(read(encode(bgra, ".png")), kReceipt) << depth;
  }
}

TEST_F(EngineTest, ExifOrientationTurnsAJpegUpright) {
  const cv::Mat upright = text_page(kReceipt);
  struct Case {
    uint16_t orientation;
    int stored_turn;  // how the camera stored the upright page
  };
  const Case cases[] = {{3, cv::ROTATE_180}, {6, cv::ROTATE_90_COUNTERCLOCKWISE}, {8, cv::ROTATE_90_CLOCKWISE}};
  for (const Case& c : cases) {
    cv::Mat stored;
    cv::rotate(upright, stored, c.stored_turn);
    const std::string jpeg =
        pirvo_test::with_exif(encode(stored, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95}), {{274, 3, c.orientation}});
    EXPECT_EQ(read(jpeg), kReceipt) << c.orientation;
  }
}

// A letter of thermal print gone pale: the lines in a light gray (black becomes 170 on 246) on
// slightly grainy paper, the lower two thirds of the page left empty.
cv::Mat faded_letter(const std::vector<std::string>& lines) {
  const int width = 1654;
  cv::Mat page(width * 14 / 10, width, CV_8UC1, cv::Scalar(255));
  for (size_t i = 0; i < lines.size(); ++i)
    cv::putText(page, lines[i], cv::Point(165, 165 + static_cast<int>(i) * 40), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                cv::Scalar(0), 2, cv::LINE_AA);
  cv::Mat pale, grain(page.size(), CV_16SC1), grained;
  page.convertTo(pale, CV_8UC1, 0.3, 170);
  cv::theRNG().state = 84;
  cv::randn(grain, 0, 2.5);
  cv::add(pale, grain, grained, cv::noArray(), CV_8UC1);
  return grained;
}

// The text under a block of specks denser than any of its lines (a logo printed in dots, a stamp),
// where a band of the page's densest ink reads alike both ways up.
cv::Mat speckled_above(const std::vector<std::string>& lines) {
  const cv::Mat text = text_page(lines);
  cv::Mat specks(text.cols / 2, text.cols, CV_8UC1, cv::Scalar(255));
  cv::theRNG().state = 84;
  for (int y = 0; y + 4 <= specks.rows; y += 6)
    for (int x = 0; x + 4 <= specks.cols; x += 6)
      if (cv::theRNG().uniform(0, 2) == 0) specks(cv::Rect(x, y, 4, 4)).setTo(0);
  cv::Mat page;
  cv::vconcat(specks, text, page);
  return page;
}

// A scanner or a phone gallery hands over a page turned a quarter or a half without saying so:
// straightening sets it upright first, so it reads as the upright page does; faded print too,
// whose upright page must not be taken for one upside down, and a page whose densest ink is no
// text.
TEST_F(EngineTest, StraighteningSetsAPageTurnedAQuarterOrAHalfUpright) {
  const std::vector<std::string> lines = {"Bakkerij De Molen",      "Kerkstraat 53",         "Brood volkoren 2,49",
                                          "Kaas jong belegen 5,99", "Totaal incl. BTW 8,48", "Datum 05-03-2024"};
  StepOptions straighten;
  straighten.contrast = true;
  straighten.deskew = true;
  const struct {
    const char* name;
    cv::Mat upright;
    bool only_text;  // else the specks may read as lines of their own
  } pages[] = {{"plain", text_page(lines), true},
               {"faded", faded_letter(lines), true},
               {"specks above", speckled_above(lines), false}};
  for (const auto& page : pages) {
    for (int turn : {-1, int{cv::ROTATE_90_CLOCKWISE}, int{cv::ROTATE_180}, int{cv::ROTATE_90_COUNTERCLOCKWISE}}) {
      cv::Mat stored = page.upright;
      if (turn >= 0) cv::rotate(page.upright, stored, turn);
      auto output = run_ocr_with_options(**engine_, encode(stored, ".png"), straighten);
      ASSERT_TRUE(output) << output.error().display();
      std::vector<std::string> read = texts_of(output->lines);
      if (!page.only_text)
        std::erase_if(
            read, [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) == lines.end(); });
      EXPECT_EQ(read, lines) << page.name << ", turn " << turn << ": " << output->text;
    }
  }
}

// A line as one reading found it: its text, the row it stands on (30 px high) and its score.
ScoredLine scored(std::string text, int row, float confidence) {
  return {{std::move(text), LineBox{10, row * 40, 600, 30}}, confidence};
}

// Which reading of a page is answered: the global one whole where it reads the page better (faded
// print, where the local threshold lost lines), else the local one mended line by line; lines
// trusted little are left out unless they hold an amount or a date.
TEST(LineSelectionTest, TheBetterReadingOfThePageIsTakenWholeAndLowLinesKeepAmountsAndDates) {
  const struct Case {
    const char* name;
    std::vector<ScoredLine> local;
    std::optional<std::vector<ScoredLine>> global;
    std::vector<std::string> answered;
  } cases[] = {
      {"the global reading reads more of the page, more surely: taken whole",
       {scored("Bakkerij De Mo1en", 0, 45), scored("T0t l", 2, 20)},
       std::vector<ScoredLine>{scored("Bakkerij De Molen", 0, 88), scored("Kerkstraat 53", 1, 80),
                               scored("Totaal 8,48", 2, 90)},
       {"Bakkerij De Molen", "Kerkstraat 53", "Totaal 8,48"}},
      {"the local reading reads the page better: its low line mended from the global one",
       {scored("Bakkerij De Molen", 0, 90), scored("Kerkstraat 53", 1, 90), scored("T0t l", 2, 20)},
       std::vector<ScoredLine>{scored("Totaal 8,48", 2, 60)},
       {"Bakkerij De Molen", "Kerkstraat 53", "Totaal 8,48"}},
      {"low lines: an amount and a date stay, specks read as letters go",
       {scored("Apotheek Vos", 0, 80), scored("Frererticre 08/03/2025", 1, 24), scored("vc0c wnyed", 2, 20),
        scored("2x 4,25", 3, 0)},
       std::nullopt,
       {"Apotheek Vos", "Frererticre 08/03/2025", "2x 4,25"}},
      {"no date: digits and separators that are not one",
       {scored("Apotheek Vos", 0, 80), scored("ref 123/45/6", 1, 20), scored("art 1-2", 2, 20)},
       std::nullopt,
       {"Apotheek Vos"}},
  };
  for (const Case& c : cases) {
    const auto lines = select_lines(c.local, c.global ? &*c.global : nullptr, kMinLineConfidence);
    EXPECT_EQ(texts_of(lines), c.answered) << c.name;
  }
}

TEST_F(EngineTest, ColourAndStatedResolutionReadTheSame) {
  cv::Mat colour;
  cv::cvtColor(text_page(kReceipt), colour, cv::COLOR_GRAY2BGR);
  const std::string png = encode(colour, ".png");
  EXPECT_EQ(read(png), kReceipt);
  EXPECT_EQ(read(pirvo_test::with_png_chunk(png, "pHYs", pirvo_test::phys_per_metre(11811))), kReceipt);
}

// A fax in normal mode: 204 dots a inch across, 98 down, one bit a dot. Its letters are half as
// high as they are printed until the page is stretched to square pixels; the stretch is priced too.
TEST_F(EngineTest, AFaxPageIsReadWithSquarePixels) {
  const std::vector<std::string> lines = {"Bakkerij De Molen", "Totaal incl. BTW 24,20", "Datum 05-03-2024"};
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  cv::Mat page(260, 620, CV_8UC1, cv::Scalar(255));
  for (size_t i = 0; i < lines.size(); ++i)
    cv::putText(page, lines[i], cv::Point(20, 60 + static_cast<int>(i) * 70), font, 1.0, cv::Scalar(0), 2, cv::LINE_AA);
  cv::Mat squashed;
  cv::resize(page, squashed, cv::Size(page.cols, page.rows * 98 / 204), 0, 0, cv::INTER_AREA);
  cv::threshold(squashed, squashed, 150, 255, cv::THRESH_BINARY);
  const std::string png = encode(squashed, ".png");
  const std::string fax = pirvo_test::with_png_chunk(png, "pHYs", pirvo_test::phys_per_metre(8031, 3858));
  EXPECT_EQ(read(fax), lines);

  auto size = recognition_size(fax);
  ASSERT_TRUE(size) << size.error().display();
  EXPECT_EQ(size->width, static_cast<uint64_t>(squashed.cols));
  EXPECT_EQ(size->height, static_cast<uint64_t>(std::lround(squashed.rows * 204.0 / 98.0)));
  EXPECT_GT(*estimated_recognition_bytes(fax), *estimated_recognition_bytes(png) * 3 / 2);
}

// A dotted receipt font sent as a fax reads poorly across its lines even upright; turned a quarter
// it gives a few short words the engine trusts more. Straightening keeps it as it came.
TEST_F(EngineTest, AFaxedDotMatrixReceiptStaysUpright) {
  std::ifstream file(PIRVO_FAX_DOT_MATRIX_RECEIPT, std::ios::binary);
  const std::string fax((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fax.empty());
  StepOptions steps;
  steps.deskew = true;
  auto output = run_ocr_with_options(**engine_, fax, steps);
  ASSERT_TRUE(output) << output.error().display();
  EXPECT_NE(output->text.find("Havenkade 53"), std::string::npos) << output->text;
  EXPECT_NE(output->text.find("Bedankt voor uw bezoek"), std::string::npos) << output->text;
}

// Receipts upright or turned a quarter or a half read as they do upright: a receipt of short lines
// in two columns, whose ink profile tells too little which way its lines run and whose band across
// them reads a few marks the engine trusts; a dotted font at 150 dpi, which reads poorly even
// upright and better upright than upside down; a long supermarket receipt in a dotted font at
// 300 dpi, whose dot grid the ink profile takes for lines running down, read across them poorly;
// a dotted restaurant bill; and a long receipt saved as a JPEG at quality 25, which read across its
// lines scores in the forties either way up.
TEST_F(EngineTest, TurnedReceiptsAreSetUpright) {
  struct Case {
    const char* path;
    uint32_t pixels_per_metre;
    std::vector<std::string> lines;
    bool as_it_came_only = false;  // a long page: its fault was upright, and each reading costs
  };
  const Case cases[] = {
      {PIRVO_SPARSE_RECEIPT, 7874, {"Ijzerwaren Peters", "TOTAAL EUR 542,55"}},
      {PIRVO_DOTTED_RECEIPT_150DPI, 5906, {"Adviesbureau de Vries", "Bedankt voor uw bezoek!"}},
      {PIRVO_DOTTED_SUPERMARKET_RECEIPT, 11811, {"Buurtsuper Vos", "Molenweg 139"}, true},
      {PIRVO_DOTTED_RESTAURANT_BILL, 11811, {"Eetcafe Mulder", "Nieuwe Gracht 98"}},
      {PIRVO_LONG_RECEIPT_JPEG25, 11811, {"Versmarkt Bakker", "Havenkade 175"}, true},
  };
  constexpr int kAsItCame = -1;
  const int quarter_turns[] = {kAsItCame, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  StepOptions steps;
  steps.deskew = true;
  for (const Case& c : cases) {
    const cv::Mat upright = cv::imread(c.path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(upright.empty()) << c.path;
    for (const int turn : quarter_turns) {
      if (c.as_it_came_only && turn != kAsItCame) continue;
      cv::Mat turned = upright;
      if (turn != kAsItCame) cv::rotate(upright, turned, turn);
      const std::string png =
          pirvo_test::with_png_chunk(encode(turned, ".png"), "pHYs", pirvo_test::phys_per_metre(c.pixels_per_metre));
      auto output = run_ocr_with_options(**engine_, png, steps);
      ASSERT_TRUE(output) << output.error().display();
      for (const std::string& line : c.lines)
        EXPECT_NE(output->text.find(line), std::string::npos) << c.path << " turned " << turn << ":\n" << output->text;
    }
  }
}

// Faded print in a dotted font, read as the extract route asks: one reading misreads a digit of the
// total ("433,95"), another one of the payment line; the payment line and the total agree only in
// the versions read right.
TEST_F(EngineTest, AFadedDottedReceiptGivesTheTotalItsPaymentConfirms) {
  const std::string receipt = file_bytes(PIRVO_FADED_DOTTED_RECEIPT);
  ASSERT_FALSE(receipt.empty());
  auto output = run_ocr_with_options(**engine_, receipt, extract_steps());
  ASSERT_TRUE(output) << output.error().display();
  EXPECT_NE(output->text.find("TOTAAL EUR 438,95"), std::string::npos) << output->text;
  EXPECT_NE(output->text.find("Pin 438,95"), std::string::npos) << output->text;
}

// A dotted receipt sent as a fax: read blurred its date line gives "3 sunt 2025", enlarged by half
// "3 junit 2625", neither a date; enlarged to twice its size it reads "3 juni", and the receipt
// keeps its date.
TEST_F(EngineTest, AFaxedDottedReceiptKeepsItsDate) {
  const std::string receipt = file_bytes(PIRVO_FAX_DOTTED_GARAGE_RECEIPT);
  ASSERT_FALSE(receipt.empty());
  auto output = run_ocr_with_options(**engine_, receipt, extract_steps());
  ASSERT_TRUE(output) << output.error().display();
  EXPECT_EQ(parse_receipt(output->text).date, "2025-06-03") << output->text;
}

// Both limits hold at once: the pixel count, and the longest side the engine can take (a shrink by
// pixel count alone leaves 65000x2000 at 33740x1038). The shape is kept.
TEST(RecognitionSizeTest, EveryShapeIsShrunkWithinTheEngineLimits) {
  struct Case {
    int width, height;
    uint64_t read_width, read_height;
  };
  const Case cases[] = {
      {40000, 500, 30000, 375},  {32768, 400, 30000, 366}, {500, 40000, 375, 30000},
      {65000, 2000, 30000, 923}, {1, 40000, 1, 30000},     {40000, 1, 30000, 1},
      {8000, 5000, 7483, 4677},  {30000, 100, 30000, 100}, {100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    auto size = recognition_size(encode(cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(255)), ".png"));
    ASSERT_TRUE(size) << c.width << "x" << c.height << ": " << size.error().display();
    EXPECT_EQ(size->width, c.read_width) << c.width << "x" << c.height;
    EXPECT_EQ(size->height, c.read_height) << c.width << "x" << c.height;
    EXPECT_LE(size->width * size->height, 35'000'000u);
  }
}

TEST(MemoryEstimateTest, FollowsTheDecodedPixelsAndTheirKind) {
  const cv::Mat small(100, 100, CV_8UC1, cv::Scalar(255));
  auto opaque = estimated_recognition_bytes(encode(small, ".png"));
  ASSERT_TRUE(opaque);
  EXPECT_GE(*opaque, 100u * 100u);
  EXPECT_LT(*opaque, 100u * 100u * 24u);

  cv::Mat bigger(400, 400, CV_8UC1, cv::Scalar(255));
  EXPECT_GT(*estimated_recognition_bytes(encode(bigger, ".png")), *opaque * 10);

  // Near the pixel limit the decoder's buffers dominate, and an alpha plane costs more.
  std::string near_limit = encode(small, ".png");
  near_limit.replace(16, 8, std::string("\x00\x00\x2d\x41\x00\x00\x2d\x41", 8));  // 11585 x 11585
  std::string near_limit_alpha = encode(cv::Mat(100, 100, CV_8UC4, cv::Scalar::all(0)), ".png");
  near_limit_alpha.replace(16, 8, near_limit.substr(16, 8));
  const uint64_t pixels = 11585ull * 11585ull;
  EXPECT_GE(*estimated_recognition_bytes(near_limit), pixels);
  EXPECT_GE(*estimated_recognition_bytes(near_limit_alpha), pixels * 5);

  // A till receipt is small enough to be read once more enlarged to twice its size and blurred (a
  // dotted font); that reading holds the enlarged copy and the engine's work at its size, about 19
  // bytes a pixel of the receipt.
  const cv::Mat receipt(1300, 900, CV_8UC1, cv::Scalar(255));
  EXPECT_GE(*estimated_recognition_bytes(encode(receipt, ".png")), 1300u * 900u * 19u);

  std::string over_limit = near_limit;
  over_limit.replace(16, 8, std::string("\x00\x00\x2d\x42\x00\x00\x2d\x42", 8));
  EXPECT_FALSE(estimated_recognition_bytes(over_limit));
  EXPECT_FALSE(estimated_recognition_bytes(""));
  EXPECT_FALSE(estimated_recognition_bytes("%PDF-1.4"));
}

}  // namespace
}  // namespace pirvo
