// The OCR engine clients: the service calls against a stub peer on loopback, Tesseract against
// fake programs (shell scripts in a temporary folder) and the real Debian program, and the
// process runner's limits.
#include "ocr_client/ocr_engines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "http_client/http_client.h"
#include "json/json.h"
#include "ocr_client/program_run.h"
#include "pdf/pdf_document.h"
#include "support/free_port.h"
#include "support/required_tools.h"
#include "support/stub_http_server.h"
#include "support/temp_dir.h"

namespace mendavor::ocr_client {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool has_program(std::string_view name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The names left in the system's temporary folder by Tesseract runs.
std::set<std::string> ocr_temp_entries() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("mendavor-ocr-")) names.insert(name);
  }
  return names;
}

TEST(OcrServiceTest, SendsOneImagePartAndReadsTheText) {
  StubHttpServer stub(StubReply{.body = R"({"text":"Bakkerij\nTotaal 8,48","lines":[],"duration_ms":3})"});
  for (std::string base : {stub.url(), stub.url("/"), stub.url("//")}) {
    SCOPED_TRACE(base);
    auto text = ocr_via_service(base, std::string("\xFF\xD8\x00jpeg", 7), "bon.jpg");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Bakkerij\nTotaal 8,48");
  }
  for (const StubRequest& request : stub.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/ocr?crop_to_roi=true&contrast=true&deskew=true&postprocess=true");
    EXPECT_TRUE(request.header("content-type").value_or("").starts_with("multipart/form-data; boundary="));
    EXPECT_NE(request.body.find("Content-Disposition: form-data; name=\"image\"; filename=\"bon.jpg\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n" +
                                std::string("\xFF\xD8\x00jpeg", 7) + "\r\n"),
              std::string::npos)
        << request.body;
    EXPECT_FALSE(request.header("user-agent"));
  }
}

TEST(OcrServiceTest, Failures) {
  struct Case {
    StubReply reply;
    std::string failure;
  };
  const Case cases[] = {
      {{.body = R"({"text":""})"}, ""},
      {{.body = R"({"text":null})"}, "pirvo response missing 'text' field"},
      {{.body = R"({"lines":[]})"}, "pirvo response missing 'text' field"},
      {{.body = R"(["text"])"}, "pirvo response missing 'text' field"},
      {{.body = "not json"}, "pirvo json: "},
      {{.status = 400, .body = R"({"error_key":"pirvo.empty_image"})"},
       R"(pirvo returned 400 Bad Request: {"error_key":"pirvo.empty_image"})"},
      {{.status = 503, .body = "X"}, "pirvo returned 503 Service Unavailable: X"},
      {{.status = 599, .body = ""}, "pirvo returned 599 <unknown status code>: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    StubHttpServer stub(c.reply);
    auto text = ocr_via_service(stub.url(), "img", "a.png");
    if (c.failure.empty()) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, "");
    } else {
      ASSERT_FALSE(text);
      if (c.failure.ends_with(": ")) {
        EXPECT_TRUE(text.error().starts_with(c.failure)) << text.error();  // the JSON reader's own words follow
      } else {
        EXPECT_EQ(text.error(), c.failure);
      }
    }
  }
}

TEST(OcrServiceTest, ServiceNotRunning) {
  std::string url;
  {
    StubHttpServer gone;
    url = gone.url();
  }
  auto text = ocr_via_service(url, "img", "a.png");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().starts_with("pirvo call failed: ")) << text.error();
  auto batch = ocr_batch_via_service(url, {{"a.png", "img"}});
  ASSERT_FALSE(batch);
  EXPECT_TRUE(batch.error().starts_with("pirvo batch call failed: ")) << batch.error();
}

