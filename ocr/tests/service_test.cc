// The real pirvo_server binary: command line, start checks, the HTTP routes, recognition of a
// drawn receipt, the lazy engine and the shutdown.
#include "http_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "config.h"
#include "engine.h"

namespace pirvo_test {
namespace {

// The receipt adds up: 9% over 22,20 is 1,998, rounded 2,00, and 22,20 + 2,00 = 24,20. Changing
// one amount means changing the parsed values expected below.
const std::vector<std::string> kReceiptLines = {"Bakkerij De Molen", "Datum 05-03-2024", "BTW 9% 2,00", "Totaal 24,20"};

std::string models_env(const TempDir& dir) {
  return "PIRVO_MODELS_DIR=" + dir.path.string();
}

// Searches on from one character past each hit, so overlapping hits count as well: "aa" is in
// "aaa" twice. For the log sentences looked up here that makes no difference.
size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
  return count;
}

// The usage text as the library writes it, which the program must print whole.
std::string usage_text() {
  std::ostringstream usage;
  pirvo::print_usage(usage);
  return usage.str();
}

// Modes are matched exactly, upper and lower case included. An unknown one ends with 2, its
// complaint on standard error and the usage on standard output.
TEST(CommandLineTest, ModesAndExitCodes) {
  RunResult unknown = run_binary({"--Help"}, {});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, "Onbekende mode: --Help\n\n");
  EXPECT_EQ(unknown.out.substr(0, unknown.out.find('\n')), "pirvo-server v0.3.0");

  // What follows -h is ignored: the extra argument changes neither the exit code nor the output.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h", "extra"}, {"--help"}}) {
    RunResult help = run_binary(args, {});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, usage_text());
    EXPECT_EQ(help.err, "");
  }

  // The worker mode without the socket the service hands its workers is an unknown mode.
  RunResult worker = run_binary({"--ocr-worker", "a", "b"}, {});
  EXPECT_EQ(worker.exit_code, 2);
  EXPECT_EQ(worker.err, "Onbekende mode: --ocr-worker\n\n");

  // The start of a known mode is not completed to --install-service, so a half-typed command
  // cannot install anything.
  RunResult abbreviated = run_binary({"--install"}, {});
  EXPECT_EQ(abbreviated.exit_code, 2);
  EXPECT_EQ(abbreviated.err, "Onbekende mode: --install\n\n");
}

// The start check looks for the detection model first and names only the first file it misses.
TEST(CommandLineTest, MissingModelsStopTheStart) {
  RunResult none = run_binary({}, {"PIRVO_MODELS_DIR=/none"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err, "Error: detection model not found: /none/text-detection.traineddata\n");

  TempDir dir;  // only the detection model present
  // One byte is no model, yet the complaint is about the other file: the start does not look at
  // what is in a model file.
  std::ofstream(dir.path / "text-detection.traineddata") << "x";
  RunResult half = run_binary({""}, {models_env(dir)});  // an empty first argument is the console run
  EXPECT_EQ(half.exit_code, 1);
  EXPECT_EQ(half.err,
            "Error: recognition model not found: " + (dir.path / "text-recognition.traineddata").string() + "\n");
}

TEST(CommandLineTest, PortInUseIsABindError) {
  TempDir dir;
  link_models(dir.path);
  // The first server is given no address, so the second takes the port from it and surely finds it
  // in use.
  ServerProcess first({models_env(dir)});
  ASSERT_TRUE(first.running());
  const std::string address = "127.0.0.1:" + std::to_string(first.port());
  RunResult second = run_binary({}, {models_env(dir), "PIRVO_BIND_ADDR=" + address});
  EXPECT_EQ(second.exit_code, 1);
  // The first line is fixed. The cause under it comes from the system, so only its presence is
  // checked.
  EXPECT_EQ(second.err.substr(0, second.err.find('\n')), "Error: bind " + address);
  EXPECT_NE(second.err.find("\n\nCaused by:\n    "), std::string::npos);

  // An address that cannot be parsed is reported the same way as one that is taken.
  RunResult bad = run_binary({}, {models_env(dir), "PIRVO_BIND_ADDR=nonsense"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "Error: bind nonsense");
}

// Gives each test its own folder with links to both models. The server is started in the test
// itself, because the settings differ per test.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { link_models(models_.path); }
  TempDir models_;
};

TEST_F(ServiceTest, VersionHealthAndUnknownRoutes) {
  ServerProcess server({models_env(models_)});
  // An assertion and not an expectation: without a server the requests below would only add
  // failures that say nothing new.
  ASSERT_TRUE(server.running());
  Reply version = http_request(server.port(), "GET", "/v1/version");
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.headers["content-type"], "application/json");
  // Compared as text, so the order of the keys is part of the answer, and they stand in
  // alphabetical order.
  EXPECT_EQ(version.body,
            "{\"engine\":\"tesseract\",\"service\":\"pirvo\",\"tesseract_version\":\"0.3.0\","
            "\"version\":\"0.3.0\"}");

  Reply health = http_request(server.port(), "GET", "/v1/health");
  EXPECT_EQ(health.status, 200);
  // No OCR request has been made, so models_loaded is false. The uptime differs per run and is
  // matched as digits only.
  EXPECT_TRUE(std::regex_match(health.body, std::regex("\\{\"models_loaded\":false,\"service\":\"pirvo\","
                                                       "\"status\":\"ok\",\"uptime_seconds\":[0-9]+,"
                                                       "\"version\":\"0.3.0\"\\}")))
      << health.body;

  Reply missing = http_request(server.port(), "GET", "/v1/nothing");
  // An unknown path gives 404 with an empty body; a known path with the wrong method gives 405.
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(http_request(server.port(), "POST", "/v1/health").status, 405);
  EXPECT_EQ(http_request(server.port(), "GET", "/v1/ocr").status, 405);
  EXPECT_NE(server.log().find("pirvo listening on http://127.0.0.1:" + std::to_string(server.port())),
            std::string::npos);
}

