// send_request over libcurl: the checks of the URL and the headers, one easy handle per call.
#include "http_client/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/log.h"
#include "http_client/peer_address.h"

namespace mendavor::http_client {
namespace {

using Failure = std::unexpected<std::string>;

struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};

// libcurl wants its global set-up once, before the first handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlText> owned(text);
  return std::string(text);
}

// A literal loopback address: 127.0.0.0/8 or ::1 (as the URL parser gives it, in brackets).
bool is_loopback_host(std::string_view host) {
  std::string text(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    in6_addr v6{};
    return inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &v6) == 1 &&
           std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

enum class Transport { Https, LoopbackHttp };

struct Target {
  Transport transport;
  std::string host;
};

// The URL's transport and host, or why it is refused. The URL itself is not repeated: it may carry
// credentials of its own.
std::expected<Target, std::string> target_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Failure("the address is not a valid absolute URL");
  }
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST).value_or("");
  if (scheme == "https") return Target{Transport::Https, std::move(host)};
  if (scheme == "http" && is_loopback_host(host)) return Target{Transport::LoopbackHttp, std::move(host)};
  return Failure("only https addresses are allowed (plain http only to a loopback address)");
}

// What the socket opener of a PublicOnly request saw: whether it refused an address.
struct PeerCheck {
  bool refused = false;
};

// libcurl's socket opener for PublicOnly requests: called with each address the host resolved to,
// just before connecting to it, so the address checked is the address used.
curl_socket_t open_public_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !is_public_socket_address(&address->addr)) {
    static_cast<PeerCheck*>(user)->refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void allow_public_peers_only(CURL* h, PeerCheck& check) {
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // a proxy would connect on our behalf, unchecked
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_public_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &check);
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"(),/:;<=>?@[\\]{}", c) != nullptr) return false;
  }
  return true;
}

// The header list, or why a header is refused (by name only; the value may be a secret).
std::expected<std::unique_ptr<curl_slist, SlistFree>, std::string> header_list(const HttpRequest& request) {
  std::unique_ptr<curl_slist, SlistFree> list;
  auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();  // `grown` is the same list, now one longer
    list.reset(grown);
    return true;
  };
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return Failure(fmt::format("invalid header name `{}`", name));
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Failure(fmt::format("invalid value of header `{}`", name));
    }
    // "name;" is libcurl's form of a header with an empty value.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return Failure("out of memory");
  }
  if (!append("Expect:")) return Failure("out of memory");  // no 100-continue round trip
  return list;
}

// What the transfer writes into, up to the cap.
struct Sink {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body.size() + n > sink->cap) {
    sink->over_cap = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

// The multipart form of the request, built on the handle; null when a part cannot be added
// (libcurl out of memory).
std::unique_ptr<curl_mime, MimeFree> build_form(CURL* h, const HttpRequest& request) {
  std::unique_ptr<curl_mime, MimeFree> mime(curl_mime_init(h));
  if (!mime) return nullptr;
  for (const FormPart& part : request.form) {
    curl_mimepart* field = curl_mime_addpart(mime.get());
    if (field == nullptr || curl_mime_name(field, part.name.c_str()) != CURLE_OK ||
        curl_mime_data(field, part.data.data(), part.data.size()) != CURLE_OK ||
        (!part.filename.empty() && curl_mime_filename(field, part.filename.c_str()) != CURLE_OK) ||
        (!part.content_type.empty() && curl_mime_type(field, part.content_type.c_str()) != CURLE_OK)) {
      return nullptr;
    }
  }
  return mime;
}

void set_method(CURL* h, const HttpRequest& request, curl_mime* form) {
  if (form != nullptr) {
    curl_easy_setopt(h, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

// `text` with every copy of `part` (when not empty) replaced by `stand_in`.
void replace_all(std::string& text, std::string_view part, std::string_view stand_in) {
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + stand_in.size())) {
    text.replace(at, part.size(), stand_in);
  }
}

std::string without_url(std::string text, std::string_view url) {
  replace_all(text, url, "<url>");
  if (const std::size_t query = url.find('?'); query != std::string_view::npos) {
    replace_all(text, url.substr(query + 1), "<query>");
  }
  return text;
}

// Why no answer came, in the client's own words by curl's code: curl's text names its own
// internals ("Could not resolve host: ...", "curl: (7) ...") and goes to the log only.
std::string_view transfer_fault(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "the host name cannot be resolved";
    case CURLE_COULDNT_CONNECT: return "no connection to the server";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "the address is not a valid http or https URL";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return "no secure connection to the server (TLS)";
    case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
    case CURLE_GOT_NOTHING: return "the server closed the connection without an answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "the connection broke off before the answer was complete";
    case CURLE_WEIRD_SERVER_REPLY: return "the server's answer is not HTTP";
    default: return "the request failed";
  }
}

std::string failure_text(CURLcode code, const char* buffer, const Sink& sink, const HttpLimits& limits,
                         std::string_view url) {
  if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
    return fmt::format("the answer is larger than {} bytes", limits.max_answer_bytes);
  }
  if (code == CURLE_OPERATION_TIMEDOUT)
    return fmt::format("no complete answer within {} ms", limits.time_limit.count());
  std::string text = buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  log::debug("HTTP client: {} (curl code {})", without_url(std::move(text), url), static_cast<int>(code));
  return std::string(transfer_fault(code));
}

