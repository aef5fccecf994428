// Streaming gzip/deflate (zlib), brotli and zstd encoders behind one BodyStream.
#include "http/compression.h"

#include <array>

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include "core/text_case.h"

namespace mendavor::http {

namespace {

// Wraps a finished response in a stream that compresses its body while it is being sent.
// with_compression runs the inner handler, then compress_response filters out unsuitable answers,
// picks a coding from the request headers and puts a CompressingStream around the old body or
// stream. That stream pulls pieces from its source and pushes them through an Encoder until output
// appears. An empty piece means the end in both directions, so finish() runs once, and an encoder
// that merely has nothing ready must not surface as an empty piece.
constexpr std::uint64_t kMinimumSize = 32;
constexpr int kBrotliQuality = 4;

class StringStream final : public BodyStream {
 public:
  explicit StringStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  Result<std::string_view> next() override {
    if (done_) return std::string_view();
    done_ = true;
    return std::string_view(bytes_);
  }

 private:
  std::string bytes_;
  bool done_ = false;
};

// One compressor: feed() takes input and appends whatever output is ready; finish() ends the
// compressed stream and appends the rest.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual Result<void> feed(std::string_view input, std::string& out) = 0;
  virtual Result<void> finish(std::string& out) = 0;
};

DomainError encoder_error(std::string_view what) {
  return DomainError::internal(fmt::format("response compression failed: {}", what));
}

// deflateEnd runs only after a successful deflateInit2. A failed start is remembered in ready_ and
// reported by the first feed() or finish(), since a constructor returns no Result.
class ZlibEncoder final : public Encoder {
 public:
  // gzip: the gzip wrapper (window bits 15 + 16); deflate: the zlib wrapper, which is what
  // HTTP's "deflate" means.
  explicit ZlibEncoder(bool gzip) {
    ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~ZlibEncoder() override {
    if (ready_) deflateEnd(&z_);
  }
  Result<void> feed(std::string_view input, std::string& out) override { return run(input, Z_NO_FLUSH, out); }
  Result<void> finish(std::string& out) override { return run({}, Z_FINISH, out); }

 private:
  Result<void> run(std::string_view input, int flush, std::string& out) {
    if (!ready_) return fail(encoder_error("zlib could not start"));
    // zlib takes a non-const pointer but only reads the input, so the const_cast changes nothing.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z_.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(chunk_.data());
      z_.avail_out = static_cast<uInt>(chunk_.size());
      int rc = deflate(&z_, flush);
      // Z_BUF_ERROR is no failure: it reports a call that could make no progress, as when the last
      // one used up the input and exactly filled the chunk.
      if (rc == Z_STREAM_ERROR) return fail(encoder_error("zlib stream error"));
      out.append(chunk_.data(), chunk_.size() - z_.avail_out);
      // Ending needs Z_STREAM_END, since the last bytes may take several chunks. Feeding stops
      // only with the input used up and room left in the chunk; a full chunk may mean that output
      // is still waiting.
      if (flush == Z_FINISH) {
        if (rc == Z_STREAM_END) return {};
      } else if (z_.avail_in == 0 && z_.avail_out != 0) {
        return {};
      }
    }
  }

  z_stream z_{};
  bool ready_ = false;
  std::array<char, 16 * 1024> chunk_{};
};

class BrotliEncoder final : public Encoder {
 public:
  BrotliEncoder() : state_(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (state_) BrotliEncoderSetParameter(state_, BROTLI_PARAM_QUALITY, kBrotliQuality);
  }
  ~BrotliEncoder() override {
    if (state_) BrotliEncoderDestroyInstance(state_);
  }
  Result<void> feed(std::string_view input, std::string& out) override {
    return run(input, BROTLI_OPERATION_PROCESS, out);
  }
  Result<void> finish(std::string& out) override { return run({}, BROTLI_OPERATION_FINISH, out); }

 private:
  Result<void> run(std::string_view input, BrotliEncoderOperation op, std::string& out) {
    if (!state_) return fail(encoder_error("brotli could not start"));
    std::size_t avail_in = input.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(input.data());
    for (;;) {
      std::size_t avail_out = 0;  // the encoder's own buffer, emptied by TakeOutput below
      if (!BrotliEncoderCompressStream(state_, op, &avail_in, &next_in, &avail_out, nullptr, nullptr)) {
        return fail(encoder_error("brotli stream error"));
      }
      // Taken bytes belong to the encoder and last only until its next call, so they are copied to
      // `out` at once.
      while (BrotliEncoderHasMoreOutput(state_)) {
        std::size_t size = 0;
        const std::uint8_t* data = BrotliEncoderTakeOutput(state_, &size);
        out.append(reinterpret_cast<const char*>(data), size);
      }
      // PROCESS is done when the input is taken, even if the encoder still holds bytes back;
      // FINISH must go on until the encoder reports the end.
      if (op == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(state_) : avail_in == 0) return {};
    }
  }