// Goes through the ways a request can be refused on its form alone. The health answer at the end
// shows that none of them loaded the engine.
TEST_F(ServiceTest, BadRequestsAreRefusedBeforeTheEngineLoads) {
  ServerProcess server({models_env(models_), "PIRVO_MAX_UPLOAD_BYTES=2000"});
  ASSERT_TRUE(server.running());
  const int port = server.port();
  const std::string png = text_png({"x"});

  // One request and its exact answer. Several cases share a target, so the answer is printed along
  // with it when a status differs.
  struct Case {
    std::string target;
    std::string content_type;
    std::string body;
    int status;
    std::string answer;
  };
  const std::string json_type = "application/json";
  const std::string multipart_type = "multipart/form-data; boundary=XbOuNdArY";
  // The query is judged before the body: the second case has neither a form nor an image, yet the
  // answer is about the doubled deskew. Only the words true and false are accepted, so deskew=1 is
  // refused although its image is there. A part named "file" does not count as the image, and an
  // empty image part gets a message of its own.
  const Case cases[] = {
      {"/v1/ocr?deskew=1", multipart_type, multipart_body("XbOuNdArY", {{"image", png}}), 400,
       "Failed to deserialize query string: deskew: provided string was not `true` or `false`"},
      {"/v1/ocr/receipt?deskew=true&deskew=false", "text/plain", "", 400,
       "Failed to deserialize query string: duplicate field `deskew`"},
      {"/v1/ocr", json_type, "{}", 400, "Invalid `boundary` for `multipart/form-data` request"},
      {"/v1/ocr", "multipart/form-data", "", 400, "Invalid `boundary` for `multipart/form-data` request"},
      {"/v1/ocr", multipart_type, multipart_body("XbOuNdArY", {{"image", ""}}), 400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"pirvo.empty_image\"}"},
      {"/v1/ocr/receipt", multipart_type, multipart_body("XbOuNdArY", {{"file", "abc"}}), 400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"pirvo.missing_image_field\"}"},
      {"/v1/ocr", multipart_type, "--XbOuNdArY\r\ngarbage", 400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"multipart: Error parsing `multipart/form-data` "
       "request\"}"},
      // Longer than the 2000-byte limit: refused while the image part is read, never 413.
      {"/v1/ocr", multipart_type, multipart_body("XbOuNdArY", {{"image", std::string(50000, 'z')}}), 400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"multipart-read: Error parsing `multipart/form-data` "
       "request\"}"},
  };
  for (const Case& c : cases) {
    Reply reply = http_request(port, "POST", c.target, c.content_type, c.body);
    EXPECT_EQ(reply.status, c.status) << c.target << " " << c.answer;
    EXPECT_EQ(reply.body, c.answer) << c.target;
  }
  // Holds for all the cases together, since one server answered them all.
  EXPECT_NE(http_request(port, "GET", "/v1/health").body.find("\"models_loaded\":false"), std::string::npos);
  EXPECT_EQ(server.log().find("first OCR-request"), std::string::npos);
}

// Follows one server from its first requests through the profiles and the receipt route, so the
// order matters: the log counts below rely on the first two requests being the ones that load the
// models.
TEST_F(ServiceTest, RecognisesADrawnReceipt) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  const std::string png = text_png(kReceiptLines);

  // Two first requests at once: the models load once.
  auto concurrent = std::async(std::launch::async, [&] {
    // Works on the server and the image by reference; the result is fetched before either of them
    // goes away.
    return post_parts(server.port(), "/v1/ocr", {{"image", png}});
  });
  Reply ocr = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  Reply other = concurrent.get();
  ASSERT_EQ(ocr.status, 200) << ocr.body;
  ASSERT_EQ(other.status, 200) << other.body;
  // Without options in the query no image step is applied, and the list is there but empty.
  EXPECT_NE(ocr.body.find("\"applied_steps\":[]"), std::string::npos) << ocr.body;
  EXPECT_NE(ocr.body.find("Totaal 24,20"), std::string::npos) << ocr.body;
  // The answer holds its line breaks as a backslash and an n, which the four backslashes in the
  // literal match. It therefore has no real line break, and ".*" can run across all the lines of
  // the receipt. A box must have a width and height of at least 1.
  EXPECT_TRUE(
      std::regex_search(ocr.body, std::regex("^\\{\"text\":\"Bakkerij De Molen\\\\n.*\",\"lines\":\\[\\{"
                                             "\"text\":\"Bakkerij De Molen\",\"bbox\":\\{\"x\":[0-9]+,"
                                             "\"y\":[0-9]+,\"width\":[1-9][0-9]*,\"height\":[1-9][0-9]*\\}\\}")))
      << ocr.body;
  // The duration is the last field of the answer; its value differs per run.
  EXPECT_TRUE(std::regex_search(ocr.body, std::regex("\"duration_ms\":[0-9]+\\}$"))) << ocr.body;
  // Both requests found the engine not loaded, but only one of them may load it; the other waits
  // for the result.
  EXPECT_EQ(count_of(server.log(), "first OCR-request: loading models lazily"), 1u);
  EXPECT_EQ(count_of(server.log(), "OCR models loaded (lazy init)"), 1u);
  EXPECT_NE(http_request(server.port(), "GET", "/v1/health").body.find("\"models_loaded\":true"), std::string::npos);

  // The profile switches on steps that the query does not name, and the answer lists them in the
  // order in which they ran.
  Reply scanner = post_parts(server.port(), "/v1/ocr?profile=scanner", {{"image", png}});
  EXPECT_NE(scanner.body.find("\"applied_steps\":[\"preprocess\",\"postprocess\"]"), std::string::npos) << scanner.body;
  EXPECT_NE(scanner.body.find("Totaal 24,20"), std::string::npos) << scanner.body;

  Reply receipt = post_parts(server.port(), "/v1/ocr/receipt", {{"image", png}});
  ASSERT_EQ(receipt.status, 200) << receipt.body;
  // The date is read day first, 05-03 as 5 March, and the amounts get a point for their comma. The
  // receipt states no subtotal: it is 24.20 - 2.00 = 22.20. Both notes are null because total and
  // VAT were found and agree.
  EXPECT_NE(receipt.body.find("\"parsed\":{\"date\":\"2024-03-05\",\"total\":\"24.20\",\"vat_amount\":\"2.00\","
                              "\"vat_rate\":9,\"subtotal\":\"22.20\",\"supplier_guess\":\"Bakkerij De Molen\","
                              "\"total_note\":null,\"vat_note\":null,\"raw_text\":\"Bakkerij De Molen\\n"),
            std::string::npos)
      << receipt.body;
  // The receipt route gives the fields and the raw text but not the lines with their boxes.
  EXPECT_EQ(receipt.body.find("\"lines\""), std::string::npos);

  // Only the first "image" part counts, even when it is no image.
  Reply two = post_parts(server.port(), "/v1/ocr", {{"image", "not an image"}, {"image", png}});
  // The second part is a good image, so a 200 here would mean that the service went on looking.
  EXPECT_EQ(two.status, 400);
  EXPECT_NE(two.body.find("\"error_key\":\"pirvo.image_decode\",\"message\":\"afbeelding decoderen mislukt: "),
            std::string::npos)
      << two.body;

  // A blank image holds no lines: an empty text, no failure.
  Reply blank = post_parts(server.port(), "/v1/ocr", {{"image", text_png({" "})}});
  EXPECT_EQ(blank.status, 200);
  // The first 40 characters are exactly the part up to and including the empty list of steps;
  // after it comes the duration, which varies.
  EXPECT_EQ(blank.body.substr(0, 40), "{\"text\":\"\",\"lines\":[],\"applied_steps\":[]");
}

