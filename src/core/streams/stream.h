// The head that every source of characters or tokens starts with, so that any stream can read from any other.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/streams/token.h"

namespace zum {

struct Dlst;
struct Dstr;
struct GlobalState;

enum class DstrType : std::int32_t {
  kNamedFile = 0,  ///< Made by `DstrFileOpen`.
  kFile = 1,       ///< Made by `DstrFileNew`.
  kMemory = 2,
  kFilter = 3,
  kDefaultDocument = 5,
  kLexer = 6,
  kCompound = 10,
  kGateway = 11,
  kGatewayFile = 12,
};

enum class DocRefFlag : std::uint8_t {
  kMarkList = 0x01,  ///< Copied into the list when the document is read from its plain DOC field.
  kSameRun = 0x02,   ///< Follows others of one run, such as an index build: a description found missing stays so.
};
ZUM_FLAG_SET(DocRefFlags, DocRefFlag)

/// The document that a document stream is opened for.
struct DstrDocRef {
  Dlst* list = nullptr;
  std::int32_t key = 0;         ///< The document's entry in `list`.
  const char* style = nullptr;  ///< Stands for the document's _STYLE field when `list` is the list of kind 0.
  DocRefFlags flags;
};

/// Prepares the stream for reading from its beginning. Only document streams look at `document`, which may be null.
using DstrOpenFn = StatusCode (*)(GlobalState* gsv, Dstr* stream, const DstrDocRef* document);
/// Releases the stream and all that it owns, its upstream stream included.
using DstrFreeFn = StatusCode (*)(GlobalState* gsv, Dstr* stream);
/// The next item: a character 0..255, a `DstrToken`, `kEnd`, or the status of a failure that has been reported.
using DstrNextFn = int (*)(GlobalState* gsv, Dstr* stream);
/// Takes at once some of the characters that `next` would give one by one. They stay valid until the following call on
/// the stream. An empty span takes nothing and says nothing: `next` tells what comes, be it the end or a failure.
using DstrSpanFn = std::string_view (*)(GlobalState* gsv, Dstr* stream);

/// Each type of stream derives its record from this one.
struct Dstr {
  DstrType type = DstrType::kNamedFile;
  DstrOpenFn open = nullptr;  ///< Optional.
  DstrFreeFn free = nullptr;
  DstrNextFn next = nullptr;
  const void* value = nullptr;     ///< Of the token that `next` has just given; valid until the following call.
  Dstr* upstream = nullptr;        ///< Stored by whoever builds the chain, before the first `next`.
  DstrSpanFn next_span = nullptr;  ///< Optional.
  /// The length of the text that `value` is, up to its first NUL, where the stream knows it. 0 says nothing: the text
  /// ends at its NUL. A stream that sets `value` sets this too, or leaves it 0.
  std::size_t text_length = 0;

  /// The value of a token that carries a text.
  DstrTokenText text() const { return static_cast<DstrTokenText>(value); }
  /// The same text with its length, which is measured only where the stream has not given it.
  std::string_view text_view() const {
    return text_length != 0 ? std::string_view(text(), text_length) : TextOf(text());
  }
  /// The value of a token that carries a `Record`.
  template <typename Record>
  const Record& value_as() const {
    return *static_cast<const Record*>(value);
  }
};

[[nodiscard]] inline StatusCode DstrOpen(GlobalState* gsv, Dstr* stream, const DstrDocRef* document = nullptr) {
  return stream->open != nullptr ? stream->open(gsv, stream, document) : kOk;
}

[[nodiscard]] inline int DstrNext(GlobalState* gsv, Dstr* stream) { return stream->next(gsv, stream); }

/// See `DstrSpanFn`. A fast reader asks for a span first, and calls `DstrNext` whenever it gets an empty one.
[[nodiscard]] inline std::string_view DstrNextSpan(GlobalState* gsv, Dstr* stream) {
  return stream->next_span != nullptr ? stream->next_span(gsv, stream) : std::string_view();
}

/// A null stream is ignored.
inline StatusCode DstrFree(GlobalState* gsv, Dstr* stream) {
  return stream != nullptr ? stream->free(gsv, stream) : kOk;
}

/// Gives the next item of `stream`'s upstream as its own, value included; `kEnd` without an upstream.
inline int DstrPassNext(GlobalState* gsv, Dstr* stream) {
  if (stream->upstream == nullptr) return kEnd;
  const int item = DstrNext(gsv, stream->upstream);
  stream->value = stream->upstream->value;
  stream->text_length = stream->upstream->text_length;
  return item;
}

/// The span routine that goes with `DstrPassNext`.
inline std::string_view DstrPassSpan(GlobalState* gsv, Dstr* stream) {
  return stream->upstream != nullptr ? DstrNextSpan(gsv, stream->upstream) : std::string_view();
}

/// Frees its stream at the end of the scope.
class ScopedDstr {
 public:
  explicit ScopedDstr(GlobalState* gsv, Dstr* stream = nullptr) : gsv_(gsv), stream_(stream) {}
  ~ScopedDstr() { reset(); }
  ScopedDstr(const ScopedDstr&) = delete;
  ScopedDstr& operator=(const ScopedDstr&) = delete;

  Dstr* get() const { return stream_; }
  Dstr* operator->() const { return stream_; }
  [[nodiscard]] int next() const { return DstrNext(gsv_, stream_); }

  /// Where a constructor stores its stream. A stream held so far is freed.
  Dstr** out() {
    reset();
    return &stream_;
  }
  StatusCode reset() { return DstrFree(gsv_, release()); }
  Dstr* release() { return std::exchange(stream_, nullptr); }

 private:
  GlobalState* gsv_;
  Dstr* stream_;
};

}  // namespace zum
