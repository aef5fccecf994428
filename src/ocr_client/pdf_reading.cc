// The two PDF readings, each a run of the bounded child program, and the images' framing.
#include "ocr_client/pdf_reading.h"

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "ocr_client/program_run.h"

namespace mendavor::ocr_client {
namespace {

constexpr std::size_t kFrameHeaderBytes = 4;

// The program beside this executable, else the one of the build tree (for the test programs,
// which live in a folder of their own). MENDAVOR_PDF_TEXT_PROGRAM names another.
std::string pdf_text_program() {
  if (const char* named = std::getenv("MENDAVOR_PDF_TEXT_PROGRAM"); named != nullptr && *named != '\0') return named;
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = self.parent_path() / kPdfTextProgramName;
    if (std::filesystem::exists(beside, error)) return beside.string();
  }
  return MENDAVOR_PDF_TEXT_BUILD_PATH;
}

// The child's standard output for `pdf`, read in `mode` (empty: the text layer); `what` names the
// reading in the failures ("text", "images").
std::expected<std::string, std::string> run_pdf_child(std::string_view pdf, std::vector<std::string> mode,
                                                      std::size_t max_output, std::string_view what) {
  auto run = run_program(pdf_text_program(), mode, kPdfTextTimeLimit, pdf, max_output);
  if (!run) return std::unexpected("the PDF reader could not be started: " + run.error());
  const std::string time_limit = "the PDF's " + std::string(what) + " could not be read within the time limit";
  const std::string memory_limit = "the PDF's " + std::string(what) + " could not be read within the memory limit";
  if (run->timed_out) return std::unexpected(time_limit);
  if (run->signalled) {
    // SIGXCPU/SIGKILL at the CPU limit; SIGABRT or SIGSEGV when an allocation met the memory limit.
    bool cpu = run->code == SIGXCPU || run->code == SIGKILL;
    return std::unexpected(cpu ? time_limit : memory_limit);
  }
  if (run->code == kPdfTextRefused) return std::unexpected(run->err);
  if (run->code != 0) return std::unexpected(memory_limit);
  return std::move(run->out);
}

}  // namespace

std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf) {
  return run_pdf_child(pdf, {}, kMaxCapturedBytes, "text");
}

std::expected<std::vector<std::string>, std::string> extract_pdf_jpeg_images(std::string_view pdf) {
  // Room for the most the child writes: every image byte, and a frame header per image, which
  // holds one byte at least.
  constexpr std::size_t most = kMaxPdfImageBytes * (1 + kFrameHeaderBytes);
  auto frames = run_pdf_child(pdf, {std::string(kPdfImagesMode)}, most, "images");
  if (!frames) return std::unexpected(std::move(frames).error());
  return read_image_frames(*frames);
}

void append_image_frame(std::string& out, std::string_view image) {
  const auto size = static_cast<std::uint32_t>(image.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
  out.append(image);
}

std::expected<std::vector<std::string>, std::string> read_image_frames(std::string_view frames) {
  std::vector<std::string> images;
  while (!frames.empty()) {
    if (frames.size() < kFrameHeaderBytes) return std::unexpected("the PDF reader's answer was cut short");
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) size = (size << 8) | static_cast<unsigned char>(frames[i]);
    frames.remove_prefix(kFrameHeaderBytes);
    if (frames.size() < size) return std::unexpected("the PDF reader's answer was cut short");
    images.emplace_back(frames.substr(0, size));
    frames.remove_prefix(size);
  }
  return images;
}

}  // namespace mendavor::ocr_client
