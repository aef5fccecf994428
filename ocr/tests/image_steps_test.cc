// The image steps on small drawn images: luma weights, contrast stretch, the skew search and the
// rotation's direction, the triangle resize, the edge-map scan and the crop decisions.
#include "preprocessing.h"
#include "roi.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace pirvo {
namespace {

// Rows of dark blocks of word size on white, like a small receipt, turned by `clockwise_degrees`
// on the screen (OpenCV's own rotation, whose positive angle turns counter-clockwise).
cv::Mat word_blocks(double clockwise_degrees) {
  cv::Mat image(400, 600, CV_8UC1, cv::Scalar(255));
  const int widths[] = {70, 40, 95, 55, 30, 80};
  for (int y = 60, row = 0; y < 340; y += 40, ++row) {
    int x = 60;
    for (int i = 0; i < 5; ++i) {
      const int width = widths[(row + i) % 6];
      cv::rectangle(image, cv::Rect(x, y, width, 12), cv::Scalar(0), cv::FILLED);
      x += width + 18;
    }
  }
  if (clockwise_degrees == 0) return image;
  cv::Mat turned;
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(300, 200), -clockwise_degrees, 1.0);
  cv::warpAffine(image, turned, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return turned;
}

TEST(PreprocessingTest, LumaUsesRec709Weights) {
  struct Case {
    cv::Vec3b bgr;
    uint8_t luma;
  };
  const Case cases[] = {{{0, 0, 255}, 54}, {{0, 255, 0}, 182}, {{255, 0, 0}, 18}, {{255, 255, 255}, 255}};
  for (const Case& c : cases) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2]));
    cv::Mat gray = to_luma(pixel);
    ASSERT_EQ(gray.type(), CV_8UC1);
    EXPECT_EQ(gray.at<uint8_t>(0, 0), c.luma) << c.bgr;
  }
  cv::Mat with_alpha(1, 1, CV_8UC4, cv::Scalar(0, 0, 255, 0));
  EXPECT_EQ(to_luma(with_alpha).at<uint8_t>(0, 0), 54);
}

TEST(PreprocessingTest, StretchContrast) {
  cv::Mat ramp(1, 151, CV_8UC1);
  for (int x = 0; x <= 150; ++x) ramp.at<uint8_t>(0, x) = static_cast<uint8_t>(50 + x);
  cv::Mat out = stretch_contrast(ramp);
  EXPECT_EQ(out.at<uint8_t>(0, 0), 0);      // 50
  EXPECT_EQ(out.at<uint8_t>(0, 75), 128);   // 125: 127.5 rounds up
  EXPECT_EQ(out.at<uint8_t>(0, 150), 255);  // 200

  cv::Mat uniform(3, 3, CV_8UC1, cv::Scalar(77));
  EXPECT_EQ(cv::countNonZero(stretch_contrast(uniform) != uniform), 0);
  EXPECT_TRUE(stretch_contrast(cv::Mat(0, 0, CV_8UC1)).empty());
}

// An A4 page at 150 DPI: a heading and lines of receipt text in two fonts, left-aligned with
// ragged right ends, as a page of text looks.
cv::Mat text_page() {
  cv::Mat page(1754, 1240, CV_8UC1, cv::Scalar(255));
  cv::putText(page, "Bakkerij De Molen", cv::Point(120, 170), cv::FONT_HERSHEY_DUPLEX, 2.0, cv::Scalar(0), 3);
  const char* lines[] = {"Factuurdatum 17 december 2026",     "Brood volkoren 2 x 3,45      6,90",
                         "Krentenbollen 6 st           4,20", "Appeltaart                  12,50",
                         "Subtotaal                   23,60", "BTW 9%                       2,12",
                         "Totaal incl. BTW            25,72", "IBAN NL91 ABNA 0417 1643 00"};
  int y = 300;
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const char* line : lines) {
      cv::putText(page, line, cv::Point(120, y), repeat == 1 ? cv::FONT_HERSHEY_COMPLEX : cv::FONT_HERSHEY_SIMPLEX, 1.1,
                  cv::Scalar(0), 2);
      y += 55;
    }
  return page;
}

