// The IMAP conversation of the receipt mailbox: LOGIN, SELECT, UID SEARCH, UID FETCH, UID STORE
// and LOGOUT over one TLS connection.
#include "mailbox/imap_client.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <span>

#include <fmt/format.h>

#include "core/log.h"
#include "mailbox/tls_stream.h"

namespace mendavor::mailbox {
namespace {

using Untagged = std::function<std::expected<void, std::string>(const ImapResponse&)>;

Deadline deadline_in(std::chrono::seconds timeout) {
  return std::chrono::steady_clock::now() + timeout;
}

std::optional<std::uint32_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n == 0 || n > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::string uid_set(std::span<const std::uint32_t> uids) {
  std::string set;
  for (std::uint32_t uid : uids) {
    if (!set.empty()) set.push_back(',');
    set += std::to_string(uid);
  }
  return set;
}

// The data items of an untagged FETCH response ("* 3 FETCH (UID 7 ...)"); nothing for any other
// response. Failure: a FETCH response that does not read.
struct FetchItems {
  std::optional<std::uint32_t> uid;
  std::optional<std::uint64_t> size;
  std::optional<ImapToken> body;
};

std::expected<std::optional<FetchItems>, std::string> fetch_items(const ImapResponse& response) {
  std::string_view rest = response.rest;
  std::size_t space = rest.find(' ');
  if (space == std::string_view::npos || !parse_number(rest.substr(0, space)) ||
      !equals_ignoring_case(rest.substr(space + 1, 5), "FETCH")) {
    return std::nullopt;
  }
  auto tokens = response.tokens();
  if (!tokens) return std::unexpected("bad FETCH response: " + tokens.error());
  if (tokens->size() != 3 || (*tokens)[2].kind != ImapToken::Kind::List) {
    return std::unexpected(std::string("bad FETCH response"));
  }
  FetchItems items;
  const auto& list = (*tokens)[2].items;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const ImapToken& name = list[i];
    const ImapToken& value = list[i + 1];
    if (name.kind != ImapToken::Kind::Atom) continue;
    if (equals_ignoring_case(name.text, "UID") && value.kind == ImapToken::Kind::Atom) {
      items.uid = parse_number(value.text);
    } else if (equals_ignoring_case(name.text, "RFC822.SIZE") && value.kind == ImapToken::Kind::Atom) {
      if (auto n = parse_number(value.text)) items.size = *n;
    } else if (equals_ignoring_case(name.text, "BODY[]") && value.kind == ImapToken::Kind::String) {
      items.body = value;
    }
  }
  return items;
}

// Untagged NO and BAD during a command report a failure of that command.
std::expected<void, std::string> refuse_failures(const ImapResponse& response) {
  std::string status = response.status();
  if (status == "NO" || status == "BAD") return std::unexpected(status + " " + response.status_text());
  return {};
}

}  // namespace

std::string_view MailboxError::reason() const {
  switch (kind_) {
    case Kind::Connection: return "IMAP connection failed";
    case Kind::Login: return "IMAP login failed";
    case Kind::Select: return "IMAP folder select failed";
    case Kind::Search: return "IMAP search failed";
    case Kind::Fetch: return "IMAP fetch failed";
  }
  return "IMAP failed";
}

std::string MailboxError::message() const {
  return fmt::format("{}: {}", reason(), text_);
}

MailboxSession::MailboxSession(std::unique_ptr<ByteStream> stream)
    : stream_(std::move(stream)), reader_(std::make_unique<ImapReader>(*stream_, kMaxMessageBytes)) {}
MailboxSession::MailboxSession(MailboxSession&&) noexcept = default;
MailboxSession& MailboxSession::operator=(MailboxSession&&) noexcept = default;
MailboxSession::~MailboxSession() = default;