TEST(OcrServiceTest, BatchSendsEveryItemWithTheMobileProfileAndReturnsTheAnswer) {
  StubHttpServer stub(StubReply{.body = R"({"items":[{"filename":"page-1.jpg","text":"A"}],"total":1})"});
  auto answer = ocr_batch_via_service(stub.url("/"), {{"page-1.jpg", "one"}, {"page-2.jpg", "two"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(json::to_string(*answer), R"({"items":[{"filename":"page-1.jpg","text":"A"}],"total":1})");
  ASSERT_EQ(stub.requests().size(), 1u);
  const StubRequest request = stub.requests()[0];
  EXPECT_EQ(request.target, "/v1/ocr/batch?profile=mobile");
  std::size_t first = request.body.find("name=\"image\"; filename=\"page-1.jpg\"");
  std::size_t second = request.body.find("name=\"image\"; filename=\"page-2.jpg\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST(OcrServiceTest, BatchFailures) {
  auto empty = ocr_batch_via_service("http://127.0.0.1:1", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "pirvo batch: items leeg");

  StubHttpServer busy(StubReply{.status = 503, .body = "later"});
  auto refused = ocr_batch_via_service(busy.url(), {{"a.jpg", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "pirvo batch returned 503 Service Unavailable: later");

  StubHttpServer garbled(StubReply{.body = "{"});
  auto bad = ocr_batch_via_service(garbled.url(), {{"a.jpg", "x"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("pirvo batch json: ")) << bad.error();

  // Any JSON is the caller's to read.
  StubHttpServer odd(StubReply{.body = "[1]"});
  auto any = ocr_batch_via_service(odd.url(), {{"a.jpg", "x"}});
  ASSERT_TRUE(any) << any.error();
}

// What an answer may carry of a failure: the system's own words, never the service's body, the
// HTTP client's or the operating system's text or Tesseract's output.
TEST(FailureReasonTest, KeepsOnlyTheSystemsOwnWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pirvo call failed: Couldn't connect to server", "the OCR service cannot be reached"},
      {"pirvo batch call failed: Timeout was reached", "the OCR service cannot be reached"},
      {"pirvo returned 503 Service Unavailable: later", "the OCR service answered 503 Service Unavailable"},
      {"pirvo batch returned 500 Internal Server Error: {\"x\":1}",
       "the OCR service answered 500 Internal Server Error"},
      {"pirvo batch json: expected value at line 1 column 2", "the OCR service's answer is not JSON"},
      {"tesseract exited with exit code: 1: Error: bad image\n", "tesseract exited with exit code: 1"},
      {"tesseract exited with signal: 9: ", "tesseract exited with signal: 9"},
      {"cannot run tesseract at /opt/t: No such file or directory (os error 2)", "cannot run tesseract at /opt/t"},
      {"tesseract failed to launch: Permission denied (os error 13)", "tesseract failed to launch"},
      {"cannot write temp file: /tmp/x: No space left on device", "cannot write temp file"},
      {"cannot read tesseract output: stream did not contain valid UTF-8", "cannot read tesseract output"},
      // The system's own texts stay as they are.
      {"pirvo response missing 'text' field", "pirvo response missing 'text' field"},
      {"tesseract timed out after 120 s", "tesseract timed out after 120 s"},
      {"pirvo batch: items leeg", "pirvo batch: items leeg"},
  };
  for (const auto& [failure, reason] : cases) EXPECT_EQ(failure_reason(failure), reason) << failure;
}

TEST(TempExtensionTest, LastComponentAfterTheLastDotLowerCased) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"BON.JPG", "jpg"}, {"scan.Pdf", "pdf"}, {"a.tar.GZ", "gz"},    {"noext", "bin"},
      {".hidden", "bin"}, {"", "bin"},         {"dir.d/file", "bin"}, {"x/y.PNG", "png"},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(temp_extension(name), extension) << name;
}

// Each test runs with a temporary folder of its own, so that the folders the runs leave (or not)
// are not mixed up with those of tests running beside it in other processes.
class TesseractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old) old_tmpdir_ = old;
    fs::create_directory(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // An executable shell script in the test's folder; its absolute path.
  std::string script(const std::string& name, const std::string& body) {
    fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  mendavor::testing::TempDir dir_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(TesseractTest, RunsTheProgramWithFourArgumentsInAPrivateFolderAndReadsItsText) {
  const std::string args = (dir_ / "args").string();
  const std::string tess =
      script("tess", "printf '%s\\n' \"$@\" > " + args + "\ncp \"$1\" " + (dir_ / "input").string() +
                         "\nprintf 'Bon\\nTotaal 3,00' > \"$2.txt\"\n");
  const auto before = ocr_temp_entries();
  struct Case {
    std::string_view filename;
    std::string_view languages;
    std::string_view extension;
    std::string_view passed_languages;
  };
  const Case cases[] = {
      {"upload.png", "nld+eng", "png", "nld+eng"},
      {"SCAN.PDF", "  ", "pdf", "eng"},
      {"noext", "", "bin", "eng"},
      {"a.jpg", " nld ", "jpg", " nld "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    auto text = ocr_via_tesseract(tess, "image bytes", c.filename, c.languages);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Bon\nTotaal 3,00");
    EXPECT_EQ(read_file(dir_ / "input"), "image bytes");
    std::istringstream lines(read_file(args));
    std::string input, output, dash_l, languages;
    std::getline(lines, input);
    std::getline(lines, output);
    std::getline(lines, dash_l);
    std::getline(lines, languages);
    fs::path input_path(input);
    EXPECT_TRUE(input_path.filename().string().starts_with("mendavor-ocr-")) << input;
    EXPECT_EQ(input_path.extension().string(), "." + std::string(c.extension));
    EXPECT_TRUE(input_path.parent_path().filename().string().starts_with("mendavor-ocr-")) << input;
    EXPECT_EQ(fs::path(output).parent_path(), input_path.parent_path());
    EXPECT_TRUE(output.ends_with("-out")) << output;
    EXPECT_EQ(dash_l, "-l");
    EXPECT_EQ(languages, c.passed_languages);
    EXPECT_FALSE(fs::exists(input_path.parent_path())) << "the run's folder is removed";
  }
  EXPECT_EQ(ocr_temp_entries(), before);
}

TEST_F(TesseractTest, Failures) {
  struct Case {
    std::string program;
    std::string failure;  // the whole text, or its start when it ends in "..."
  };
  const Case cases[] = {
      {script("exit1", "echo 'Error: bad image' >&2\nexit 1\n"),
       "tesseract exited with exit code: 1: Error: bad image\n"},
      {script("killed", "kill -9 $$\n"), "tesseract exited with signal: 9: "},
      {script("bad-stderr", "printf 'caf\\377' >&2\nexit 3\n"), "tesseract exited with exit code: 3: caf\uFFFD"},
      {script("no-output", "exit 0\n"), "cannot read tesseract output: No such file or directory"},
      {script("latin1", "printf 'caf\\351' > \"$2.txt\"\n"),
       "cannot read tesseract output: stream did not contain valid UTF-8"},
      {"/nonexistent/tess", "tesseract failed to launch: No such file or directory (os error 2)"},
      {"mendavor-no-such-program", "tesseract failed to launch: No such file or directory (os error 2)"},
      {"bin/tesseract", "tesseract failed to launch: the program must be a bare name or an absolute path"},
      {(dir_ / "args").string(), "tesseract failed to launch: "},  // not there yet
      {dir_.path().string(), "tesseract failed to launch: the program is not an executable file"},
  };
  const auto before = ocr_temp_entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto text = ocr_via_tesseract(c.program, "img", "a.png", "eng");
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with(c.failure)) << text.error();
  }
  EXPECT_EQ(ocr_temp_entries(), before) << "no temporary file is left behind";
}

TEST_F(TesseractTest, VersionProbe) {
  auto banner = probe_tesseract_version(script("v", "echo '  tesseract 5.3.0 \r'\necho ' leptonica-1.82.0'\n"));
  ASSERT_TRUE(banner) << banner.error();
  EXPECT_EQ(*banner, "tesseract 5.3.0");
  auto on_stderr = probe_tesseract_version(script("v2", "echo 'tesseract 4.1.1' >&2\nexit 1\n"));
  ASSERT_TRUE(on_stderr) << on_stderr.error();
  EXPECT_EQ(*on_stderr, "tesseract 4.1.1");

  auto blank = probe_tesseract_version(script("blank", "echo\necho 'tesseract 5.3.0'\n"));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "tesseract returned no version banner");
  auto missing = probe_tesseract_version("/nonexistent/tess");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot run tesseract at /nonexistent/tess: No such file or directory (os error 2)");
  auto relative = probe_tesseract_version("./tess");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "cannot run tesseract at ./tess: the program must be a bare name or an absolute path");
}

TEST(ProgramRunTest, KillsAProgramAtItsTimeLimitAndCapturesBothStreams) {
  auto slow = run_program("sleep", {"30"}, std::chrono::milliseconds(200));
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_TRUE(slow->timed_out);
  EXPECT_EQ(exit_status_text(*slow), "signal: 9");

  auto both = run_program("/bin/sh", {"-c", "echo out; echo err >&2; exit 4"}, std::chrono::seconds(30));
  ASSERT_TRUE(both) << both.error();
  EXPECT_FALSE(both->timed_out);
  EXPECT_EQ(both->out, "out\n");
  EXPECT_EQ(both->err, "err\n");
  EXPECT_EQ(exit_status_text(*both), "exit code: 4");

  // An argument is never read by a shell.
  auto literal = run_program("/bin/echo", {"$(id); rm -rf /"}, std::chrono::seconds(30));
  ASSERT_TRUE(literal) << literal.error();
  EXPECT_EQ(literal->out, "$(id); rm -rf /\n");
}

// A receipt of two lines rendered as a PNG (the project's PDF writer, then pdftoppm); empty when
// pdftoppm is missing.
std::string rendered_receipt_png() {
  if (!has_program("pdftoppm")) return "";
  mendavor::testing::TempDir dir;
  auto doc = pdf::PdfDocument::create();
  doc->add_page({300, 200});
  doc->text(20, 150, "Bakkerij De Molen", pdf::Font::Helvetica, 20);
  doc->text(20, 100, "Totaal 8,48", pdf::Font::Helvetica, 20);
  std::ofstream(dir / "bon.pdf", std::ios::binary) << doc->save().value_or("");
  const std::string command =
      "pdftoppm -r 200 -png -singlefile " + (dir / "bon.pdf").string() + " " + (dir / "bon").string();
  if (std::system(command.c_str()) != 0) return "";
  return read_file(dir / "bon.png");
}

// The real Tesseract program of Debian (tesseract-ocr with eng and nld) on a rendered receipt.
TEST(RealTesseractTest, ReadsARenderedReceipt) {
  if (!has_program("tesseract")) MENDAVOR_SKIP_WITHOUT_TOOL() << "tesseract is missing";
  auto version = probe_tesseract_version("tesseract");
  ASSERT_TRUE(version) << version.error();
  EXPECT_TRUE(version->starts_with("tesseract ")) << *version;

  const std::string png = rendered_receipt_png();
  if (png.empty()) MENDAVOR_SKIP_WITHOUT_TOOL() << "pdftoppm is missing";
  auto text = ocr_via_tesseract("tesseract", png, "bon.png", "nld+eng");
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Bakkerij De Molen"), std::string::npos) << *text;
  EXPECT_NE(text->find("Totaal 8,48"), std::string::npos) << *text;
}

// The real OCR service (build/ocr/pirvo_server) on a loopback port: the single call reads the
// rendered receipt, and an empty image comes back as the service's refusal.
class RealServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(PIRVO_SERVER_BINARY) || !fs::exists(fs::path(PIRVO_SERVER_BINARY).parent_path() / "models")) {
      MENDAVOR_SKIP_WITHOUT_TOOL() << "pirvo_server or its models are missing";
    }
    png_ = rendered_receipt_png();
    if (png_.empty()) MENDAVOR_SKIP_WITHOUT_TOOL() << "pdftoppm is missing";
    const std::uint16_t port = mendavor::testing::free_port();
    base_ = "http://127.0.0.1:" + std::to_string(port);
    const std::string bind = "PIRVO_BIND_ADDR=127.0.0.1:" + std::to_string(port);
    pid_ = ::fork();
    if (pid_ == 0) {
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      char* argv[] = {const_cast<char*>(PIRVO_SERVER_BINARY), nullptr};
      char* envp[] = {const_cast<char*>(bind.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      ::execve(PIRVO_SERVER_BINARY, argv, envp);
      ::_exit(127);
    }
    for (int i = 0; i < 400; ++i) {
      auto health = http_client::send_request({.url = base_ + "/v1/health"}, {.time_limit = std::chrono::seconds(1)});
      if (health && health->status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "pirvo_server did not start";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid_ = -1;
  std::string base_;
  std::string png_;
};

TEST_F(RealServiceTest, ReadsTheReceiptAndRefusesAnEmptyImage) {
  auto text = ocr_via_service(base_, png_, "bon.png");
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Totaal 8,48"), std::string::npos) << *text;

  auto empty = ocr_via_service(base_, "", "leeg.png");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("pirvo returned 400 Bad Request: ")) << empty.error();
  EXPECT_NE(empty.error().find("pirvo.empty_image"), std::string::npos) << empty.error();
}

}  // namespace
}  // namespace mendavor::ocr_client