  BrotliEncoderState* state_;
};

class ZstdEncoder final : public Encoder {
 public:
  // The chunk has zstd's recommended output size, enough to flush one whole compressed block.
  ZstdEncoder() : context_(ZSTD_createCCtx()), chunk_(ZSTD_CStreamOutSize()) {
    if (context_) ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT);
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(context_); }
  Result<void> feed(std::string_view input, std::string& out) override { return run(input, ZSTD_e_continue, out); }
  Result<void> finish(std::string& out) override { return run({}, ZSTD_e_end, out); }

 private:
  Result<void> run(std::string_view input, ZSTD_EndDirective mode, std::string& out) {
    if (!context_) return fail(encoder_error("zstd could not start"));
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    for (;;) {
      ZSTD_outBuffer output{chunk_.data(), chunk_.size(), 0};
      std::size_t remaining = ZSTD_compressStream2(context_, &output, &in, mode);
      if (ZSTD_isError(remaining)) return fail(encoder_error(ZSTD_getErrorName(remaining)));
      out.append(chunk_.data(), output.pos);
      // With ZSTD_e_end, `remaining` counts the bytes still to flush and 0 means the frame is
      // complete. While feeding, bytes may stay buffered, so the input position decides.
      if (mode == ZSTD_e_end ? remaining == 0 : in.pos == in.size) return {};
    }
  }

  ZSTD_CCtx* context_;
  std::vector<char> chunk_;
};

class CompressingStream final : public BodyStream {
 public:
  CompressingStream(std::unique_ptr<Encoder> encoder, std::unique_ptr<BodyStream> inner)
      : encoder_(std::move(encoder)), inner_(std::move(inner)) {}

  std::optional<std::uint64_t> size() const override { return std::nullopt; }

  Result<std::string_view> next() override {
    // The view returned by the previous call points into out_ and is invalid from here on, so the
    // caller must be done with it.
    out_.clear();
    // Pull input until the encoder has something to give: small pieces may produce nothing.
    while (out_.empty() && !finished_) {
      std::string_view piece = TRY(inner_->next());
      if (piece.empty()) {
        // A short body may have produced nothing so far; its compressed bytes then all come out
        // here. The call after that returns the empty end.
        TRY(encoder_->finish(out_));
        finished_ = true;
      } else {
        TRY(encoder_->feed(piece, out_));
      }
    }
    return std::string_view(out_);
  }

 private:
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<BodyStream> inner_;
  std::string out_;
  bool finished_ = false;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A q-value in thousandths ("1", "0.5", "0.125", "1.000"), or -1 when malformed.
int parse_qvalue(std::string_view text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return -1;
  int whole = text[0] - '0';
  int thousandths = 0;
  if (text.size() > 1) {
    // At most three decimals: five characters with the digit and the dot.
    if (text[1] != '.' || text.size() > 5) return -1;
    int scale = 100;
    for (char c : text.substr(2)) {
      if (c < '0' || c > '9') return -1;
      // "0.25" adds 2 * 100 and 5 * 10, giving 250; absent digits count as zero.
      thousandths += (c - '0') * scale;
      scale /= 10;
    }
  }
  int value = whole * 1000 + thousandths;
  // "1.001" comes to 1001 and is malformed.
  return value > 1000 ? -1 : value;
}

bool is_incompressible_type(std::string_view content_type) {
  // Parameters and case are ignored: "Image/PNG; x=1" is compared as "image/png".
  std::string type = ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
  if (type.starts_with("application/grpc")) return true;
  if (type.starts_with("image/")) return type != "image/svg+xml";
  // An encoder holds small pieces back until it has enough to emit, which would delay events meant
  // to arrive at once.
  return type == "text/event-stream";
}

// Adds `accept-encoding` to the response's `vary` unless it is there already (or is "*").
void add_vary_accept_encoding(Headers& headers) {
  for (std::string_view value : headers.get_all("vary")) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      std::string_view token = trim(value.substr(start, comma == value.npos ? value.npos : comma - start));
      if (token == "*" || iequals(token, "accept-encoding")) return;
      if (comma == value.npos) break;
      start = comma + 1;
    }
  }
  headers.add("vary", "accept-encoding");
}

}  // namespace

std::string_view coding_token(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::gzip: return "gzip";
    case ContentCoding::deflate: return "deflate";
    case ContentCoding::brotli: return "br";
    case ContentCoding::zstd: return "zstd";
    case ContentCoding::identity: break;
  }
  return "identity";
}