// A real small PNG whose header claims another size, so the claim can be huge while the file stays
// small. Width and height start at bytes 16 and 20, after the 8-byte signature and the length and
// type of the first chunk. The checksum of that chunk stays as it was.
std::string png_header_claiming(uint32_t width, uint32_t height) {
  std::string png = text_png({"x"});
  for (int i = 0; i < 4; ++i) {
    // PNG stores the highest byte first: 100000 is 0x000186A0 and is written as 00 01 86 A0.
    png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
    png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
  }
  return png;
}

// Whatever makes an upload unreadable, both routes answer 400 and not a server error.
TEST_F(ServiceTest, UndecodableUploads) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  // In turn: another file type, plain text, a PNG that claims 100000 x 100000 pixels, and a right
  // PNG signature with no image after it.
  const std::string inputs[] = {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\n", "garbage bytes",
                                png_header_claiming(100000, 100000), std::string("\x89PNG\r\n\x1a\n", 8) + "broken"};
  for (const std::string& input : inputs) {
    for (const char* route : {"/v1/ocr", "/v1/ocr/receipt"}) {
      Reply reply = post_parts(server.port(), route, {{"image", input}});
      EXPECT_EQ(reply.status, 400) << route << " " << input.substr(0, 10);
      // Only the fixed start of the message is compared; the text after it gives the reason, which
      // depends on the input.
      EXPECT_NE(reply.body.find("{\"error_key\":\"pirvo.image_decode\",\"message\":\"afbeelding decoderen mislukt: "),
                std::string::npos)
          << reply.body;
    }
  }
  // Such a first request still loads the engine.
  EXPECT_NE(http_request(server.port(), "GET", "/v1/health").body.find("\"models_loaded\":true"), std::string::npos);
}

// A failed load is not remembered: each request tries again with what is in the folder at that
// moment. The test changes the detection model step by step and checks which error belongs to each
// state.
TEST_F(ServiceTest, AModelFolderStartsButFailsTheFirstOcrAndIsRetried) {
  TempDir dir;
  // A folder with the model's name gets past the start check but cannot be read as a file.
  std::filesystem::create_directory(dir.path / "text-detection.traineddata");
  // The recognition model is good throughout, so each failure below comes from the detection
  // model.
  std::filesystem::create_symlink(models_.path / "text-recognition.traineddata",
                                  dir.path / "text-recognition.traineddata");
  ServerProcess server({models_env(dir)});
  ASSERT_TRUE(server.running());
  const std::string png = text_png({"Totaal 24,20"});
  Reply first = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  EXPECT_EQ(first.status, 503);
  EXPECT_NE(
      first.body.find("{\"error_key\":\"pirvo.model_load_failed\",\"message\":\"model laden mislukt: detection: "),
      std::string::npos)
      << first.body;
  // The failed attempt must not be reported as a loaded engine.
  EXPECT_NE(http_request(server.port(), "GET", "/v1/health").body.find("\"models_loaded\":false"), std::string::npos);

  // An empty file fails the same way; a real model in its place is picked up by the next request.
  std::filesystem::remove(dir.path / "text-detection.traineddata");
  // Creates the file and closes it at once, which leaves it with zero bytes.
  std::ofstream(dir.path / "text-detection.traineddata").close();
  Reply empty = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  EXPECT_EQ(empty.status, 503);
  EXPECT_NE(empty.body.find("model laden mislukt: detection: "), std::string::npos) << empty.body;

  // Bytes that are no model: the engine cannot be built from them.
  std::ofstream(dir.path / "text-detection.traineddata") << "no traineddata here";
  Reply garbage = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  EXPECT_EQ(garbage.status, 503);
  // The error key changes here: this file can be read, so the failure moves from loading the model
  // to building the engine.
  EXPECT_NE(garbage.body.find("{\"error_key\":\"pirvo.engine_init\",\"message\":\"ocr-engine initialisatie mislukt: "),
            std::string::npos)
      << garbage.body;

  // The file was there at the start and is gone now, which gives a third error key.
  std::filesystem::remove(dir.path / "text-detection.traineddata");
  Reply gone = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  EXPECT_EQ(gone.status, 503);
  EXPECT_NE(gone.body.find("\"pirvo.model_not_found\",\"message\":\"model file niet gevonden: "), std::string::npos)
      << gone.body;

  std::filesystem::create_symlink(models_.path / "text-detection.traineddata", dir.path / "text-detection.traineddata");
  Reply loaded = post_parts(server.port(), "/v1/ocr", {{"image", png}});
  EXPECT_EQ(loaded.status, 200) << loaded.body;
  // Five attempts: the folder, the empty file, the bytes that are no model, the missing file and
  // the real model. Only the last one loaded.
  EXPECT_EQ(count_of(server.log(), "first OCR-request: loading models lazily"), 5u);
  EXPECT_EQ(count_of(server.log(), "OCR models loaded (lazy init)"), 1u);
}

// PNG loses nothing, so the service gets exactly the pixels that the test drew.
std::string png_of(const cv::Mat& image) {
  std::vector<unsigned char> png;
  cv::imencode(".png", image, png);
  return std::string(png.begin(), png.end());
}

