/*
 * Finds a document's hits in text that arrives in chunks. The first call of HlkvScan sets up a
 * state that stays with the result; each call then lexes what the last one carried over together
 * with the new chunk, and the HitCursor tells which words are hits by counting them. Chunks must
 * therefore come in the document's order and from its beginning. The reported places lie in the
 * state and hold until the next chunk or the end of the scan.
 */
#include "api/documents/hit_scanner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/documents/hit_cursor.h"
#include "collection/handles/handle.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "engine/doclist/doc_list.h"
#include "messages/word_index.h"
#include "text/documents/lexer_stage.h"

namespace zum {
namespace {

constexpr std::size_t kMaxOffset = 0xFFFFFF;
constexpr std::size_t kMaxLength = 0xFF;
// A place holds the offset in its low 24 bits and the length in the 8 above them: length 4 at
// offset 5 is 4 * 16777216 + 5 = 67108869. Larger values are capped, so that neither part spills
// into the other.
constexpr int kLengthShift = 24;

// What follows a chunk's last word may be only the start of a token, so it is read again before the next chunk.
struct HlkvState {
  Dstr* lexer = nullptr;
  HitCursor hits;    // As it stood right after the last word.
  std::string text;  // What has come since.
  std::vector<std::uint32_t> places;
};

StatusCode Start(GlobalState* gsv, ZumHighlightReadResult* result) {
  auto* state = HeapNew<HlkvState>(gsv, gsv->root_heap, HeapColor::kSession);
  if (state == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  // Stored before the steps that can fail, so that the undo in HlkvScan finds the state and frees
  // it.
  result->scanner = state;
  std::vector<std::uint32_t> positions;
  for (const ZumHighlightHit* hit = result->hits; hit != nullptr; hit = hit->next)
    positions.push_back(hit->position);
  state->hits = {std::move(positions), result->word_numbers != 0};
  return DstrLexNew(gsv, &state->lexer);
}

StatusCode Feed(GlobalState* gsv, HlkvState* state, DocId id, std::string_view chunk) {
  // The old stream borrows `text`, which the append below may move, so it has to go first. The
  // exchange leaves null behind in case a later step fails.
  DstrFree(gsv, std::exchange(state->lexer->upstream, nullptr));
  state->text += chunk;
  ZUM_TRY(DstrMemNew(gsv, state->text, DstrMemMode::kBorrow, &state->lexer->upstream));
  const DstrDocRef document = {.list = SessionList(gsv), .key = static_cast<std::int32_t>(id)};
  return DstrOpen(gsv, state->lexer, &document);
}

// Offsets are counted in the joined text and reported relative to the chunk: with 10 characters
// carried over, a hit at offset 14 is at 4 in the new chunk.
StatusCode Scan(GlobalState* gsv, HlkvState* state, DocId id, std::string_view chunk) {
  const std::size_t carried = state->text.size();
  ZUM_TRY(Feed(gsv, state, id, chunk));
  state->places.clear();

  // Starts from the present count, so a chunk without a word leaves the counter as it was and is
  // carried over whole.
  WordPositions after_word = state->hits.counter;
  std::size_t word_end = 0;
  std::size_t offset = 0;
  int token = 0;
  while ((token = DstrNext(gsv, state->lexer)) >= 0) {
    if (token == kTokenLine || token == kTokenBlock) return kFailed;
    const std::size_t length = HitCursor::text_of(token, *state->lexer).size();
    if (state->hits.pass(token, *state->lexer)) {
      // A hit that begins in the carried text has no offset within this chunk.
      if (offset < carried) return kFailed;
      const std::size_t place = std::min(offset - carried, kMaxOffset) | std::min(length, kMaxLength) << kLengthShift;
      state->places.push_back(static_cast<std::uint32_t>(place));
    }
    offset += length;
    if (HitCursor::is_word(token)) {
      // Sentence and paragraph ends after this word are counted again with the next chunk, so the
      // counter is set back to this point to keep them from counting twice.
      after_word = state->hits.counter;
      word_end = offset;
    }
  }
  // A lexer error is reported but does not fail the scan; the places found before it are kept.
  if (token != kEnd) ReportError(gsv, msg::kDocumentStreamFailed, id, 1, token);
  state->hits.counter = after_word;
  state->text.erase(0, word_end);
  return kOk;
}

}  // namespace

StatusCode HlkvScan(GlobalState* gsv, ZumHighlightReadResult* result, std::string_view chunk) {
  // Until the dismissal, a return ends the whole scan. The next call would then start anew from
  // the document's first word.
  ScopeGuard undo([&] { HlkvFree(gsv, result); });
  if (result->scanner == nullptr) ZUM_TRY(Start(gsv, result));
  auto* state = static_cast<HlkvState*>(result->scanner);
  ZUM_TRY(Scan(gsv, state, result->document, chunk));
  undo.dismiss();
  result->places = state->places.data();
  result->place_count = static_cast<std::int32_t>(state->places.size());
  return kOk;
}

// The places are cleared along with the state because they point into it.
void HlkvFree(GlobalState* gsv, ZumHighlightReadResult* result) {
  result->places = nullptr;
  result->place_count = 0;
  auto* state = static_cast<HlkvState*>(std::exchange(result->scanner, nullptr));
  if (state != nullptr) DstrFree(gsv, state->lexer);
  HeapDelete(gsv, gsv->root_heap, state);
}

}  // namespace zum
