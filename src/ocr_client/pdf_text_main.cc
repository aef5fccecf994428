// mendavor-pdf-text: reads a PDF on standard input and writes its text layer to standard output,
// under the memory and CPU limits it sets on itself first. The server starts it for every PDF
// upload (extract_pdf_text), so that a document built to exhaust memory ends this process only.
//
// Exit code 0 with the text; kPdfTextRefused with the reason on standard error; any other end
// (a signal at a limit, an allocation refused) means the limits were reached.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "ocr_client/pdf_reading.h"

namespace {

bool limit(int resource, rlim_t value) {
  rlimit bounds{value, value};
  return ::setrlimit(resource, &bounds) == 0;
}

}  // namespace

int main() {
  using namespace mendavor::ocr_client;
  if (!limit(RLIMIT_AS, kPdfTextMemoryBytes) || !limit(RLIMIT_CPU, kPdfTextCpuSeconds) || !limit(RLIMIT_CORE, 0)) {
    std::cerr << "the limits could not be set";
    return kPdfTextRefused;
  }
  std::string pdf(std::istreambuf_iterator<char>(std::cin), {});
  auto text = extract_pdf_text_in_process(pdf);
  if (!text) {
    std::cerr << text.error();
    return kPdfTextRefused;
  }
  std::fwrite(text->data(), 1, text->size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