// A crop is only named among the steps when it changed the image: an even grey area has no
// document to cut out, a receipt on a table has.
TEST_F(ServiceTest, CropToTheDocumentIsListedOnlyWhenItCrops) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  // All pixels have the same colour, so there is no edge to crop to, although the query asks for
  // it.
  Reply uniform = post_parts(server.port(), "/v1/ocr?crop_to_roi=true",
                             {{"image", png_of(cv::Mat(400, 400, CV_8UC3, cv::Scalar(200, 200, 200)))}});
  ASSERT_EQ(uniform.status, 200) << uniform.body;
  EXPECT_NE(uniform.body.find("\"applied_steps\":[]"), std::string::npos) << uniform.body;

  // A white receipt photographed on a dark table.
  cv::Mat photo(800, 1000, CV_8UC3, cv::Scalar(50, 40, 30));
  const std::string receipt_png = text_png(kReceiptLines);
  // Decoded to three channels like the photo. With another type copyTo would give its target new
  // memory, and the photo would stay empty.
  cv::Mat receipt = cv::imdecode(std::vector<unsigned char>(receipt_png.begin(), receipt_png.end()), cv::IMREAD_COLOR);
  // The receipt is put at x = 60 in a photo 1000 wide. At most 900 wide it ends at 960; a
  // rectangle past the edge would make OpenCV throw.
  ASSERT_LE(receipt.cols, 900);
  receipt.copyTo(photo(cv::Rect(60, 200, receipt.cols, receipt.rows)));
  Reply cropped = post_parts(server.port(), "/v1/ocr?crop_to_roi=true&postprocess=true", {{"image", png_of(photo)}});
  ASSERT_EQ(cropped.status, 200) << cropped.body;
  // The step is written width first, while cv::Mat takes the rows first: the 800 x 1000 photo
  // shows as 1000x800. The size after the crop is left open, as it depends on the edges found.
  EXPECT_TRUE(std::regex_search(cropped.body, std::regex("\"applied_steps\":\\[\"roi:1000x800->[0-9]+x[0-9]+\","
                                                         "\"postprocess\"\\]")))
      << cropped.body;
  EXPECT_NE(cropped.body.find("Totaal 24,20"), std::string::npos) << cropped.body;
}

// A white strip of this size with a line of text at its start, middle and end (as far as it fits).
cv::Mat strip_with_text(cv::Size size) {
  cv::Mat strip(size, CV_8UC1, cv::Scalar(255));
  // The text is spread along the longer side; a square counts as lying.
  const bool across = size.width >= size.height;
  // For a side of 40000 the texts start at 60, 20000 and 39500. What falls outside the strip is
  // clipped, so a strip one pixel high or wide is possible too.
  for (int at : {60, (across ? size.width : size.height) / 2, (across ? size.width : size.height) - 500}) {
    const cv::Point origin = across ? cv::Point(at, size.height / 2) : cv::Point(20, at);
    cv::putText(strip, "Totaal 12,50", origin, cv::FONT_HERSHEY_COMPLEX, 1.2, cv::Scalar(0), 2, cv::LINE_AA);
  }
  return strip;
}

// The engine aborts the whole process on a side it cannot hold, and a shrink by pixel count alone
// keeps such a side (65000x2000 stays over 32767 wide): every shape is shrunk until both sides fit,
// on every route, and the service is still there for the next request.
TEST_F(ServiceTest, ExtremeShapesAreShrunkUntilTheEngineCanReadThem) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  // Each shape has a side over 32767, one of them by a single pixel. The strips that are one pixel
  // thin cannot give up anything on their short side.
  const cv::Size shapes[] = {{40000, 500}, {32768, 400}, {500, 40000}, {65000, 2000}, {1, 40000}, {40000, 1}};
  // The last route adds the optional image steps, which must cope with these shapes as well.
  const char* routes[] = {"/v1/ocr", "/v1/ocr/receipt",
                          "/v1/ocr?crop_to_roi=true&contrast=true&deskew=true&postprocess=true"};
  for (const cv::Size& shape : shapes) {
    const std::string png = png_of(strip_with_text(shape));
    for (const char* route : routes) {
      Reply reply = post_parts(server.port(), route, {{"image", png}});
      EXPECT_EQ(reply.status, 200) << route << " " << shape << " " << reply.body;
    }
  }
  EXPECT_EQ(http_request(server.port(), "GET", "/v1/health").status, 200);
  // Also looks in the log, so that an assertion does not go unnoticed when the answers themselves
  // were good.
  EXPECT_EQ(server.log().find("Assert"), std::string::npos) << server.log();
}

// The log filter under which the service reports each worker that has loaded the engine.
const char* const kWorkerLog = "PIRVO_LOG=info,pirvo_server::server=debug";

