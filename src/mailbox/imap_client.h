// The IMAP client of the receipt mailbox. It knows nothing of companies or the database: the
// caller hands it a configuration (and the filters) and stores what it gives back.
//
// Only IMAP over TLS from the first byte, LOGIN only. Every wait is bounded: connecting (TCP,
// TLS and the greeting) 30 s, every command 120 s; a server that stalls fails the call.
//
// A poll takes at most kMaxMessagesPerPoll of the newest unseen mails of at most
// kMaxMessageBytes each (RFC822.SIZE); larger mails stay unseen, the rest come next time.
// Each mail is downloaded with BODY.PEEK[], so nothing is marked seen until the caller has
// stored it: only the mails the caller reports stored (now or before) get \Seen.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/filters.h"
#include "mailbox/imap_wire.h"
#include "mailbox/mime_message.h"

namespace mendavor::mailbox {

inline constexpr std::size_t kMaxMessagesPerPoll = 50;
inline constexpr std::size_t kMaxMessageBytes = 25 * 1024 * 1024;
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kCommandTimeout{120};

struct MailboxConfig {
  std::string host;  // also the TLS server name
  std::string username;
  std::string password;  // a secret: never logged or shown
  std::string folder;
  std::uint16_t port = 993;
  bool use_tls = true;  // must be true
};

class MailboxError {
 public:
  enum class Kind { Connection, Login, Select, Search, Fetch };
  MailboxError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // "IMAP connection failed", "IMAP login failed", "IMAP folder select failed", "IMAP search
  // failed", "IMAP fetch failed": the system's own words, for answers.
  std::string_view reason() const;
  // "{reason}: {text}", with the server's or the TLS layer's words: for the log.
  std::string message() const;

 private:
  Kind kind_;
  std::string text_;
};

// One accepted mail.
struct FetchedMessage {
  std::uint32_t uid = 0;
  std::string sender;
  std::string subject;
  std::string received_at;
  std::vector<FetchedAttachment> attachments;
};

// A logged-in IMAP session with its folder selected. Owns its connection; used by one thread.
class MailboxSession {
 public:
  explicit MailboxSession(std::unique_ptr<ByteStream> stream);
  MailboxSession(MailboxSession&&) noexcept;
  MailboxSession& operator=(MailboxSession&&) noexcept;
  ~MailboxSession();

  // Reads the greeting, LOGIN, SELECT. Failure: Connection (greeting), Login or Select.
  std::expected<void, MailboxError> start(const MailboxConfig& config);
  // UID SEARCH UNSEEN. Failure: Search.
  std::expected<std::vector<std::uint32_t>, MailboxError> search_unseen();
  // The UIDs to download now: the newest of `unseen` whose RFC822.SIZE is within the limit, at
  // most kMaxMessagesPerPoll, in ascending order. Failure: Fetch.
  std::expected<std::vector<std::uint32_t>, MailboxError> choose_for_download(std::vector<std::uint32_t> unseen);
  // UID FETCH uid (UID BODY.PEEK[]): the mail's raw bytes, or nothing when the answer carries no
  // UID or no body (or the body is over the limit). Failure: Fetch.
  std::expected<std::optional<std::string>, MailboxError> fetch_body(std::uint32_t uid);
  // UID STORE uids +FLAGS (\Seen); a failure is logged at WARN and otherwise ignored.
  void mark_seen(const std::vector<std::uint32_t>& uids);
  // LOGOUT; its outcome is ignored.
  void logout();

 private:
  // Sends one command and reads to its tagged answer, handing untagged responses to `untagged`.
  // Failure: the server's "NO ..."/"BAD ..." or the transport's text.
  std::expected<void, std::string> run(
      std::string_view command, const std::function<std::expected<void, std::string>(const ImapResponse&)>& untagged);

  std::unique_ptr<ByteStream> stream_;
  std::unique_ptr<ImapReader> reader_;
  int next_tag_ = 1;
};

// Connects (TLS), logs in and selects the folder. The caller owns the session and logs out.
std::expected<MailboxSession, MailboxError> open_mailbox_session(const MailboxConfig& config);

// Called for each accepted mail, in UID order, once the downloads are done: true when the mail is
// stored (now or before), false to stop (that mail and the rest stay unseen).
using StoreMessage = std::function<bool(const FetchedMessage&)>;

// The whole fetch of a poll over an open session: search, choose, download, parse, keep the
// supported attachments, filter, hand each accepted mail to `store`, mark the stored ones seen,
// log out. Gives the accepted mails handed to `store`. Failure (search, a download): nothing
// handed over, nothing marked seen, the connection dropped.
std::expected<std::vector<FetchedMessage>, MailboxError> fetch_with_session(MailboxSession& session,
                                                                            const MailboxFilters& filters,
                                                                            const StoreMessage& store);

// open_mailbox_session, then fetch_with_session.
std::expected<std::vector<FetchedMessage>, MailboxError> fetch_new_messages(const MailboxConfig& config,
                                                                            const MailboxFilters& filters,
                                                                            const StoreMessage& store);

}  // namespace mendavor::mailbox