std::expected<void, std::string> MailboxSession::run(std::string_view command, const Untagged& untagged) {
  std::string tag = "A" + std::to_string(next_tag_++);
  Deadline deadline = deadline_in(kCommandTimeout);
  if (auto sent = stream_->write_all(tag + " " + std::string(command) + "\r\n", deadline); !sent) {
    return std::unexpected(sent.error());
  }
  std::optional<std::string> failure;
  for (;;) {
    auto response = reader_->read_response(deadline);
    if (!response) return std::unexpected(failure.value_or(response.error()));
    if (response->tag == tag) {
      if (failure) return std::unexpected(*failure);
      if (response->status() == "OK") return {};
      std::string status = response->status();
      return std::unexpected(status.empty() ? response->rest : status + " " + response->status_text());
    }
    if (response->tag == "+") return std::unexpected(std::string("unexpected continuation request"));
    if (response->tag != "*" || failure) continue;  // read on to the tagged answer
    if (response->status() == "BYE") {
      failure = "BYE " + response->status_text();
      continue;
    }
    if (untagged) {
      if (auto handled = untagged(*response); !handled) failure = handled.error();
    }
  }
}

std::expected<void, MailboxError> MailboxSession::start(const MailboxConfig& config) {
  auto greeting = reader_->read_response(deadline_in(kConnectTimeout));
  if (!greeting) return std::unexpected(MailboxError(MailboxError::Kind::Connection, greeting.error()));
  if (greeting->tag != "*" || (greeting->status() != "OK" && greeting->status() != "PREAUTH")) {
    return std::unexpected(MailboxError(MailboxError::Kind::Connection, "unexpected greeting: " + greeting->rest));
  }

  auto username = imap_quoted(config.username);
  auto password = imap_quoted(config.password);
  if (!username || !password) {
    return std::unexpected(MailboxError(MailboxError::Kind::Login, "the user name or password holds a line break"));
  }
  if (auto login = run("LOGIN " + *username + " " + *password, {}); !login) {
    return std::unexpected(MailboxError(MailboxError::Kind::Login, login.error()));
  }
  auto folder = imap_quoted(config.folder);
  if (!folder) return std::unexpected(MailboxError(MailboxError::Kind::Select, "the folder name holds a line break"));
  if (auto select = run("SELECT " + *folder, {}); !select) {
    return std::unexpected(MailboxError(MailboxError::Kind::Select, select.error()));
  }
  return {};
}

std::expected<std::vector<std::uint32_t>, MailboxError> MailboxSession::search_unseen() {
  std::vector<std::uint32_t> uids;
  auto searched = run("UID SEARCH UNSEEN", [&](const ImapResponse& response) -> std::expected<void, std::string> {
    if (auto failed = refuse_failures(response); !failed) return failed;
    auto tokens = response.tokens();
    if (!tokens || tokens->empty() || (*tokens)[0].kind != ImapToken::Kind::Atom ||
        !equals_ignoring_case((*tokens)[0].text, "SEARCH")) {
      return {};
    }
    for (std::size_t i = 1; i < tokens->size(); ++i) {
      if (auto uid = parse_number((*tokens)[i].text)) uids.push_back(*uid);
    }
    return {};
  });
  if (!searched) return std::unexpected(MailboxError(MailboxError::Kind::Search, searched.error()));
  return uids;
}