// Waits (up to two minutes) until `ready` workers in all have loaded the engine and `live` workers
// run, none of them in `gone`; the workers' process ids.
std::vector<int> wait_for_workers(const ServerProcess& server, size_t live, size_t ready,
                                  const std::vector<int>& gone = {}) {
  std::vector<int> workers;
  // 1200 rounds of 100 ms make the two minutes.
  for (int i = 0; i < 1200; ++i) {
    workers = server.children();
    // With an empty `gone` no worker can be in it, so the condition holds from the start.
    const bool replaced = std::none_of(workers.begin(), workers.end(),
                                       [&](int pid) { return std::find(gone.begin(), gone.end(), pid) != gone.end(); });
    // The log keeps the lines of workers that have died, so `ready` counts all loads since the
    // start: one worker that was replaced once means live 1 and ready 2.
    if (workers.size() == live && replaced && count_of(server.log(), "has loaded the engine") >= ready) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // After the time is up this is simply the last list seen, so the caller has to check it.
  return workers;
}

bool process_exists(int pid) {
  // Signal 0 sends nothing and only asks whether the process can be reached. An error other than
  // ESRCH, such as missing rights, still means that it exists.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The worker program used here reads pages normally but aborts on one marker text sent as the
// image. Each death must give an error for that image only, and a replacement for whatever comes
// next.
TEST_F(ServiceTest, AWorkerThatDiesOnAPageCostsThatRequestAlone) {
  ServerProcess server(
      {models_env(models_), kWorkerLog, std::string("PIRVO_TEST_WORKER_PROGRAM=") + PIRVO_ABORT_WORKER_BINARY});
  ASSERT_TRUE(server.running());
  const std::string receipt = text_png(kReceiptLines);
  ASSERT_EQ(post_parts(server.port(), "/v1/ocr", {{"image", receipt}}).status, 200);
  // Waits until the first load is in the log, since the count at the end builds on it.
  ASSERT_EQ(wait_for_workers(server, 1, 1).size(), 1u);

  const std::string aborted =
      "{\"error_key\":\"pirvo.internal\",\"message\":\"join: the OCR worker ended by signal 6 (SIGABRT)\"}";
  for (const char* route : {"/v1/ocr", "/v1/ocr/receipt?profile=mobile"}) {
    Reply dead = post_parts(server.port(), route, {{"image", "PIRVO-TEST-ABORT"}});
    EXPECT_EQ(dead.status, 500) << route;
    EXPECT_EQ(dead.body, aborted) << route;
    // This request can only be answered by the worker that replaced the dead one.
    Reply next = post_parts(server.port(), route, {{"image", receipt}});
    EXPECT_EQ(next.status, 200) << route << " " << next.body;
    EXPECT_NE(next.body.find("Totaal 24,20"), std::string::npos) << next.body;
  }

  // In a batch the image the worker died on is that item's error; the images around it are read.
  Reply batch =
      post_parts(server.port(), "/v1/ocr/batch",
                 {{"image", receipt, "a.png"}, {"image", "PIRVO-TEST-ABORT", "b.png"}, {"image", receipt, "c.png"}});
  // The batch as a whole succeeds; a failure inside it is told per item.
  ASSERT_EQ(batch.status, 200) << batch.body;
  EXPECT_NE(batch.body.find("{\"filename\":\"b.png\",\"text\":null,\"parsed\":null,\"error_key\":\"pirvo.internal\","
                            "\"error\":\"join: the OCR worker ended by signal 6 (SIGABRT)\"}"),
            std::string::npos)
      << batch.body;
  EXPECT_NE(batch.body.find("\"total\":3,\"succeeded\":2,\"failed\":1"), std::string::npos) << batch.body;

  EXPECT_EQ(http_request(server.port(), "GET", "/v1/health").status, 200);
  // Three deaths: one on each of the two routes and one in the batch.
  EXPECT_EQ(
      count_of(server.log(), "ended on a job (the OCR worker ended by signal 6 (SIGABRT)); a new one takes its place"),
      3u)
      << server.log();
  // The first worker and its three replacements make four loads, of which one is still running.
  EXPECT_EQ(wait_for_workers(server, 1, 4).size(), 1u);
}

// A worker that hangs does not end by itself, so the service has to kill it once the job time is
// over. The request gets the same error key as after a crash, with a message of its own.
TEST_F(ServiceTest, AWorkerThatOverrunsTheJobTimeOutIsKilledAndReplaced) {
  ServerProcess server({models_env(models_), kWorkerLog,
                        std::string("PIRVO_TEST_WORKER_PROGRAM=") + PIRVO_ABORT_WORKER_BINARY,
                        "PIRVO_JOB_TIMEOUT_SECS=3"});
  ASSERT_TRUE(server.running());
  Reply stuck = post_parts(server.port(), "/v1/ocr", {{"image", "PIRVO-TEST-HANG"}});
  EXPECT_EQ(stuck.status, 500);
  // The 3 s in the message is the time-out set for this server, so the two have to change
  // together.
  EXPECT_EQ(stuck.body,
            "{\"error_key\":\"pirvo.internal\",\"message\":\"join: the OCR worker was stopped after 3 s on this "
            "image\"}");
  Reply next = post_parts(server.port(), "/v1/ocr", {{"image", text_png({"Totaal 24,20"})}});
  EXPECT_EQ(next.status, 200) << next.body;
  // Two loads: the worker that was killed and the one that took its place.
  EXPECT_EQ(wait_for_workers(server, 1, 2).size(), 1u);
}

// Kills workers that have no job, first one and then all of them, and checks that no worker
// outlives the service.
TEST_F(ServiceTest, WorkersKilledFromOutsideAreReplacedAndEndWithTheService) {
  ServerProcess server({models_env(models_), kWorkerLog});
  ASSERT_TRUE(server.running());
  EXPECT_TRUE(server.children().empty());  // the engine is loaded on the first OCR request
  const std::string receipt = text_png(kReceiptLines);
  ASSERT_EQ(post_parts(server.port(), "/v1/ocr", {{"image", receipt}}).status, 200);
  const std::vector<int> first = wait_for_workers(server, 1, 1);
  ASSERT_EQ(first.size(), 1u);

  ::kill(first.front(), SIGKILL);
  // The killed process is passed as `gone`, because just after the signal it can still be among
  // the children and would be taken for its own replacement.
  const std::vector<int> second = wait_for_workers(server, 1, 2, {first.front()});
  EXPECT_EQ(second.size(), first.size());
  // The wait also returns when its time is up, so the new id is checked once more here.
  EXPECT_EQ(std::find(second.begin(), second.end(), first.front()), second.end());
  // A worker without a job has a log line of its own, apart from the one for a worker that ended
  // on a page.
  EXPECT_NE(
      server.log().find("ended while idle (the OCR worker ended by signal 9 (SIGKILL)); a new one takes its place"),
      std::string::npos)
      << server.log();

  // Every worker killed at once: fresh ones take their places and read right.
  for (int pid : second) ::kill(pid, SIGKILL);
  // `ready` goes on counting from the two loads so far: with one worker killed here it becomes 3.
  const std::vector<int> last = wait_for_workers(server, second.size(), 2 + second.size(), second);
  ASSERT_EQ(last.size(), first.size());
  Reply after = post_parts(server.port(), "/v1/ocr", {{"image", receipt}});
  EXPECT_EQ(after.status, 200) << after.body;
  EXPECT_NE(after.body.find("Totaal 24,20"), std::string::npos) << after.body;

  EXPECT_EQ(server.stop(SIGTERM), 0);
  // Checked by process id: once the service is gone its list of children cannot show a worker left
  // behind.
  for (int pid : last) EXPECT_FALSE(process_exists(pid)) << pid;
}

// The number of workers follows the demand: one for requests in a row, more for requests at once,
// and back to one when it is quiet.
TEST_F(ServiceTest, WorkersStartAsJobsWaitForThemAndStopAfterAQuietTime) {
  ServerProcess server({models_env(models_), kWorkerLog, "PIRVO_WORKER_IDLE_SECS=1"});
  ASSERT_TRUE(server.running());
  const std::string receipt = text_png(kReceiptLines);
  // One request after another never waits for a worker: one runs, the other slots stay empty.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post_parts(server.port(), "/v1/ocr", {{"image", receipt}}).status, 200);
  EXPECT_EQ(server.children().size(), 1u);
  EXPECT_EQ(count_of(server.log(), "has loaded the engine"), 1u);

  // Requests at once wait for the one worker, and another starts for them.
  std::vector<std::future<Reply>> burst;
  for (int i = 0; i < 4; ++i)
    burst.push_back(std::async(std::launch::async, [&] {
      return post_parts(server.port(), "/v1/ocr", {{"image", receipt}});
    }));
  // Collects all the answers first, so the quiet time starts with no request left.
  for (auto& reply : burst) EXPECT_EQ(reply.get().status, 200);

  // Once quiet, the workers beyond one stop; the one left serves the next request.
  EXPECT_EQ(wait_for_workers(server, 1, 2).size(), 1u);
  // How many extra workers the burst starts depends on timing, so only the minimum is fixed.
  EXPECT_GE(count_of(server.log(), "has loaded the engine"), 2u) << server.log();
  EXPECT_NE(server.log().find("stops after a quiet time"), std::string::npos) << server.log();
  EXPECT_EQ(post_parts(server.port(), "/v1/ocr", {{"image", receipt}}).status, 200);
}

// Which parts become items, how they are named and how the counts add up, with one image that
// reads and one file that does not.
TEST_F(ServiceTest, BatchAnswersAnItemPerImage) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
  // An empty image part and a part with another name give no item, so four parts leave two items.
  Reply batch = post_parts(server.port(), "/v1/ocr/batch",
                           {{"image", "", std::nullopt},
                            {"image[]", text_png(kReceiptLines), std::nullopt},
                            {"file", "ignored"},
                            {"image", pdf, "a.pdf"}});
  ASSERT_EQ(batch.status, 200) << batch.body;
  EXPECT_EQ(batch.headers["content-type"], "application/json");
  // The image without a file name gets one with a number. It is the second part but has number 0,
  // so the empty part before it took none. The items keep the order of the upload, and total 2 is
  // one read and one failed.
  EXPECT_TRUE(std::regex_match(
      batch.body,
      std::regex(
          "\\{\"items\":\\[\\{\"filename\":\"upload_0\\.bin\",\"text\":\"Bakkerij De Molen\\\\n.*Totaal 24,20\","
          "\"parsed\":\\{\"date\":\"2024-03-05\",\"total\":\"24\\.20\",.*\\},\"error_key\":null,\"error\":null\\},"
          "\\{\"filename\":\"a\\.pdf\",\"text\":null,\"parsed\":null,\"error_key\":\"pirvo\\.image_decode\","
          "\"error\":\"afbeelding decoderen mislukt: [^\"]+\"\\}\\],\"total\":2,\"succeeded\":1,\"failed\":1,"
          "\"duration_ms\":[0-9]+\\}")))
      << batch.body;

  Reply mobile = post_parts(server.port(), "/v1/ocr/batch?profile=mobile", {{"image[]", text_png(kReceiptLines)}});
  ASSERT_EQ(mobile.status, 200) << mobile.body;
  // This part did carry a file name, and the item repeats it instead of a numbered one.
  EXPECT_NE(mobile.body.find("{\"filename\":\"upload.png\",\"text\":\"Bakkerij De Molen"), std::string::npos)
      << mobile.body;
  EXPECT_NE(mobile.body.find("\"total\":1,\"succeeded\":1,\"failed\":0"), std::string::npos) << mobile.body;
}

// Tells apart the image that has to wait for memory from the one that is larger than the whole
// budget and would wait for nothing.
TEST_F(ServiceTest, MemoryBudgetAdmitsInTurnAndRefusesWhatCanNeverFit) {
  // Three mebibytes: room for two small receipts at a time, never for a page of 1500 x 1500 pixels.
  ServerProcess server({models_env(models_), "PIRVO_MEMORY_BUDGET_MB=3", "PIRVO_BUDGET_WAIT_SECS=60"});
  ASSERT_TRUE(server.running());
  const std::string small = text_png({"Totaal 24,20"});
  cv::Mat page(1500, 1500, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::putText(page, "Totaal 24,20", cv::Point(100, 200), cv::FONT_HERSHEY_COMPLEX, 1.8, cv::Scalar(0, 0, 0), 2);
  const std::string large = png_of(page);

  // The estimate for the image is left open; the 3 MB is the budget set above and must match it.
  const std::regex too_large(
      "\\{\"error_key\":\"pirvo\\.too_large\",\"message\":\"afbeelding te groot: de herkenning vraagt ongeveer "
      "[0-9]+ MB, meer dan het geheugenbudget van 3 MB\"\\}");
  Reply refused = post_parts(server.port(), "/v1/ocr", {{"image", large}});
  // A page too large and a busy server both give 503; a client can tell them apart by the error
  // key only.
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(std::regex_match(refused.body, too_large)) << refused.body;

  std::vector<std::future<Reply>> turns;
  for (int i = 0; i < 4; ++i)
    turns.push_back(std::async(std::launch::async, [&] {
      return post_parts(server.port(), "/v1/ocr", {{"image", small}});
    }));
  // With room for two, the others wait their turn. All four succeed because they may wait up to 60
  // s.
  for (auto& turn : turns) {
    Reply reply = turn.get();
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.body.find("\"text\":\"Totaal 24,20\""), std::string::npos) << reply.body;
  }

  // In a batch only the image that can never fit is refused, as its own item.
  Reply batch =
      post_parts(server.port(), "/v1/ocr/batch", {{"image", small, "small.png"}, {"image", large, "large.png"}});
  ASSERT_EQ(batch.status, 200) << batch.body;
  EXPECT_NE(batch.body.find("{\"filename\":\"small.png\",\"text\":\"Totaal 24,20\""), std::string::npos) << batch.body;
  EXPECT_NE(
      batch.body.find("{\"filename\":\"large.png\",\"text\":null,\"parsed\":null,\"error_key\":\"pirvo.too_large\""),
      std::string::npos)
      << batch.body;
  EXPECT_NE(batch.body.find("\"total\":2,\"succeeded\":1,\"failed\":1"), std::string::npos) << batch.body;
}

// The batch keeps the budget in use and single requests are sent beside it until one is refused.
// What is checked is the refusal after the waiting time and that the batch does not suffer from
// it.
TEST_F(ServiceTest, AJobThatFindsNoRoomInTimeIsRefusedAsBusy) {
  ServerProcess server({models_env(models_), "PIRVO_MEMORY_BUDGET_MB=4", "PIRVO_BUDGET_WAIT_SECS=1"});
  ASSERT_TRUE(server.running());
  const std::string small = text_png({"Totaal 24,20"});
  ASSERT_EQ(post_parts(server.port(), "/v1/ocr", {{"image", small}}).status, 200);  // the models are loaded

  // A batch of receipts that each take most of the budget holds it while they are read one by one
  // (longer than a second in all); a receipt like them that arrives meanwhile finds no room within
  // its second. (A page this small is priced for a reading at twice its size, about 20 bytes a
  // pixel: 3.2 MB of the 4.)
  cv::Mat receipt(400, 400, CV_8UC3, cv::Scalar(255, 255, 255));
  // Baselines at 60, 120 and so on up to 360: six lines of text, which make each reading take some
  // time.
  for (int y = 60; y < 400; y += 60)
    cv::putText(receipt, "Brood 2,50", cv::Point(20, y), cv::FONT_HERSHEY_COMPLEX, 1.2, cv::Scalar(0, 0, 0), 2);
  // Two such images together need about 6.4 MB, more than the 4, so they can never be read at the
  // same time.
  const std::vector<Part> uploads(60, Part{"image[]", png_of(receipt)});
  auto batch = std::async(std::launch::async, [&] { return post_parts(server.port(), "/v1/ocr/batch", uploads); });
  std::optional<Reply> busy;
  // A probe can slip in before the batch has started or between two of its images and is then
  // simply answered, so one try is not enough. The wait of zero seconds only asks whether the
  // batch is done.
  while (!busy && batch.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    Reply probe = post_parts(server.port(), "/v1/ocr", {{"image", png_of(receipt)}});
    if (probe.status == 503) busy = probe;
  }
  // Without a refusal there is nothing to compare below, and the message points at the timing
  // rather than at the service.
  ASSERT_TRUE(busy) << "the batch ended before a single image was refused";
  EXPECT_EQ(busy->body,
            "{\"error_key\":\"pirvo.busy\",\"message\":\"server bezet: binnen 1 s kwam er geen geheugen vrij voor "
            "deze afbeelding; probeer het later opnieuw\"}");
  Reply done = batch.get();
  EXPECT_EQ(done.status, 200) << done.body;
  // All sixty were read, so the probes took no image out of the batch. Only the start of the
  // answer is printed, as the whole is long.
  EXPECT_NE(done.body.find("\"total\":60,\"succeeded\":60"), std::string::npos) << done.body.substr(0, 300);
}

// An unreadable form or query, or a form without a usable image, refuses the whole batch, unlike
// an image that cannot be decoded, which becomes a failed item.
TEST_F(ServiceTest, BatchBadInputIsRefusedWhole) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  const std::string empty_batch =
      "{\"error_key\":\"pirvo.bad_request\",\"message\":\"pirvo.batch.empty: voeg ten minste één 'image' field toe\"}";
  const std::string png = text_png({"x"});
  struct Case {
    std::string target;
    std::string body;
    int status;
    std::string answer;
  };
  // Part names must match exactly: "file", "images" and "Image" all count for nothing, and parts
  // with empty content neither. What is left in the first three cases is an empty batch.
  const Case cases[] = {
      {"/v1/ocr/batch", multipart_body("XbOuNdArY", {{"file", png}, {"images", png}, {"Image", png}}), 400,
       empty_batch},
      {"/v1/ocr/batch", multipart_body("XbOuNdArY", {{"image", ""}, {"image[]", ""}}), 400, empty_batch},
      {"/v1/ocr/batch", multipart_body("XbOuNdArY", {}), 400, empty_batch},
      // A broken part after a good one: no items at all.
      {"/v1/ocr/batch",
       "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\n" + png +
           "\r\n--XbOuNdArY\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nunterminated",
       400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"multipart-read: Error parsing `multipart/form-data` "
       "request\"}"},
      {"/v1/ocr/batch", "--XbOuNdArY\r\ngarbage", 400,
       "{\"error_key\":\"pirvo.bad_request\",\"message\":\"multipart: Error parsing `multipart/form-data` request\"}"},
      {"/v1/ocr/batch?postprocess=yes", multipart_body("XbOuNdArY", {{"image", png}}), 400,
       "Failed to deserialize query string: postprocess: provided string was not `true` or `false`"},
  };
  for (const Case& c : cases) {
    // Each body uses the same boundary, which has to equal the one in this header.
    Reply reply = http_request(server.port(), "POST", c.target, "multipart/form-data; boundary=XbOuNdArY", c.body);
    EXPECT_EQ(reply.status, c.status) << c.answer;
    EXPECT_EQ(reply.body, c.answer);
  }
  EXPECT_EQ(http_request(server.port(), "GET", "/v1/ocr/batch").status, 405);
  // Even the case with a good image before the broken part did not start the engine: the form is
  // read to its end first.
  EXPECT_NE(http_request(server.port(), "GET", "/v1/health").body.find("\"models_loaded\":false"), std::string::npos);
}

