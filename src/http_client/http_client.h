// send_request: one HTTP exchange with an outside service, the only way the server calls one.
//
//   HttpRequest request{.url = base + "?kvkNummer=" + number, .headers = {{"apikey", key}}};
//   auto answer = http_client::send_request(request, {.time_limit = std::chrono::seconds(15)});
//   if (!answer) return fail(DomainError::storage("kvk lookup failed: " + answer.error()));
//   if (answer->status < 200 || answer->status > 299) ...
//
// Every exchange: a time limit for the whole of it (connect, send, wait, read), an answer body of
// at most `max_answer_bytes`, no redirects (a 3xx is answered as it came), no proxy for loopback
// peers, TLS 1.2 or later with the peer's certificate and host name verified, and no compressed
// answers asked for. The URL must be https, or plain http to a literal loopback address: the
// requests carry credentials, which never travel in clear over a network.
//
// An address that a user typed (rather than one from the installation's configuration) is sent
// with `peers = PeerRule::PublicOnly`: https only, no proxy, and every address the host name
// resolves to is checked at the moment its socket would be opened, so the connection goes to the
// very address that passed (a name that resolves differently a second later gains nothing).
//
// Thread-safe: every call has its own handle; nothing is shared between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mendavor::http_client {

// One part of a `multipart/form-data` body.
struct FormPart {
  std::string name;
  std::string filename;      // empty: the part names no file
  std::string content_type;  // empty: none sent
  std::string_view data;     // must outlive the send_request call
};

// The peers a request may reach.
enum class PeerRule {
  // An address from settings or configuration: any peer.
  Any,
  // An address a user typed: public internet addresses only (see peer_address.h), over https.
  PublicOnly,
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent as given. Values must not hold CR, LF or NUL (refused, the value never shown).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent when the method is not GET or HEAD
  // When not empty: the body is this multipart form (with its own content type and boundary), in
  // part order, and `body` is ignored. The method must not be GET or HEAD.
  std::vector<FormPart> form;
  PeerRule peers = PeerRule::Any;
};

struct HttpLimits {
  std::chrono::milliseconds time_limit{std::chrono::seconds(15)};
  std::size_t max_answer_bytes = 1024 * 1024;
  // The time to set up the connection; none: the whole time limit.
  std::optional<std::chrono::milliseconds> connect_limit{};
};

struct HttpAnswer {
  int status = 0;
  std::string body;  // the bytes as received (not decoded)
  // The header fields of the final answer in received order, names as the peer wrote them,
  // values without surrounding blanks and as received (bytes outside ASCII kept).
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first field named `name` (ASCII letters in any case); nothing when absent.
  std::optional<std::string> header(std::string_view name) const;
};

// True when `url` is a plain http URL to a literal loopback address: the one kind of address a
// request may reach without TLS. Thread-safe.
bool is_loopback_http_url(const std::string& url);

// The start of every failure text of a request refused by PeerRule::PublicOnly: "address refused:
// {host} leads to a loopback, private, link-local or multicast address" or "address refused: only
// https may be used".
inline constexpr std::string_view kAddressRefused = "address refused: ";

// True when `failure` (a failure text of send_request) is a refusal of PeerRule::PublicOnly.
bool is_address_refusal(std::string_view failure);

// Any answer the peer gives, whatever its status. Failure: a text of the client's own in English
// saying why no answer came (the URL refused, no connection, TLS, the time limit, an answer over
// the cap, ...), never libcurl's. The text never holds a header value of the request, nor its URL
// or query (a key may ride in it); it may name the host. Of an exchange only libcurl's text of a
// failure is written to the log (at debug level, URL and query left out).
std::expected<HttpAnswer, std::string> send_request(const HttpRequest& request, const HttpLimits& limits = {});

}  // namespace mendavor::http_client
