// The OCR service's image and text steps on a phone-photo-sized image: the crop to the document
// (its own triangle resize set against OpenCV's area resize of the same job), the preprocessing
// with the skew search, and the text repair; the deskew and the crop of one A4 page at 300 DPI.
#include "postprocess.h"
#include "preprocessing.h"
#include "roi.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

// A 4000 x 3000 photo: a light page with lines of "ink" on a dark table.
cv::Mat photo() {
  cv::Mat image(3000, 4000, CV_8UC3, cv::Scalar(40, 45, 50));
  cv::Rect page(900, 300, 2200, 2400);
  cv::rectangle(image, page, cv::Scalar(245, 245, 245), cv::FILLED);
  for (int y = page.y + 100; y + 60 < page.y + page.height; y += 90)
    cv::putText(image, "Totaal 24,20  BTW 21% 4,20  05-03-2024", cv::Point(page.x + 80, y), cv::FONT_HERSHEY_SIMPLEX,
                2.5, cv::Scalar(0, 0, 0), 5);
  return image;
}

void BM_ResizeTriangle(benchmark::State& state) {
  const cv::Mat image = photo();
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::resize_triangle(image, 800, 600).data);
}
BENCHMARK(BM_ResizeTriangle)->Unit(benchmark::kMillisecond);

void BM_ResizeOpenCvArea(benchmark::State& state) {
  const cv::Mat image = photo();
  for (auto _ : state) {
    cv::Mat out;
    cv::resize(image, out, cv::Size(800, 600), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_ResizeOpenCvArea)->Unit(benchmark::kMillisecond);

void BM_CropToRoi(benchmark::State& state) {
  const cv::Mat image = photo();
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::crop_image_to_roi(image).data);
}
BENCHMARK(BM_CropToRoi)->Unit(benchmark::kMillisecond);

// All three preprocessing switches on the cropped page, against only its gray conversion and blur.
void BM_PreprocessAllSteps(benchmark::State& state) {
  const cv::Mat page = photo()(cv::Rect(900, 300, 2200, 2400)).clone();
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::preprocess_image(page, true, true, true).data);
}
BENCHMARK(BM_PreprocessAllSteps)->Unit(benchmark::kMillisecond);

// An A4 page scanned at 300 DPI (2480 x 3508), gray, lines of text, turned 5.45 degrees.
cv::Mat tilted_a4() {
  cv::Mat page(3508, 2480, CV_8UC1, cv::Scalar(250));
  for (int y = 300; y < 3300; y += 110)
    cv::putText(page, "Brood volkoren 2 x 3,45   6,90  BTW 9%", cv::Point(200, y), cv::FONT_HERSHEY_DUPLEX, 2.2,
                cv::Scalar(10), 4);
  cv::Mat turned;
  cv::warpAffine(page, turned, cv::getRotationMatrix2D(cv::Point2f(1240, 1754), -5.45, 1.0), page.size(),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(250));
  return turned;
}

// The whole deskew of one page: the angle search on the small text mask and the one rotation.
void BM_DeskewA4At300Dpi(benchmark::State& state) {
  const cv::Mat page = tilted_a4();
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::preprocess_image(page, false, false, true).data);
}
BENCHMARK(BM_DeskewA4At300Dpi)->Unit(benchmark::kMillisecond);

void BM_SkewSearchA4At300Dpi(benchmark::State& state) {
  const cv::Mat page = tilted_a4();
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::estimate_skew_angle(page));
}
BENCHMARK(BM_SkewSearchA4At300Dpi)->Unit(benchmark::kMillisecond);

// A photo of A4 size (2480 x 3508, colour) of a page in perspective on a darker table: the
// search for its corners and the warp upright.
void BM_CropA4PhotoToPage(benchmark::State& state) {
  cv::Mat page;
  cv::cvtColor(tilted_a4(), page, cv::COLOR_GRAY2BGR);
  cv::Mat photo(3508, 2480, CV_8UC3, cv::Scalar(60, 70, 80));
  const cv::Point2f from[] = {{0, 0}, {2479, 0}, {2479, 3507}, {0, 3507}};
  const cv::Point2f to[] = {{350, 300}, {2150, 420}, {2300, 3250}, {200, 3150}};
  cv::Mat warped, mask;
  const cv::Mat transform = cv::getPerspectiveTransform(from, to);
  cv::warpPerspective(page, warped, transform, photo.size());
  cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, transform, photo.size(), cv::INTER_NEAREST);
  warped.copyTo(photo, mask);
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::crop_image_to_roi(photo).data);
}
BENCHMARK(BM_CropA4PhotoToPage)->Unit(benchmark::kMillisecond);

void BM_GrayAndBlurOnly(benchmark::State& state) {
  const cv::Mat page = photo()(cv::Rect(900, 300, 2200, 2400)).clone();
  for (auto _ : state) {
    cv::Mat gray = pirvo::to_luma(page), blurred;
    cv::GaussianBlur(gray, blurred, cv::Size(3, 3), 0.5, 0.5, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(blurred.data);
  }
}
BENCHMARK(BM_GrayAndBlurOnly)->Unit(benchmark::kMillisecond);

void BM_PostprocessReceiptText(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "Bakkerij De Molen  Totaal 12,5O  BTW 2l%  datum O1-O5-2O24  NL12BANK0O12345678\n";
  for (auto _ : state) benchmark::DoNotOptimize(pirvo::postprocess_text(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PostprocessReceiptText);

}  // namespace
