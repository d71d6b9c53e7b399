/*
 * Makes, loads and destroys a parser, and turns pieces of its text into C strings. The parser lies
 * on the heap that it owns, so destroying that heap takes the parser, its text and its nodes with
 * it. A parser is created once and can then be loaded repeatedly; each load resets the reading
 * state.
 */
#include "topic/query/parse_tree.h"

#include <new>

#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/queries.h"
#include "topic/query/nodes.h"

namespace zum {

StatusCode PqParseNew(GlobalState* gsv, PqParse** out) {
  ScopedHeap heap(gsv, "PqParse");
  *out = heap ? HeapNew<PqParse>(gsv, heap.get()) : nullptr;
  if (*out == nullptr) return ReportFailure(gsv, msg::kQueryOutOfMemory);
  (*out)->heap = heap.release();
  return kOk;
}

void PqParseFree(GlobalState* gsv, PqParse* parser) {
  if (parser != nullptr) HEAP_destroy(gsv, parser->heap);
}

StatusCode PqParseLoad(GlobalState* gsv, PqParse* parser, const ParserConfig* config, std::string_view text) {
  if (config != nullptr) parser->config = *config;
  parser->pending_word = {};
  parser->position = 0;
  parser->result = nullptr;
  // Spans hold 16-bit offsets: 65535 characters still pass, 65536 are refused, and the former text
  // then stays in place.
  if (text.size() > kMaxQueryLength) return ReportFailure(gsv, msg::kQueryTooLong, kMaxQueryLength);

  const HeapPtr<char> old_text(gsv, parser->heap, parser->text);
  parser->text = PqStrdup(gsv, parser->heap, text);
  return parser->text != nullptr ? kOk : kFailed;
}

const char* PqPhraseText(GlobalState* gsv, PqParse* parser, const PqNode* node, std::string_view separator) try {
  return PqStrdup(gsv, parser->heap, PqPhraseToStr(gsv, parser, node, separator));
} catch (const PqUnwind&) {
  // The reason was reported before this was thrown, unlike that of the `bad_alloc` below.
  return nullptr;
} catch (const std::bad_alloc&) {
  ReportError(gsv, msg::kQueryOutOfMemory);
  return nullptr;
}

const char* PqTokenText(GlobalState* gsv, PqParse* parser, PqSpan span, char* buffer, std::size_t size) {
  if (buffer == nullptr) return PqStrdup(gsv, parser->heap, parser->view(span));
  STR_copy(gsv, buffer, parser->view(span), size);
  return buffer;
}

}  // namespace zum