// `image` turned `clockwise_degrees` on the screen about its centre (OpenCV's positive angle turns
// counter-clockwise), same size, white fill: a page put askew on a scanner.
cv::Mat turned(const cv::Mat& image, double clockwise_degrees) {
  if (clockwise_degrees == 0) return image.clone();
  cv::Mat out;
  cv::Point2f centre(static_cast<float>(image.cols) / 2, static_cast<float>(image.rows) / 2);
  cv::warpAffine(image, out, cv::getRotationMatrix2D(centre, -clockwise_degrees, 1.0), image.size(), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

TEST(PreprocessingTest, SkewOfATiltedPageIsFoundToHalfADegree) {
  for (double angle : {-15.0, -8.0, -3.5, -0.8, 0.0, 2.0, 5.45, 12.0, 15.0}) {
    SkewEstimate skew = estimate_skew_angle(turned(text_page(), angle));
    EXPECT_TRUE(skew.found) << angle;
    EXPECT_NEAR(skew.angle, angle, 0.5) << angle;
  }
  // Blocks of words on a small image, searched at full size.
  for (double angle : {3.0, -3.0, 7.0, 0.0}) {
    SkewEstimate skew = estimate_skew_angle(word_blocks(angle));
    EXPECT_TRUE(skew.found) << angle;
    EXPECT_NEAR(skew.angle, angle, 0.5) << angle;
  }
}

TEST(PreprocessingTest, DeskewStraightensAndKeepsTheCorners) {
  const cv::Mat page = text_page();
  cv::Mat askew = turned(page, 6.0);
  cv::Mat straight = preprocess_image(askew, false, false, true);
  // The canvas grew to hold the turned page; its corners are white and the text is level again.
  EXPECT_GT(straight.cols, askew.cols);
  EXPECT_GT(straight.rows, askew.rows);
  EXPECT_EQ(straight.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(straight.at<uint8_t>(straight.rows - 1, straight.cols - 1), 255);
  SkewEstimate after = estimate_skew_angle(straight);
  EXPECT_TRUE(after.found);
  EXPECT_NEAR(after.angle, 0.0f, 0.3);

  // A straight page comes back as it was: same size, same pixels.
  cv::Mat kept = preprocess_image(page, false, false, true);
  EXPECT_EQ(kept.size(), page.size());
  EXPECT_EQ(cv::norm(kept, page, cv::NORM_INF), 0.0);
}

TEST(PreprocessingTest, BordersAndRuledLinesDoNotSetTheAngle) {
  // A tilted page on a scan with a black frame and a level rule across it: the text decides.
  cv::Mat framed = turned(text_page(), 4.0);
  cv::rectangle(framed, cv::Rect(0, 0, framed.cols, framed.rows), cv::Scalar(0), 40);
  cv::rectangle(framed, cv::Rect(60, 1500, framed.cols - 120, 6), cv::Scalar(0), cv::FILLED);
  SkewEstimate skew = estimate_skew_angle(framed);
  EXPECT_TRUE(skew.found);
  EXPECT_NEAR(skew.angle, 4.0f, 0.5);

  // A straight page photographed with dark background on its left side keeps its angle 0.
  cv::Mat half_dark = text_page();
  half_dark.colRange(0, 90).setTo(30);
  SkewEstimate level = estimate_skew_angle(half_dark);
  EXPECT_NEAR(level.angle, 0.0f, 0.3);
}

TEST(PreprocessingTest, NoAngleWithoutText) {
  cv::Mat white(400, 600, CV_8UC1, cv::Scalar(255));
  EXPECT_EQ(score_skew_angle(white, 3.0f), 0.0f);
  EXPECT_FALSE(estimate_skew_angle(white).found);
  cv::Mat speck = white.clone();
  cv::rectangle(speck, cv::Rect(100, 100, 8, 1), cv::Scalar(0), cv::FILLED);
  EXPECT_FALSE(estimate_skew_angle(speck).found);
  EXPECT_EQ(score_skew_angle(cv::Mat(0, 0, CV_8UC1), 5.0f), 0.0f);
  EXPECT_FALSE(estimate_skew_angle(cv::Mat(0, 0, CV_8UC1)).found);

  // Noise has no lines: no tilt is found, and the deskew leaves the image as it is.
  cv::Mat noise(600, 800, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  SkewEstimate skew = estimate_skew_angle(noise);
  EXPECT_TRUE(!skew.found || std::fabs(skew.angle) <= 0.5f) << skew.angle;
  EXPECT_EQ(preprocess_image(noise, false, false, true).size(), noise.size());

  // Long rules alone (a blank form) are no text to level by.
  cv::Mat rules = white.clone();
  for (int y = 50; y < 380; y += 30) cv::line(rules, cv::Point(20, y), cv::Point(580, y + 40), cv::Scalar(0), 2);
  EXPECT_FALSE(estimate_skew_angle(rules).found);
}

TEST(PreprocessingTest, RotationTurnsClockwiseAndFillsWhite) {
  cv::Mat black(101, 101, CV_8UC1, cv::Scalar(0));
  cv::Mat out = rotate_gray(black, 0.2f);
  // The canvas holds the whole turned square: 101 (cos 0.2 + sin 0.2) = 119.05 -> 120.
  EXPECT_EQ(out.size(), cv::Size(120, 120));
  EXPECT_EQ(out.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(out.at<uint8_t>(60, 60), 0);
  EXPECT_EQ(rotate_gray(black, 0.0f).size(), black.size());

  // A dot right of the centre goes down for a positive angle (clockwise on the screen).
  cv::Mat dot(101, 101, CV_8UC1, cv::Scalar(255));
  dot.at<uint8_t>(50, 90) = 0;
  cv::Mat dot_turned = rotate_gray(dot, 0.5f);
  cv::Point darkest;
  cv::minMaxLoc(dot_turned, nullptr, nullptr, &darkest);
  EXPECT_GT(darkest.y, dot_turned.rows / 2 + 10);
}

TEST(PreprocessingTest, SwitchesDecideTheColourType) {
  cv::Mat colour(50, 60, CV_8UC3, cv::Scalar(10, 200, 30));
  cv::Mat untouched = preprocess_image(colour, false, false, false);
  EXPECT_EQ(untouched.type(), CV_8UC3);
  for (auto [contrast, denoise, deskew] :
       {std::tuple{true, false, false}, {false, true, false}, {false, false, true}}) {
    cv::Mat out = preprocess_image(colour, contrast, denoise, deskew);
    EXPECT_EQ(out.type(), CV_8UC1);
    EXPECT_EQ(out.size(), colour.size());
  }
  EXPECT_TRUE(preprocess_image(cv::Mat(0, 0, CV_8UC3), true, true, true).empty());
}

TEST(PreprocessingTest, Slivers) {
  // Images a few pixels across, or thin strips too narrow for the search's working copy, pass
  // every step unturned.
  for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(1, 5000), cv::Size(6000, 2), cv::Size(40, 31)}) {
    cv::Mat image(size, CV_8UC3, cv::Scalar(255, 255, 255));
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    EXPECT_EQ(preprocess_image(image, true, true, true).size(), size) << size;
    EXPECT_EQ(crop_image_to_roi(image).size(), size) << size;
  }
}

TEST(RoiTest, WorkingSizeAndEdgeCount) {
  struct Case {
    uint32_t w, h, sw, sh;
  };
  const Case cases[] = {{800, 600, 800, 600}, {801, 600, 800, 599}, {4000, 3000, 800, 600}, {100, 2000, 40, 800}};
  for (const Case& c : cases) {
    WorkingSize size = roi_working_size(c.w, c.h);
    EXPECT_EQ(size.width, c.sw) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.sh) << c.w << "x" << c.h;
  }
  EXPECT_EQ(roi_working_size(800, 600).scale, 1.0f);
  EXPECT_EQ(roi_min_edge_count(800, 600), 1441u);
}

cv::Mat edge_run(int count) {
  cv::Mat edges(600, 800, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < count; ++i) edges.at<uint8_t>(100 + i / 400, 100 + i % 400) = 255;
  return edges;
}

TEST(RoiTest, BoxFromTheEdgeMap) {
  EXPECT_FALSE(roi_box_from_edges(edge_run(1440), 1.0f));
  auto box = roi_box_from_edges(edge_run(1441), 1.0f);
  ASSERT_TRUE(box);
  // x 100..499 with a margin of 19, y 100..103 with none.
  EXPECT_EQ(box->x, 81u);
  EXPECT_EQ(box->y, 100u);
  EXPECT_EQ(box->width, 437u);
  EXPECT_EQ(box->height, 3u);

  auto scaled = roi_box_from_edges(edge_run(1441), 800.0f / 801.0f);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->x, 81u);
  EXPECT_EQ(scaled->width, 438u);

  // Edges on the outer two pixels only are ignored; so is a single row of them.
  cv::Mat rim(600, 800, CV_8UC1, cv::Scalar(0));
  rim.colRange(0, 2).setTo(255);
  rim.colRange(798, 800).setTo(255);
  rim.rowRange(0, 2).setTo(255);
  rim.rowRange(598, 600).setTo(255);
  EXPECT_FALSE(roi_box_from_edges(rim, 1.0f));
  cv::Mat line(600, 800, CV_8UC1, cv::Scalar(0));
  line.row(300).setTo(255);
  EXPECT_FALSE(roi_box_from_edges(line, 1.0f));
  EXPECT_FALSE(roi_box_from_edges(cv::Mat(4, 800, CV_8UC1, cv::Scalar(255)), 1.0f));
}

TEST(RoiTest, TriangleResizeSeesEverySourcePixel) {
  // One dark pixel in four: a linear resize that samples two of each four would miss them.
  cv::Mat stripes(1, 16, CV_8UC1, cv::Scalar(255));
  for (int x = 0; x < 16; x += 4) stripes.at<uint8_t>(0, x) = 0;
  cv::Mat small = resize_triangle(stripes, 4, 1);
  ASSERT_EQ(small.size(), cv::Size(4, 1));
  EXPECT_EQ(small.at<uint8_t>(0, 1), 191);
  EXPECT_EQ(small.at<uint8_t>(0, 2), 191);

  cv::Mat flat(300, 500, CV_8UC3, cv::Scalar(9, 99, 199));
  cv::Mat resized = resize_triangle(flat, 123, 77);
  ASSERT_EQ(resized.size(), cv::Size(123, 77));
  EXPECT_EQ(resized.type(), CV_8UC3);
  EXPECT_EQ(cv::norm(resized, cv::Mat(77, 123, CV_8UC3, cv::Scalar(9, 99, 199)), cv::NORM_INF), 0.0);
}

// A light page of `page` on a dark background of `size`.
cv::Mat page_on_background(cv::Size size, cv::Rect page) {
  cv::Mat image(size, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::rectangle(image, page, cv::Scalar(250, 250, 250), cv::FILLED);
  for (int y = page.y + 40; y + 20 < page.y + page.height; y += 50)
    cv::rectangle(image, cv::Rect(page.x + 30, y, page.width - 60, 8), cv::Scalar(0, 0, 0), cv::FILLED);
  return image;
}

TEST(RoiTest, CropDecisions) {
  struct Case {
    const char* name;
    cv::Size size;
    cv::Rect page;
    bool cropped;
  };
  const Case cases[] = {
      {"a page in the middle", {1000, 800}, {250, 150, 500, 500}, true},
      {"a receipt a fifth of the width", {1000, 800}, {400, 100, 200, 600}, true},
      {"narrower than 200 pixels", {199, 2000}, {50, 500, 100, 1000}, false},
  };
  for (const Case& c : cases) {
    cv::Mat image = page_on_background(c.size, c.page);
    cv::Mat out = crop_image_to_roi(image);
    EXPECT_EQ(out.size() != image.size(), c.cropped) << c.name << ": " << out.size();
    EXPECT_EQ(out.type(), image.type()) << c.name;
    if (!c.cropped) continue;
    // The page's corners are found: the page itself, never more than the image.
    EXPECT_LE(out.cols, image.cols);
    EXPECT_NEAR(out.cols, c.page.width, c.page.width / 50) << c.name;
    EXPECT_NEAR(out.rows, c.page.height, c.page.height / 50) << c.name;
  }
  // A light region without four corners (a plate, a torn slip) falls back to the box around the
  // edges, with its rules: a box a fifth of the width is no crop.
  struct Disc {
    const char* name;
    cv::Size axes;
    bool cropped;
  };
  const Disc discs[] = {{"a wide disc", {300, 250}, true}, {"a narrow disc", {100, 300}, false}};
  for (const Disc& d : discs) {
    cv::Mat image(800, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
    cv::ellipse(image, cv::Point(500, 400), d.axes, 0, 0, 360, cv::Scalar(250, 250, 250), cv::FILLED);
    cv::putText(image, "24,20", cv::Point(450, 400), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0, 0, 0), 2);
    EXPECT_EQ(find_paper_outline(image).kind, PaperOutline::Kind::none) << d.name;
    cv::Mat out = crop_image_to_roi(image);
    EXPECT_EQ(out.size() != image.size(), d.cropped) << d.name << ": " << out.size();
    if (d.cropped) EXPECT_NEAR(out.cols, 2 * d.axes.width * 11 / 10, 10) << d.name;
  }

  cv::Mat uniform(400, 400, CV_8UC3, cv::Scalar(128, 128, 128));
  EXPECT_FALSE(find_roi_box(uniform));
  EXPECT_EQ(crop_image_to_roi(uniform).size(), uniform.size());

  // A page running off the right and bottom edges: its visible part, never more than the image.
  cv::Mat edge_page = page_on_background({1000, 800}, {400, 300, 600, 500});
  cv::Mat clamped = crop_image_to_roi(edge_page);
  EXPECT_LT(clamped.cols, 1000);
  EXPECT_LE(clamped.rows, 800);
}

// A grey, grainy table top: noise with streaks, darker than paper everywhere.
cv::Mat textured_background(cv::Size size) {
  cv::Mat noise(size, CV_8UC1);
  cv::RNG rng(11);
  rng.fill(noise, cv::RNG::UNIFORM, 40, 150);
  cv::Mat grain;
  cv::GaussianBlur(noise, grain, cv::Size(0, 0), 6.0, 1.0);  // streaks along the grain
  cv::Mat background;
  cv::cvtColor(grain, background, cv::COLOR_GRAY2BGR);
  return background;
}

// A white page of `page_size` with lines of text, as a photo shows it: warped onto `corners`
// (top-left, top-right, bottom-right, bottom-left) of a textured background of `size`, lifted by
// `background_lift` gray levels.
cv::Mat photo_of_page(cv::Size size, cv::Size page_size, const std::array<cv::Point2f, 4>& corners,
                      int background_lift = 0) {
  cv::Mat page(page_size, CV_8UC3, cv::Scalar(245, 245, 245));
  for (int y = page_size.height / 8; y < page_size.height * 7 / 8; y += page_size.height / 16)
    cv::putText(page, "Totaal 24,20  BTW 4,20", cv::Point(page_size.width / 10, y), cv::FONT_HERSHEY_SIMPLEX,
                page_size.width / 500.0, cv::Scalar(20, 20, 20), 2);
  const float w = static_cast<float>(page_size.width - 1), h = static_cast<float>(page_size.height - 1);
  const std::array<cv::Point2f, 4> page_corners = {cv::Point2f(0, 0), {w, 0}, {w, h}, {0, h}};
  const cv::Mat transform = cv::getPerspectiveTransform(page_corners.data(), corners.data());
  cv::Mat photo = textured_background(size) + cv::Scalar::all(background_lift), warped, mask;
  cv::warpPerspective(page, warped, transform, size, cv::INTER_LINEAR);
  cv::warpPerspective(cv::Mat(page_size, CV_8UC1, cv::Scalar(255)), mask, transform, size, cv::INTER_NEAREST);
  warped.copyTo(photo, mask);
  return photo;
}

// The gray mean of a square of `side` pixels at each corner of `image`, and of its outermost rows
// and columns: background left in the crop shows as a dark corner or edge.
double darkest_rim(const cv::Mat& image, int side) {
  cv::Mat gray;
  cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
  const int w = gray.cols, h = gray.rows;
  const cv::Rect patches[] = {{0, 0, side, side},
                              {w - side, 0, side, side},
                              {w - side, h - side, side, side},
                              {0, h - side, side, side},
                              {0, 0, w, 2},
                              {0, h - 2, w, 2},
                              {0, 0, 2, h},
                              {w - 2, 0, 2, h}};
  double darkest = 255.0;
  for (const cv::Rect& patch : patches) darkest = std::min(darkest, cv::mean(gray(patch))[0]);
  return darkest;
}

TEST(RoiTest, PhotographedPageIsWarpedUpright) {
  struct Case {
    const char* name;
    cv::Size size;
    cv::Size page;
    std::array<cv::Point2f, 4> corners;
  };
  const Case cases[] = {
      // A4 proportions turned 8 degrees clockwise about (800, 600).
      {"tilted", {1600, 1200}, {620, 877}, {{{540, 204}, {1154, 290}, {1032, 1159}, {418, 1072}}}},
      // Seen from below: the far (top) edge shorter than the near one.
      {"in perspective", {1600, 1200}, {700, 990}, {{{560, 150}, {1040, 150}, {1180, 1100}, {420, 1100}}}},
      // A receipt at a slant on a large photo, searched on a copy a quarter of its size.
      {"receipt on a large photo", {3200, 2400}, {600, 1800}, {{{1300, 250}, {1950, 330}, {1850, 2200}, {1150, 2150}}}},
  };
  for (const Case& c : cases) {
    const cv::Mat photo = photo_of_page(c.size, c.page, c.corners);
    const PaperOutline paper = find_paper_outline(photo);
    ASSERT_EQ(paper.kind, PaperOutline::Kind::quad) << c.name;
    for (size_t i = 0; i < 4; ++i) EXPECT_LT(cv::norm(paper.corners[i] - c.corners[i]), 20.0) << c.name << " " << i;

    const cv::Mat out = crop_image_to_roi(photo);
    EXPECT_EQ(out.type(), photo.type()) << c.name;
    // Upright, paper-white to the rim, with the proportions of the sides the photo shows.
    EXPECT_GT(darkest_rim(out, 8), 230.0) << c.name;
    const double top = cv::norm(c.corners[1] - c.corners[0]), bottom = cv::norm(c.corners[2] - c.corners[3]);
    const double left = cv::norm(c.corners[3] - c.corners[0]), right = cv::norm(c.corners[2] - c.corners[1]);
    const double aspect = std::max(top, bottom) / std::max(left, right);
    EXPECT_NEAR(static_cast<double>(out.cols) / out.rows, aspect, aspect * 0.03) << c.name << ": " << out.size();
  }

  // A gray or transparent upload is warped in its own colour type.
  const cv::Mat photo = photo_of_page(cases[0].size, cases[0].page, cases[0].corners);
  for (int conversion : {cv::COLOR_BGR2GRAY, cv::COLOR_BGR2BGRA}) {
    cv::Mat converted;
    cv::cvtColor(photo, converted, conversion);
    const cv::Mat out = crop_image_to_roi(converted);
    EXPECT_EQ(out.type(), converted.type());
    EXPECT_LT(out.cols, converted.cols / 2);
  }
}

// A letter folded in three for its envelope and then scanned: each fold casts a soft shadow across
// the text with a dark crease, and the paper lies a little off the scanner's edge on its gray lid.
cv::Mat folded_scan() {
  const cv::Size page_size(1240, 1754);
  cv::Mat page(page_size, CV_8UC1, cv::Scalar(245));
  for (int y = 120; y < page_size.height - 100; y += 60)
    cv::putText(page, "1 x Arbeidsloon a 45,00 (21%)     45,00", cv::Point(120, y), cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar(20), 2);
  for (int fold : {page_size.height / 3, 2 * page_size.height / 3}) {
    for (int y = 0; y < page_size.height; ++y) {
      const double below = y - fold;
      const double shade = below >= 0 ? 0.45 * std::exp(-below / 50.0) : 0.45 * std::exp(below / 8.0);
      const double crease = 0.5 * std::exp(-below * below / 8.0);
      page.row(y) *= (1.0 - shade) * (1.0 - crease);
    }
  }
  cv::Mat scan(page_size.height + 30, page_size.width + 50, CV_8UC1, cv::Scalar(195));
  page.copyTo(scan(cv::Rect(20, 12, page_size.width, page_size.height)));
  return scan;
}

TEST(RoiTest, AFoldsShadowIsNoEdgeToCropAt) {
  const cv::Mat scan = folded_scan();
  EXPECT_EQ(crop_image_to_roi(scan).size(), scan.size());
}

TEST(RoiTest, NoWarpWithoutAClearSheet) {
  // A scan: the page is the whole image, with text well inside its margins.
  const cv::Mat scan = photo_of_page({1240, 1754}, {1240, 1754}, {{{0, 0}, {1239, 0}, {1239, 1753}, {0, 1753}}});
  EXPECT_EQ(find_paper_outline(scan).kind, PaperOutline::Kind::fills_frame);
  const cv::Mat out = crop_image_to_roi(scan);
  ASSERT_EQ(out.size(), scan.size());
  EXPECT_EQ(cv::norm(out, scan, cv::NORM_INF), 0.0);

  // No light sheet on a plain or textured surface: no outline, and the box decides (no crop).
  EXPECT_EQ(find_paper_outline(cv::Mat(600, 800, CV_8UC3, cv::Scalar(90, 90, 90))).kind, PaperOutline::Kind::none);
  const cv::Mat table = textured_background({800, 600});
  EXPECT_NE(find_paper_outline(table).kind, PaperOutline::Kind::quad);

  // Light falling off to the left: the lit end of a light table is brighter than the shaded
  // page, so the light region takes in table and page together. Its outline does not run along
  // the page's edges and is not warped to.
  cv::Mat shaded = photo_of_page({1600, 1200}, {600, 900}, {{{500, 150}, {1100, 200}, {1060, 1100}, {460, 1060}}}, 70);
  cv::Mat shading(shaded.size(), CV_32FC3);
  for (int x = 0; x < shading.cols; ++x) shading.col(x).setTo(cv::Scalar::all(0.55 + 0.45 * x / shading.cols));
  cv::Mat lit;
  shaded.convertTo(lit, CV_32FC3);
  lit = lit.mul(shading);
  lit.convertTo(shaded, CV_8UC3);
  EXPECT_EQ(find_paper_outline(shaded).kind, PaperOutline::Kind::none);
}

}  // namespace
}  // namespace pirvo

