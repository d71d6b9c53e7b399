/*
 * Lets a ranked result list be read like any other document list. The driver table at the end
 * leads to the functions here, which pass positions, counts and deletions on to the `RankedList`.
 * For a document's field, the position is first turned into a document, and the base list's driver
 * does the rest. List and retrieval point at each other from `ResultKeyNew` until
 * `ResultKeyDetach`, and while they do, the retrieval's progress counts in the percentage.
 */
#include "engine/retrieval/result_key.h"

#include <algorithm>

#include "core/runtime/message.h"
#include "engine/retrieval/retrieval.h"
#include "messages/document_lists.h"
#include "messages/result_lists.h"

namespace zum {
namespace {

constexpr QdbType kPseudoFieldType = {QdbStorageKind::kFixed, QdbValueType::kUnsigned};
constexpr std::int64_t kAllPercent = 100;

// The retrieval is null when none was given or once it has been detached, so it needs a test
// before each use.
struct ResultKeyList : Dlst {
  Retrieval* retrieval = nullptr;
};

// The casts here and below hold because `ResultKeyNew` gives its lists these very types.
RankedList* ResultsOf(Dlst* list) { return static_cast<RankedList*>(list->results); }
Retrieval* RetrievalOf(Dlst* list) { return static_cast<ResultKeyList*>(list)->retrieval; }

void Close(GlobalState* gsv, Dlst* list) {
  // Comes before the results are freed, or the retrieval would keep pointers to them and to the
  // closed list.
  if (RetrievalOf(list) != nullptr) ResultKeyDetach(RetrievalOf(list));
  ResultsOf(list)->Free(gsv);
}

// The lower of the retrieval's own figure and the share of documents searched. At 40 percent, with
// 300 of 1200 documents searched, it is 25. Without a retrieval only the share counts.
std::int32_t PercentDone(Dlst* list) {
  const RankedList* results = ResultsOf(list);
  std::int64_t percent = RetrievalOf(list) != nullptr ? RetrievalOf(list)->percent_done() : kAllPercent;
  if (results->documents_total > 0) {
    // Multiplies first, since 300 / 1200 alone would be 0 in whole numbers.
    percent = std::min(percent, results->documents_searched * kAllPercent / results->documents_total);
  }
  // A search that has barely begun shows 1, not 0.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, 1, kAllPercent));
}

StatusCode GetInfo(GlobalState* /*gsv*/, Dlst* list, DlstInfoType type, DlstInfoValue* out) {
  const RankedList* results = ResultsOf(list);
  switch (type) {
    case DlstInfoType::kEntryCount:
      out->number = results->visible_count;
      return kOk;
    case DlstInfoType::kHitCount:
      out->number = results->hits_added;
      return kOk;
    case DlstInfoType::kCandidateCount:
      out->number = results->candidates_added;
      return kOk;
    case DlstInfoType::kPercentDone:
      out->number = PercentDone(list);
      return kOk;
    case DlstInfoType::kFirstChanged:
      out->number = results->first_changed;
      return kOk;
    default:
      return kFailed;
  }
}

StatusCode SetInfo(GlobalState* /*gsv*/, Dlst* list, DlstInfoType type, const DlstInfoValue& value) {
  // The one value a reader may write. The sorted list's `AddHits` only lowers it, so a reader that
  // has caught up needs this to start afresh.
  if (type != DlstInfoType::kFirstChanged) return kFailed;
  ResultsOf(list)->first_changed = value.number;
  return kOk;
}

StatusCode Find(GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out) {
  return ResultsOf(list)->FindDoc(gsv, 0, document, out);
}

StatusCode Delete(GlobalState* gsv, Dlst* list, std::span<const DlstEntry> positions, DlstDeletion deletion,
                  std::span<std::uint8_t> failed) {
  // Returns before the callback, and leaves `failed` unwritten.
  if (deletion.mode == DlstDeletion::kNothing) return kOk;
  RankedList* results = ResultsOf(list);
  const StatusCode status = results->DeleteDocs(gsv, positions, deletion, failed);
  // Called even after a failure, because some of the positions may have been deleted all the same.
  if (results->callback != nullptr) results->callback(gsv, results->callback_datum, list, ResultEvent::kEntriesDeleted);
  return status;
}

// Gives 0 for a position without a document, which `AccessDocument` relies on.
DlstEntry GetBase(GlobalState* gsv, Dlst* list, DlstEntry position) {
  DocId document = 0;
  return list->results->DocAt(gsv, position, &document) == kOk ? document : 0;
}

StatusCode Unusable(GlobalState* gsv, Dlst* list, DlstEntry position) {
  return ReportFailure(gsv, msg::kListPositionUnusable, DlstName(gsv, list), position);
}

StatusCode AccessDocument(GlobalState* gsv, Dlst* list, DlstEntry position, const char* field, AccessMode mode,
                          DlstAccessArgs* args) {
  const DocId document = GetBase(gsv, list, position);
  if (document == 0) return Unusable(gsv, list, position);
  // The document's id serves as the position in the base list.
  return list->base->driver->Access(gsv, list->base, document, field, mode, args);
}

StatusCode Access(GlobalState* gsv, Dlst* list, DlstEntry position, const char* field, AccessMode mode,
                  DlstAccessArgs* args) {
  // An empty field name means the score.
  const bool is_score = *field == '\0' || IsSpecialField(gsv, field, DlstSpecial::kScore);
  if (!is_score && !IsSpecialField(gsv, field, DlstSpecial::kRank)) {
    return AccessDocument(gsv, list, position, field, mode, args);
  }

  const char* score_field = list->results->score_field.data();
  // Type and size are answered without a look at the position, and alike for score and rank, even
  // if a real score field stands behind the first.
  if (mode == AccessMode::kType) {
    args->type = kPseudoFieldType;
  } else if (mode == AccessMode::kSize) {
    args->number = 1;
  } else if (is_score && *score_field != '\0') {
    // With a score field, the remaining modes go to the document itself.
    return AccessDocument(gsv, list, position, score_field, mode, args);
  } else if (mode == AccessMode::kGetInteger) {
    // Without a score field every document has the highest score. The rank is the ordinal, which
    // in a sorted list starts at 1.
    args->number = is_score ? kMaxScore : list->results->PosToOrdinal(gsv, position);
  } else if (mode != AccessMode::kGetText) {
    return Unusable(gsv, list, position);
  } else if (args->size > 0) {
    // Emptied first, so a score without a field reads as empty text, though as an integer it is
    // `kMaxScore`. A buffer of size 0 is left alone.
    args->buffer[0] = '\0';
    if (!is_score) STR_snprintf(gsv, args->buffer, args->size, "%ld", list->results->PosToOrdinal(gsv, position));
  }
  return kOk;
}

}  // namespace

// The header's `extern` declaration gives this constant external linkage, which `constexpr` alone
// would not.
constexpr DlstDriver kResultKeyDriver = {
    .kind = DlstKindId::kResultKey,
    .id_keys = true,
    .name = "ResultKey",
    .close = Close,
    .GetInfo = GetInfo,
    .SetInfo = SetInfo,
    .Find = Find,
    .Delete = Delete,
    .GetBase = GetBase,
    .Access = Access,
};

StatusCode ResultKeyNew(GlobalState* gsv, Dlst** out, RankedList* results, Retrieval* retrieval) {
  *out = nullptr;
  ResultKeyList* list = nullptr;
  if (DlstNew(gsv, &list, DlstKindId::kResultKey) != kOk) return ReportFailure(gsv, msg::kResultListOutOfMemory);
  list->base = results->documents;
  list->results = results;
  list->retrieval = retrieval;
  // Both directions are set together, as `ResultKeyDetach` clears them together.
  if (retrieval != nullptr) {
    retrieval->list = list;
    retrieval->results = results;
  }
  *out = list;
  return kOk;
}

// May be called again, since a parted retrieval has no list to reach. The list keeps its results
// and still frees them when it closes.
void ResultKeyDetach(Retrieval* retrieval) {
  if (retrieval->list != nullptr) static_cast<ResultKeyList*>(retrieval->list)->retrieval = nullptr;
  retrieval->list = nullptr;
  retrieval->results = nullptr;
}

}  // namespace zum