// Gathers the best q-value of each coding first and compares afterwards, because "*" may stand
// before or after the entries it does not cover. For "br;q=0, *;q=0.5" brotli stays at 0, the
// other three get 500, and zstd wins as the first of them in kPreference.
ContentCoding choose_coding(const Headers& request_headers) {
  constexpr std::array<ContentCoding, 4> kPreference = {ContentCoding::brotli, ContentCoding::zstd, ContentCoding::gzip,
                                                        ContentCoding::deflate};
  // -1 means not named, which differs from an explicit 0: only an unnamed coding falls back to
  // "*".
  std::array<int, 4> explicit_q = {-1, -1, -1, -1};
  int wildcard_q = -1;
  for (std::string_view value : request_headers.get_all("accept-encoding")) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      std::string_view entry = value.substr(start, comma == value.npos ? value.npos : comma - start);
      // Moved on before the entry is read, so that a `continue` below cannot repeat it; size + 1
      // ends the loop after the last entry.
      start = comma == value.npos ? value.size() + 1 : comma + 1;

      std::size_t semicolon = entry.find(';');
      std::string_view token = trim(entry.substr(0, semicolon));
      int q = 1000;
      if (semicolon != entry.npos) {
        std::string_view parameter = trim(entry.substr(semicolon + 1));
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=') continue;
        q = parse_qvalue(trim(parameter.substr(2)));
        if (q < 0) continue;  // a malformed entry counts as absent
      }
      if (token == "*") {
        wildcard_q = std::max(wildcard_q, q);
        continue;
      }
      for (std::size_t i = 0; i < kPreference.size(); ++i) {
        // A coding named twice keeps its higher q-value.
        if (iequals(token, coding_token(kPreference[i]))) explicit_q[i] = std::max(explicit_q[i], q);
      }
    }
  }
  ContentCoding best = ContentCoding::identity;
  int best_q = 0;
  for (std::size_t i = 0; i < kPreference.size(); ++i) {
    int q = explicit_q[i] >= 0 ? explicit_q[i] : wildcard_q;
    // Strictly greater: ties stay with the earlier coding, and q=0 never beats the starting 0,
    // which leaves identity.
    if (q > best_q) {
      best_q = q;
      best = kPreference[i];
    }
  }
  return best;
}

std::unique_ptr<BodyStream> make_string_stream(std::string bytes) {
  return std::make_unique<StringStream>(std::move(bytes));
}

std::unique_ptr<BodyStream> make_compressing_stream(ContentCoding coding, std::unique_ptr<BodyStream> inner) {
  std::unique_ptr<Encoder> encoder;
  switch (coding) {
    case ContentCoding::gzip: encoder = std::make_unique<ZlibEncoder>(true); break;
    case ContentCoding::deflate: encoder = std::make_unique<ZlibEncoder>(false); break;
    case ContentCoding::brotli: encoder = std::make_unique<BrotliEncoder>(); break;
    case ContentCoding::zstd: encoder = std::make_unique<ZstdEncoder>(); break;
    case ContentCoding::identity: return inner;
  }
  return std::make_unique<CompressingStream>(std::move(encoder), std::move(inner));
}

void compress_response(const Request& request, Response& response) {
  if (request.method == "HEAD") return;
  if (response.status < 200 || response.status == 204 || response.status == 304) return;
  if (response.headers.contains("content-encoding")) return;
  if (auto type = response.headers.get("content-type"); type && is_incompressible_type(*type)) return;
  // A stream without a known size passes the length test and is compressed.
  std::optional<std::uint64_t> size = response.stream ? response.stream->size() : response.body.size();
  if (size && *size < kMinimumSize) return;

  add_vary_accept_encoding(response.headers);
  ContentCoding coding = choose_coding(request.headers);
  if (coding == ContentCoding::identity) return;

  std::unique_ptr<BodyStream> inner =
      response.stream ? std::move(response.stream) : make_string_stream(std::move(response.body));
  // A moved-from string has no guaranteed content, so the body is emptied explicitly.
  response.body.clear();
  response.stream = make_compressing_stream(coding, std::move(inner));
  // Both headers describe the uncompressed bytes: the old length would be wrong, and byte ranges
  // would address other positions.
  response.headers.remove("content-length");
  response.headers.remove("accept-ranges");
  response.headers.set("content-encoding", std::string(coding_token(coding)));
}

Handler with_compression(Handler inner) {
  return [inner = std::move(inner)](Request& request) {
    // The inner handler gets a mutable request, so the method and headers read afterwards are the
    // ones it left behind.
    Response response = inner(request);
    compress_response(request, response);
    return response;
  };
}

}  // namespace mendavor::http