// Reads from `fd` until the server closes it (or 30 s pass); what arrived, and whether it closed.
std::pair<std::string, bool> read_until_closed(int fd) {
  std::string got;
  // 300 rounds of at most 100 ms. A round that brings data is shorter, so the 30 s is the upper
  // limit.
  for (int waited = 0; waited < 300; ++waited) {
    pollfd entry{fd, POLLIN, 0};
    // Nothing arrived in this round, or the wait was interrupted; both just use up the round.
    if (::poll(&entry, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is a normal close and a negative value a broken connection; both count as closed by the
    // server.
    if (n <= 0) return {got, true};
    got.append(buffer, static_cast<size_t>(n));
  }
  return {got, false};
}

// Three clients that stop at different points, before, within and after the head. Each must be let
// go after a second, and the server must go on serving others.
TEST_F(ServiceTest, SilentAndStalledClientsAreCutOffAfterTheReadTimeout) {
  ServerProcess server({models_env(models_), "PIRVO_READ_TIMEOUT_SECS=1"});
  ASSERT_TRUE(server.running());

  // Connected, nothing sent.
  int silent = connect_loopback(server.port());
  ASSERT_GE(silent, 0);
  auto [silent_answer, silent_closed] = read_until_closed(silent);
  EXPECT_TRUE(silent_closed);
  // Without a request there is nothing to answer, so the connection closes without a word.
  EXPECT_EQ(silent_answer, "");
  ::close(silent);

  // Half a header.
  int half = connect_loopback(server.port());
  // The blank line that ends the head is missing, so this is not yet a request.
  const std::string start = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ::send(half, start.data(), start.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(read_until_closed(half).second);
  ::close(half);

  // A body that stops halfway: the upload is refused like any broken one.
  int stalled = connect_loopback(server.port());
  const std::string part = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\nabc";
  // The head promises 5000 bytes and far fewer follow, so the server keeps waiting for the rest
  // until its time is up.
  const std::string request =
      "POST /v1/ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
      "boundary=XbOuNdArY\r\nContent-Length: 5000\r\n\r\n" +
      part;
  ::send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
  auto [stalled_answer, stalled_closed] = read_until_closed(stalled);
  EXPECT_TRUE(stalled_closed);
  // The head was complete, so here an answer is due before the close, with the same error key as
  // for a form that is broken.
  EXPECT_NE(stalled_answer.find("HTTP/1.1 400 "), std::string::npos) << stalled_answer;
  EXPECT_NE(stalled_answer.find("{\"error_key\":\"pirvo.bad_request\",\"message\":\"multipart"), std::string::npos)
      << stalled_answer;
  ::close(stalled);

  EXPECT_EQ(http_request(server.port(), "GET", "/v1/health").status, 200);
}

// First shows that unfinished heads do not keep others from being served, then finishes them all
// at once and counts the answers.
TEST_F(ServiceTest, HalfSentHeadsHoldNoThreadAndCompleteRequestsQueueForOne) {
  ServerProcess server({models_env(models_)});
  ASSERT_TRUE(server.running());
  // More clients stuck halfway through their head than the service has request threads, and more
  // than it could give a thread each.
  constexpr int kHalfHeads = 600;
  const std::string start = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<int> halves;
  for (int i = 0; i < kHalfHeads; ++i) {
    const int fd = connect_loopback(server.port());
    // Each connection takes a file descriptor in this process as well, so the number in the
    // message shows how far it got.
    ASSERT_GE(fd, 0) << "connection " << i;
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    halves.push_back(fd);
  }
  // Another client is answered while they all wait.
  EXPECT_EQ(http_request(server.port(), "GET", "/v1/health").status, 200);

  // Completed at once, the requests outnumber the threads; each is answered in its turn, none refused.
  const std::string end = "Connection: close\r\n\r\n";
  for (int fd : halves) ::send(fd, end.data(), end.size(), MSG_NOSIGNAL);
  int answered = 0;
  // The answers are collected one by one while the others wait in their sockets, so the order in
  // which the server gives them does not matter.
  for (int fd : halves) {
    auto [answer, closed] = read_until_closed(fd);
    // An answer only counts when it is a 200 and the connection was closed after it.
    if (closed && answer.starts_with("HTTP/1.1 200 ")) ++answered;
    ::close(fd);
  }
  EXPECT_EQ(answered, kHalfHeads);
}

TEST_F(ServiceTest, ShutdownSignalDrainsAndExitsZero) {
  // A server ends with its signal, so each signal gets a new one, which makes the request below a
  // first request again.
  for (int signal_number : {SIGINT, SIGTERM}) {
    ServerProcess server({models_env(models_)});
    ASSERT_TRUE(server.running());
    const std::string png = text_png(kReceiptLines);
    // A request in progress (the first one also loads the models) is answered before the exit.
    auto running = std::async(std::launch::async, [&] {
      return post_parts(server.port(), "/v1/ocr", {{"image", png}});
    });
    // Waits at most 200 x 20 ms = 4 s for the log line that shows the request has arrived. A
    // signal sent earlier could reach the server before the request does, and then there would be
    // nothing to finish.
    for (int i = 0; i < 200 && server.log().find("first OCR-request") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.stop(signal_number), 0);
    // Fetched after the process has ended, so the answer must have been sent before the exit.
    Reply answered = running.get();
    EXPECT_EQ(answered.status, 200) << answered.body;
    EXPECT_NE(server.log().find("shutdown signal received"), std::string::npos);
  }
}

TEST_F(ServiceTest, LogLinesAreUtcWithMicrosecondsAndFiltered) {
  ServerProcess quiet({models_env(models_), "PIRVO_LOG=warn"});
  ASSERT_TRUE(quiet.running());
  // The line is logged at info and therefore left out at warn.
  EXPECT_EQ(quiet.log().find("pirvo listening"), std::string::npos);
  quiet.stop(SIGTERM);

  // Info for everything and debug for pirvo_http alone: a level can be set per part of the
  // program.
  ServerProcess chatty({models_env(models_), "PIRVO_LOG=info,pirvo_http=debug"});
  ASSERT_TRUE(chatty.running());
  http_request(chatty.port(), "GET", "/v1/health");
  // The server is stopped before the log is read, so the lines of the request are in it.
  chatty.stop(SIGTERM);
  const std::string log = chatty.log();
  // The time has six decimals and ends in Z, for UTC. The line must start at the beginning of the
  // log or after a line break, and nothing may follow the port.
  EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z +info "
                                                "pirvo listening on http://127\\.0\\.0\\.1:\\d+\n")))
      << log;
  // This line comes from the debug level that was set for pirvo_http.
  EXPECT_NE(log.find("started processing request method=GET uri=/v1/health"), std::string::npos) << log;
  EXPECT_EQ(log.find("\x1b["), std::string::npos);  // NO_COLOR is set by the test harness
}

}  // namespace
}  // namespace pirvo_test