// The header fields of the last answer of the transfer (not those of an interim 1xx answer).
std::vector<std::pair<std::string, std::string>> answer_headers(CURL* h) {
  std::vector<std::pair<std::string, std::string>> fields;
  curl_header* previous = nullptr;
  while (curl_header* field = curl_easy_nextheader(h, CURLH_HEADER, -1, previous)) {
    fields.emplace_back(field->name != nullptr ? field->name : "", field->value != nullptr ? field->value : "");
    previous = field;
  }
  return fields;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A failure text never repeats the request's address or its query: some services take their key
// in the query, and these texts end up in logs.

}  // namespace

std::expected<HttpAnswer, std::string> send_request(const HttpRequest& request, const HttpLimits& limits) {
  if (!is_token(request.method)) return Failure("invalid request method");
  if (!request.form.empty() && (request.method == "GET" || request.method == "HEAD")) {
    return Failure("a form needs a method with a body");
  }
  auto target = target_of(request.url);
  const bool public_only = request.peers == PeerRule::PublicOnly;
  if (public_only && (!target || target->transport != Transport::Https)) {
    return Failure(fmt::format("{}only https may be used", kAddressRefused));
  }
  if (!target) return Failure(std::move(target).error());
  auto headers = header_list(request);
  if (!headers) return Failure(std::move(headers).error());

  init_curl_once();
  std::unique_ptr<curl_mime, MimeFree> form;  // declared first: freed after the handle that uses it
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return Failure("cannot start the HTTP client");
  CURL* h = curl.get();

  char error_buffer[CURL_ERROR_SIZE] = {};
  Sink sink{.cap = limits.max_answer_bytes};
  const long time_limit_ms = std::max<long>(1, static_cast<long>(limits.time_limit.count()));
  const bool loopback = target->transport == Transport::LoopbackHttp;
  PeerCheck peer_check;

  // Options that cannot fail on a working libcurl; a failure shows as the transfer's error.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);  // its trace would show the address, and some carry a key
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (loopback) curl_easy_setopt(h, CURLOPT_PROXY, "");  // the peer is this machine: never a proxy
  if (public_only) allow_public_peers_only(h, peer_check);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, time_limit_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   limits.connect_limit
                       ? std::clamp<long>(static_cast<long>(limits.connect_limit->count()), 1, time_limit_ms)
                       : time_limit_ms);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_answer_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());
  if (!request.form.empty()) {
    form = build_form(h, request);
    if (!form) return Failure("out of memory");
  }
  set_method(h, request, form.get());

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK && peer_check.refused) {
    return Failure(fmt::format("{}{} leads to a loopback, private, link-local or multicast address", kAddressRefused,
                               target->host));
  }
  if (rc != CURLE_OK) return Failure(failure_text(rc, error_buffer, sink, limits, request.url));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpAnswer{static_cast<int>(status), std::move(sink.body), answer_headers(h)};
}

bool is_loopback_http_url(const std::string& url) {
  auto target = target_of(url);
  return target && target->transport == Transport::LoopbackHttp;
}

bool is_address_refusal(std::string_view failure) {
  return failure.starts_with(kAddressRefused);
}

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equal_ignoring_ascii_case(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace mendavor::http_client
