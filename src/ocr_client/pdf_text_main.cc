// mendavor-pdf-text: reads a PDF on standard input and writes its text layer to standard output,
// or, with the argument kPdfImagesMode, its JPEG image streams (framed as read_image_frames
// reads them), under the memory and CPU limits it sets on itself first. The server starts it for
// every PDF upload (pdf_reading.h), so that a document built to exhaust memory ends this process
// only.
//
// Exit code 0 with the answer; kPdfTextRefused with the reason on standard error; any other end
// (a signal at a limit, an allocation refused) means the limits were reached.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <string>

#include "ocr_client/pdf_child_readers.h"
#include "ocr_client/pdf_reading.h"

namespace {

constexpr int kMemoryLimitReached = 3;

bool limit(int resource, rlim_t value) {
  rlimit bounds{value, value};
  return ::setrlimit(resource, &bounds) == 0;
}

int answer(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int refuse(const std::string& reason) {
  std::cerr << reason;
  return mendavor::ocr_client::kPdfTextRefused;
}

int read_text(const std::string& pdf) {
  auto text = mendavor::ocr_client::read_pdf_text_layer(pdf);
  return text ? answer(*text) : refuse(text.error());
}

int read_images(const std::string& pdf) {
  auto images = mendavor::ocr_client::read_pdf_jpeg_images(pdf);
  if (!images) return refuse(images.error());
  std::string frames;
  for (const std::string& image : *images) mendavor::ocr_client::append_image_frame(frames, image);
  return answer(frames);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mendavor::ocr_client;
  if (!limit(RLIMIT_AS, kPdfTextMemoryBytes) || !limit(RLIMIT_CPU, kPdfTextCpuSeconds) || !limit(RLIMIT_CORE, 0)) {
    return refuse("the limits could not be set");
  }
  const bool images = argc > 1 && argv[1] == kPdfImagesMode;
  try {
    std::string pdf(std::istreambuf_iterator<char>(std::cin), {});
    return images ? read_images(pdf) : read_text(pdf);
  } catch (const std::bad_alloc&) {
    return kMemoryLimitReached;
  }
}
