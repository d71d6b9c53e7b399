/*
 * Runs the application's token items through the lexer stage and hands the resulting words, fields
 * and zones to the leaf and field tables. An in-memory stream over the items is the lexer's
 * upstream: PrfExecLoad opens the lexer, sets the items and pulls tokens until the end, passing
 * them to LoadToken. PrfIndexNew has to run before that. Word positions run on from one load to
 * the next until PrfExecReset starts them afresh and moves to a new pass.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "engine/doclist/doc_list.h"
#include "profile/network/profile.h"
#include "text/documents/lexer_stage.h"

namespace zum {
namespace {

int DstrArrNext(GlobalState*, Dstr* stream) {
  auto* array = static_cast<DstrArray*>(stream);
  if (array->position >= array->count) return kEnd;
  const PrfTokenItem& item = array->items[array->position++];
  // A negative code of the application's ends the document, as its end would, so that no stage downstream takes it
  // for a failure of its own.
  if (item.code < kEnd) {
    array->stray = item.code;
    // Moving to the end makes further calls return kEnd as well, instead of reading the items
    // behind the stray one.
    array->position = array->count;
    return kEnd;
  }
  // The value is copied as raw bytes, so the build must stop if the two sizes differ.
  static_assert(sizeof array->words == sizeof item.value);
  std::memcpy(&array->words, &item.value, sizeof array->words);
  array->value = TokenValueOf(item.code, array->words);
  return item.code;
}

StatusCode DstrArrOpen(GlobalState*, Dstr* stream, const DstrDocRef*) {
  auto* array = static_cast<DstrArray*>(stream);
  // Opening drops the items, so they have to be set after the open, as PrfExecLoad does.
  array->count = 0;
  array->position = 0;
  array->stray = 0;
  return kOk;
}

StatusCode DstrArrFree(GlobalState* gsv, Dstr* stream) {
  HeapDelete(gsv, gsv->root_heap, static_cast<DstrArray*>(stream));
  return kOk;
}

StatusCode DstrArrNew(GlobalState* gsv, DstrArray** out) {
  *out = HeapNew<DstrArray>(gsv, gsv->root_heap, HeapColor::kSession);
  if (*out == nullptr) return kFailed;
  (*out)->type = DstrType::kMemory;
  (*out)->open = DstrArrOpen;
  (*out)->free = DstrArrFree;
  (*out)->next = DstrArrNext;
  return kOk;
}

// Borrows the items without copying them, so they must outlive the load. A negative count such as
// -3 becomes 0, and items beyond kMostItems are not read.
void DstrArrSet(DstrArray* array, const PrfTokenItem* items, int count) {
  array->items = items;
  array->count = static_cast<std::int16_t>(std::clamp(count, 0, kMostItems));
  array->position = 0;
  array->stray = 0;
}

/// The lexer stage starts afresh for each load; it reads the style of the stem's lexer file, if there is one.
StatusCode OpenLexer(Profile* profile) {
  PrfIndex* index = profile->index;
  const DstrDocRef document = {DlstKindSlot(profile->gsv, DlstKindId::kDefault), 0,
                               profile->lexer_path != nullptr ? profile->lexer_path : "", DocRefFlag::kMarkList};
  index->lexer->upstream = index->array;
  return DstrOpen(profile->gsv, index->lexer, &document);
}

StatusCode LoadToken(Profile* profile, int token, const Dstr& stream) {
  PrfPositions& positions = profile->index->positions;
  switch (token) {
    // Leaves match single words, so text that arrives in whole lines or blocks fails the load.
    case kTokenLine:
    case kTokenBlock:
      return PrfReportStatus(profile->gsv, kFailed, "text that was not cut into words", token);
    case kTokenWord:
      // A word without text takes no position.
      if (stream.text() == nullptr) return kOk;
      // The position is taken whether or not a leaf wants the word, so the word count does not
      // depend on the queries.
      return LtabLeafLoad(profile, stream.text(), positions.add_word(false));
    case kTokenWordRecord: {
      const auto& record = stream.value_as<DstrWordRecord>();
      if (record.text == nullptr) return kOk;
      return LtabLeafLoad(profile, record.text, positions.add_word(record.same_position != 0));
    }
    case kTokenSentenceEnd:
      positions.end_sentence();
      return kOk;
    case kTokenParagraph:
      positions.end_paragraph();
      return kOk;
    case kTokenField:
      return FtabAttrLoad(profile, stream.value_as<DstrFieldValue>()) == kOk ? kOk : kFailed;
    case kTokenZone:
      // A zone mark adds no word and takes the position that is next at that point. Start and end
      // marks with no word between them thus get the same one, which ltabZoneLoad uses to spot an
      // empty zone.
      return ltabZoneLoad(profile, stream.value_as<DstrZoneMark>(), positions.next()) == kOk ? kOk : kFailed;
    // Other token kinds hold nothing for the tables and are passed over without an error.
    default:
      return kOk;
  }
}

}  // namespace

StatusCode PrfIndexNew(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  auto* index = HeapNew<PrfIndex>(gsv, gsv->root_heap, HeapColor::kSession);
  profile->index = index;
  if (index != nullptr) {
    index->positions = PrfPositions(profile->flat_positions != 0);
    if (DstrLexNew(gsv, &index->lexer) == kOk && DstrArrNew(gsv, &index->array) == kOk) {
      if (OpenLexer(profile) == kOk) return kOk;
    } else if (index->lexer == nullptr) {
      DstrArrFree(gsv, std::exchange(index->array, nullptr));
    }
  }
  // PrfIndexFree copes with an index that is missing or half made, and leaves the profile's
  // pointer null.
  PrfIndexFree(profile);
  return PrfReportStatus(gsv, kPrfNoIndex, nullptr, 0);
}

void PrfIndexFree(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  PrfIndex* index = std::exchange(profile->index, nullptr);
  if (index == nullptr) return;
  // The upstream link is set again because a failed PrfIndexNew can get here before OpenLexer has
  // made it.
  if (index->lexer != nullptr) {
    // The lexer stage frees its upstream, the array, with itself.
    index->lexer->upstream = index->array;
    DstrFree(gsv, index->lexer);
  } else {
    DstrArrFree(gsv, index->array);
  }
  HEAP_free(gsv, gsv->root_heap, index);
}

StatusCode PrfExecLoad(Profile* profile, const PrfTokenItem* items, int count) {
  GlobalState* gsv = profile->gsv;
  PrfIndex* index = profile->index;
  ZUM_TRY(OpenLexer(profile));
  DstrArrSet(index->array, items, count);
  int token = DstrNext(gsv, index->lexer);
  for (; token >= 0; token = DstrNext(gsv, index->lexer))
    ZUM_TRY(LoadToken(profile, token, *index->lexer));
  // The loop ends at any negative token, and one other than kEnd is a failure. What was loaded
  // before it stays in the tables, and the word counts below are not updated.
  if (token != kEnd) return kFailed;
  // The value of a stray code is not read, for nothing says what it holds. What came before it stays loaded.
  if (index->array->stray != 0) PrfReportStatus(gsv, kPrfStrayToken, nullptr, index->array->stray);
  // The length covers the loads since the last reset. The 16-bit word_count stops at
  // kMostWordCount, while word_total keeps the full number.
  profile->word_total = index->positions.length();
  profile->word_count = static_cast<std::uint16_t>(std::min(profile->word_total, kMostWordCount));
  return kOk;
}

void PrfExecReset(Profile* profile) {
  PrfIndex* index = profile->index;
  // Lets go of the caller's items, which need not exist after their load.
  DstrArrSet(index->array, nullptr, 0);
  index->positions = PrfPositions(profile->flat_positions != 0);
  // Leaves, zones and fields stamped in the old pass become stale at once, without a visit to any
  // of them. The step of 2 leaves the lowest bit of the pass unchanged.
  profile->pass += 2;
  profile->word_count = 0;
  profile->word_total = 0;
  profile->hits = nullptr;
  // This has to go together with the new pass, as leaves still point at the instances that it may
  // free.
  static_cast<void>(LtabClear(profile));
}

}  // namespace zum
