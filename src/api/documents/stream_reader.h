// A document stream, and the reading of its next piece.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/documents/hit_cursor.h"
#include "collection/handles/handle.h"
#include "zum/documents.h"

namespace zum {

struct DocStreamHandle : ZumDocStreamObject {
  /// A piece of the text, which has been counted among the document's tokens.
  struct Token {
    std::string text;
    bool is_hit = false;
  };

  bool has_blocks() const { return kind >= ZUM_STREAM_CONVERTED && kind <= ZUM_STREAM_RAW; }
  bool has_tokens() const { return kind != ZUM_STREAM_CONVERTED && kind != ZUM_STREAM_RAW; }
  bool has_hits() const { return (kind & ZUM_STREAM_HITS) != 0; }
  bool has_markup() const { return (kind & ZUM_STREAM_MARKUP) != 0; }

  ZumSearch search = nullptr;  ///< Only handed back. While it is freed, the stream cannot be read.
  std::int32_t kind = ZUM_STREAM_TEXT;
  ZumDocId document = 0;
  HitCursor hits;

  // Each is null from its end on. The blocks come first.
  Dstr* blocks = nullptr;
  Dstr* tokens = nullptr;

  std::int32_t line = 0;
  std::int32_t column = 0;
  std::size_t delivered = 0;
  std::optional<Token> pending;  ///< It did not fit into the last read.
};

/// Gives the result the items of about `limit` more characters. May succeed with `ZUM_TOKEN_TOO_LONG`.
[[nodiscard]] StatusCode ReadStreamItems(GlobalState* gsv, DocStreamHandle* stream, std::size_t limit,
                                         ZumDocStreamReadResult* result);

}  // namespace zum