namespace {

// The darkest hundredth of a gray image's values (its ink) and its median (its paper).
std::pair<int, int> ink_and_paper(const cv::Mat& gray) {
  std::vector<uint8_t> values(gray.begin<uint8_t>(), gray.end<uint8_t>());
  std::sort(values.begin(), values.end());
  return {values[values.size() / 100], values[values.size() / 2]};
}

}  // namespace

// Print faded towards its right edge: evened out, the palest ink there comes out as dark as the
// darkest at the left, and the paper between stays paper, its grain not stretched into specks.
TEST(EvenOutFadedInkTest, ThePalestInkComesOutAsDarkAsTheDarkest) {
  const cv::Mat faded = cv::imread(PIRVO_FADED_INVOICE_TOTALS, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(faded.empty());
  const cv::Mat evened = pirvo::even_out_faded_ink(faded);
  ASSERT_EQ(evened.size(), faded.size());
  const cv::Rect left(0, 0, faded.cols / 3, faded.rows), right(faded.cols * 2 / 3, 0, faded.cols / 3, faded.rows);
  const auto [left_ink_before, paper_before] = ink_and_paper(faded(left));
  const auto [right_ink_before, right_paper_before] = ink_and_paper(faded(right));
  EXPECT_GT(right_ink_before, left_ink_before + 10);  // the fixture fades as described
  const auto [left_ink, left_paper] = ink_and_paper(evened(left));
  const auto [right_ink, right_paper] = ink_and_paper(evened(right));
  EXPECT_LT(right_ink, 80);
  EXPECT_LT(std::abs(right_ink - left_ink), 30);
  EXPECT_EQ(left_paper, 255);
  EXPECT_EQ(right_paper, 255);
  // Below the last line the paper is blank: nearly nothing there may read as ink.
  const cv::Mat blank = evened(cv::Rect(0, faded.rows - 30, faded.cols, 30));
  EXPECT_LT(cv::countNonZero(blank < 128), static_cast<int>(blank.total() / 1000));
}
