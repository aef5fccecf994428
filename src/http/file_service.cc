// Serving files from a folder without ever leaving it.
#include "http/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/validation.h"
#include "http/http_date.h"

namespace mendavor::http {

namespace fs = std::filesystem;

namespace {

// Answers GET and HEAD for files below one root folder. The request path is decoded and cleaned
// into a relative path, joined to the root, resolved through its symlinks and checked against the
// resolved root before it is opened; a folder leads to its index.html by the same check. The
// opened descriptor, not the path, then supplies file kind, size and time. It is closed here on
// each early answer, or handed to a FileStream that closes it when destroyed.
constexpr std::size_t kPieceSize = 64 * 1024;

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeByExtension kContentTypes[] = {
    {"html", "text/html"},       {"htm", "text/html"},
    {"css", "text/css"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"json", "application/json"},
    {"map", "application/json"}, {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},       {"md", "text/markdown"},
    {"csv", "text/csv"},         {"xml", "text/xml"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},
    {"avif", "image/avif"},      {"ico", "image/x-icon"},
    {"woff", "font/woff"},       {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},         {"otf", "font/otf"},
    {"pdf", "application/pdf"},  {"wasm", "application/wasm"},
    {"zip", "application/zip"},  {"mp4", "video/mp4"},
    {"webm", "video/webm"},      {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
};

// Owns the descriptor, so copying is barred: two copies would close the same number twice.
class FileStream final : public BodyStream {
 public:
  FileStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileStream() override { ::close(fd_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::optional<std::uint64_t> size() const override { return size_; }

  Result<std::string_view> next() override {
    if (read_ >= size_) return std::string_view();  // a file that grew is cut at its first size
    // Allocated at the first read, so an unsent stream costs no buffer. Returned views point into
    // it and last until the next call.
    if (buffer_.empty()) buffer_.resize(kPieceSize);
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size_ - read_));
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
      return fail(DomainError::internal(fmt::format("reading a served file failed: {}", std::strerror(errno))));
    // An early end is an error and not an empty piece, which would look like a complete body
    // although bytes are missing.
    if (got == 0) return fail(DomainError::internal("a served file became shorter while it was sent"));
    read_ += static_cast<std::uint64_t>(got);
    return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;
  std::vector<char> buffer_;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The relative file path for a raw request path: percent-decoded first, then split at "/",
// dropping empty and "." segments. nullopt (answered 404) for a ".." segment, a NUL byte or
// bytes that are not UTF-8.
std::optional<std::string> relative_file_path(std::string_view raw) {
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Decoding happens once: "%252e" becomes "%2e" and stays that text, while "%2F" becomes a real
    // slash before the split below.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int high = hex_value(raw[i + 1]);
      int low = hex_value(raw[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(raw[i]);  // a "%" without two hex digits stays as it is
  }
  if (decoded.find('\0') != std::string::npos || !is_valid_utf8(decoded)) return std::nullopt;

  std::string relative;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t slash = decoded.find('/', start);
    std::string_view segment =
        std::string_view(decoded).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? decoded.size() + 1 : slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return std::nullopt;
    // The result never starts with "/", as an absolute right side would replace the root when the
    // two are joined.
    if (!relative.empty()) relative.push_back('/');
    relative.append(segment);
  }
  return relative;
}

// These errors are answered as 404, so a forbidden or looping path looks the same as an absent
// one; others become 500.
bool is_missing_error(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP || error == ENAMETOOLONG;
}

// True when `path` (fully resolved) is `root` (fully resolved) or lies below it.
bool lies_within(const fs::path& path, const fs::path& root) {
  const std::string& p = path.native();
  const std::string& r = root.native();
  if (r == "/") return true;
  // The character after the prefix must be "/": with root "/srv/www", "/srv/www2/a" shares the
  // prefix but has "2" there and is refused.
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

Response not_found() {
  return Response::empty(404);
}

Response server_error() {
  return Response::empty(500);
}

// A 301 to the request path with "/" added, the query kept. A path made of several leading
// slashes is cut to one, so that the location can never name another host ("//host/").
Response redirect_to_folder(const Request& request) {
  // Built from the request's own path, not the one passed to serve(), so a caller that serves from
  // a shortened path still sends the client's full path back.
  std::string location = request.path;
  std::size_t slashes = 0;
  while (slashes < location.size() && location[slashes] == '/') ++slashes;
  if (slashes > 1) location.erase(0, slashes - 1);
  location.push_back('/');
  if (!request.query.empty()) {
    location.push_back('?');
    location.append(request.query);
  }
  Response response = Response::empty(301);
  response.headers.set("location", std::move(location));
  return response;
}

}  // namespace

std::string_view content_type_for(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  std::size_t slash = file_name.rfind('/');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string_view extension = file_name.substr(dot + 1);
  for (const TypeByExtension& entry : kContentTypes) {
    if (iequals(entry.extension, extension)) return entry.type;
  }
  return "application/octet-stream";
}

std::unique_ptr<BodyStream> make_file_stream(int fd, std::uint64_t size) {
  return std::make_unique<FileStream>(fd, size);
}

FileService::FileService(fs::path root) : root_(std::move(root)) {}

Response FileService::serve(const Request& request, std::string_view path) const {
  if (request.method != "GET" && request.method != "HEAD") {
    Response response = Response::empty(405);
    response.headers.set("allow", "GET, HEAD");
    return response;
  }
  // An empty root would mean the working directory (the database beside it): serve nothing.
  if (root_.empty() || (!path.empty() && path.front() != '/')) return not_found();
  std::optional<std::string> relative = relative_file_path(path);
  if (!relative) return not_found();

  std::error_code ec;
  // Resolved on each request, because a root that is itself a symlink must be compared in its
  // final form.
  fs::path root = fs::canonical(root_, ec);
  if (ec) return is_missing_error(ec.value()) ? not_found() : server_error();
  fs::path file = fs::canonical(relative->empty() ? root : root / *relative, ec);
  if (ec) return is_missing_error(ec.value()) ? not_found() : server_error();
  // Catches a symlink below the root that points out of it; the text check for ".." cannot see
  // that.
  if (!lies_within(file, root)) return not_found();

  if (fs::is_directory(file, ec)) {
    if (!path.ends_with('/')) return redirect_to_folder(request);
    // index.html may be a symlink too, so it is resolved and checked again; without the file the
    // answer is 404, not a listing.
    file = fs::canonical(file / "index.html", ec);
    if (ec) return is_missing_error(ec.value()) ? not_found() : server_error();
    if (!lies_within(file, root)) return not_found();
  }

  // The path is fully resolved, so O_NOFOLLOW only catches a link swapped in since; O_NONBLOCK
  // keeps a FIFO from blocking the open, and fstat on the open file decides what it is.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return is_missing_error(errno) ? not_found() : server_error();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return not_found();
  }
  // The flag served only the open; the stream's reads expect a blocking descriptor, since EAGAIN
  // would count as a failure.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  auto modified = std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec));
  std::string last_modified = format_http_date(modified);
  if (auto since = request.header("if-modified-since")) {
    // HTTP dates have whole seconds, so the fraction was dropped above: a file changed at 10.7 s
    // is sent as 10 and matches when the client returns 10. A date that does not parse is ignored
    // and the file is sent.
    if (auto since_time = parse_http_date(*since); since_time && modified <= *since_time) {
      ::close(fd);
      Response response = Response::empty(304);
      response.headers.set("last-modified", std::move(last_modified));
      return response;
    }
  }

  Response response;
  response.status = 200;
  response.headers.set("content-type", std::string(content_type_for(file.filename().native())));
  // For GET the same size goes to the stream, which stops there, so header and body agree even if
  // the file grows meanwhile.
  response.headers.set("content-length", std::to_string(info.st_size));
  response.headers.set("last-modified", std::move(last_modified));
  // HEAD gets the headers of GET, but no stream takes over the descriptor, so it is closed here.
  if (request.method == "HEAD") {
    ::close(fd);
  } else {
    response.stream = make_file_stream(fd, static_cast<std::uint64_t>(info.st_size));
  }
  return response;
}

Handler make_file_service(fs::path root) {
  return [service = FileService(std::move(root))](Request& request) { return service.serve(request, request.path); };
}

}  // namespace mendavor::http