std::expected<std::vector<std::uint32_t>, MailboxError> MailboxSession::choose_for_download(
    std::vector<std::uint32_t> unseen) {
  std::sort(unseen.begin(), unseen.end(), std::greater<>());
  unseen.erase(std::unique(unseen.begin(), unseen.end()), unseen.end());
  std::vector<std::uint32_t> chosen;
  for (std::size_t start = 0; start < unseen.size() && chosen.size() < kMaxMessagesPerPoll;
       start += kMaxMessagesPerPoll) {
    std::span<const std::uint32_t> chunk(unseen.data() + start, std::min(kMaxMessagesPerPoll, unseen.size() - start));
    std::map<std::uint32_t, std::uint64_t> sizes;
    auto fetched = run("UID FETCH " + uid_set(chunk) + " (UID RFC822.SIZE)",
                       [&](const ImapResponse& response) -> std::expected<void, std::string> {
                         if (auto failed = refuse_failures(response); !failed) return failed;
                         auto items = fetch_items(response);
                         if (!items) return std::unexpected(items.error());
                         if (*items && (*items)->uid && (*items)->size) sizes[*(*items)->uid] = *(*items)->size;
                         return {};
                       });
    if (!fetched) return std::unexpected(MailboxError(MailboxError::Kind::Fetch, fetched.error()));
    for (std::uint32_t uid : chunk) {
      auto size = sizes.find(uid);
      // A mail the server gave no size for is left to the download, which drops a body over the limit.
      if (size != sizes.end() && size->second > kMaxMessageBytes) continue;
      chosen.push_back(uid);
      if (chosen.size() == kMaxMessagesPerPoll) break;
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::expected<std::optional<std::string>, MailboxError> MailboxSession::fetch_body(std::uint32_t uid) {
  std::optional<std::string> body;
  auto fetched = run(fmt::format("UID FETCH {} (UID BODY.PEEK[])", uid),
                     [&](const ImapResponse& response) -> std::expected<void, std::string> {
                       if (auto failed = refuse_failures(response); !failed) return failed;
                       auto items = fetch_items(response);
                       if (!items) return std::unexpected(items.error());
                       if (!*items || (*items)->uid != uid || !(*items)->body || (*items)->body->oversized) return {};
                       body = std::move((*items)->body->text);
                       return {};
                     });
  if (!fetched) return std::unexpected(MailboxError(MailboxError::Kind::Fetch, fetched.error()));
  return body;
}

void MailboxSession::mark_seen(const std::vector<std::uint32_t>& uids) {
  if (uids.empty()) return;
  auto stored = run("UID STORE " + uid_set(uids) + " +FLAGS (\\Seen)", {});
  if (!stored) log::warn("Failed to mark IMAP messages as Seen: {}", stored.error());
}

void MailboxSession::logout() {
  (void)run("LOGOUT", {});
}

std::expected<MailboxSession, MailboxError> open_mailbox_session(const MailboxConfig& config) {
  if (!config.use_tls)
    return std::unexpected(MailboxError(MailboxError::Kind::Connection, "error.mailbox.tls_required"));
  Deadline deadline = deadline_in(kConnectTimeout);
  auto stream = connect_tls(config.host, config.port, deadline);
  if (!stream) {
    std::string_view stage = stream.error().stage == ConnectStage::Tcp ? "TCP: " : "TLS: ";
    return std::unexpected(MailboxError(MailboxError::Kind::Connection, std::string(stage) + stream.error().text));
  }
  MailboxSession session(std::move(*stream));
  if (auto started = session.start(config); !started) return std::unexpected(started.error());
  return session;
}

std::expected<std::vector<FetchedMessage>, MailboxError> fetch_with_session(MailboxSession& session,
                                                                            const MailboxFilters& filters,
                                                                            const StoreMessage& store) {
  auto unseen = session.search_unseen();
  if (!unseen) return std::unexpected(unseen.error());
  std::vector<FetchedMessage> accepted;
  if (unseen->empty()) {
    session.logout();
    return accepted;
  }
  auto chosen = session.choose_for_download(std::move(*unseen));
  if (!chosen) return std::unexpected(chosen.error());
  for (std::uint32_t uid : *chosen) {
    auto body = session.fetch_body(uid);
    if (!body) return std::unexpected(body.error());
    if (!*body) continue;
    auto mail = parse_mail(**body);
    if (!mail) continue;
    if (!message_passes_filters(filters.filters, filters.whitelist, mail->sender, mail->subject,
                                mail->attachments.size())) {
      continue;
    }
    accepted.push_back({uid, std::move(mail->sender), std::move(mail->subject), std::move(mail->received_at),
                        std::move(mail->attachments)});
  }

  std::vector<std::uint32_t> stored;
  for (const FetchedMessage& message : accepted) {
    if (!store(message)) break;
    stored.push_back(message.uid);
  }
  session.mark_seen(stored);
  session.logout();
  accepted.resize(stored.size());
  return accepted;
}

std::expected<std::vector<FetchedMessage>, MailboxError> fetch_new_messages(const MailboxConfig& config,
                                                                            const MailboxFilters& filters,
                                                                            const StoreMessage& store) {
  auto session = open_mailbox_session(config);
  if (!session) return std::unexpected(session.error());
  return fetch_with_session(*session, filters, store);
}

}  // namespace mendavor::mailbox
