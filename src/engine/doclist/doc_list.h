// A document list is the one way to reach documents: a search's result, the instance's `DocId`s, the rows of a table.
// Each list is of a kind, whose driver answers what it can and leaves the rest to the list of its base kind.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "core/base/function_ref.h"
#include "core/base/global_state.h"
#include "core/doclist/doc_id.h"
#include "core/doclist/doc_list_services.h"
#include "core/runtime/heap.h"
#include "storage/database/fields.h"

namespace zum {

struct Dstr;
struct Partition;
struct ResultList;

inline constexpr std::size_t kDlstKindCount = 8;

/// A key of a list's kind.
using DlstEntry = std::uint32_t;

// Outside their drivers, the entries of a list that is addressed by index may carry a tag, and one value is no entry.
inline constexpr DlstEntry kIndexTag = 0x40000000;
inline constexpr DlstEntry kNoEntry = static_cast<DlstEntry>(-199);

enum class AccessMode : std::uint8_t {
  kType,
  kSize,
  kGetInteger,
  kSetInteger,
  kGetText,
  kSetText,
  kRead,
  kWrite,
  kStream,
  kFileName,
  kTypedValue,
};

/// What a field access takes and gives. Each mode uses a few of the members.
struct DlstAccessArgs {
  std::int32_t number = 0;       ///< The integer to store; the integer or the size that was read.
  char* buffer = nullptr;        ///< Receives a text, bytes or a file name.
  const char* source = nullptr;  ///< The text or the bytes to store.
  std::int32_t size = 0;         ///< Of `buffer`, or of the bytes to store.
  QdbTextOptions text_options;
  DstrFileMode stream_mode{};
  Dstr* stream = nullptr;
  QdbType type;
  bool report_missing = false;  ///< Whether asking for the type of a field that does not exist is an error to report.
};

enum class DlstInfoType : std::uint8_t {
  kKind = 11,
  kBaseList = 12,
  kResultList = 13,
  kScoreField = 14,
  kRestrictionField = 15,
  kCallback = 16,
  kCallbackDatum = 17,
  kFlushOnAdd = 18,
  kEntryCount = 19,
  kHitCount = 20,
  kCandidateCount = 21,
  kDocumentCount = 22,
  kPercentDone = 23,
  kName = 24,
  kUserDatum = 25,
  kFirstChanged = 26,
};

enum class ResultEvent : std::uint8_t { kIdle, kHitsAdded, kEntriesDeleted, kMerged };

/// Hears of changes to a result list. Any answer but `kOk` asks its retrieval to stop.
using ResultCallback = StatusCode (*)(GlobalState* gsv, void* datum, Dlst* list, ResultEvent event);

/// An item of information about a list. Its type tells which member counts.
struct DlstInfoValue {
  std::int32_t number = 0;
  const char* text = nullptr;
  Dlst* list = nullptr;
  ResultList* results = nullptr;
  ResultCallback callback = nullptr;
  void* datum = nullptr;
};

/// How far a deletion reaches. Only the low four bits of `mode` count.
struct DlstDeletion {
  static constexpr std::uint32_t kNothing = 0;
  static constexpr std::uint32_t kFromResult = 1;     ///< Above this, a result list passes the deletion on.
  static constexpr std::uint32_t kFromPartition = 4;  ///< From this on, the document is marked as deleted.

  std::uint32_t reach() const { return mode & 0xF; }

  std::uint32_t mode = kFromPartition;
  const char* field = nullptr;  ///< A column to empty in each deleted document.
};

/// The values that a run of entries gets: `each`, a bit or a byte per entry, or else `all`.
struct DlstRangeValues {
  std::uint8_t all = 0;
  std::span<const std::uint8_t> each;
};

/// Where an entry's columns lie.
struct DocumentRow {
  Partition* partition = nullptr;
  std::uint16_t row = 0;
};

/// A kind of list. A method that is left null gets its default, which asks the base list or reports it unsupported.
struct DlstDriver {
  DlstKindId kind = DlstKindId::kDefault;
  DlstKindId base_kind = DlstKindId::kDefault;  ///< Whose keys `GetBase` gives; `kDefault` for none.
  bool index_addressing = false;                ///< The entries are 0 to n - 1.
  bool id_keys = false;
  const char* name = nullptr;

  void (*close)(GlobalState* gsv, Dlst* list) = nullptr;
  StatusCode (*GetInfo)(GlobalState* gsv, Dlst* list, DlstInfoType type, DlstInfoValue* out) = nullptr;
  StatusCode (*SetInfo)(GlobalState* gsv, Dlst* list, DlstInfoType type, const DlstInfoValue& value) = nullptr;
  StatusCode (*Find)(GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out) = nullptr;
  /// `failed` is empty, or gets a byte for each entry: 1 when it was not deleted.
  StatusCode (*Delete)(GlobalState* gsv, Dlst* list, std::span<const DlstEntry> entries, DlstDeletion deletion,
                       std::span<std::uint8_t> failed) = nullptr;
  /// 0 when the entry has no key in the base kind.
  DlstEntry (*GetBase)(GlobalState* gsv, Dlst* list, DlstEntry entry) = nullptr;
  StatusCode (*GetPart)(GlobalState* gsv, Dlst* list, DlstEntry entry, DocumentRow* out) = nullptr;
  StatusCode (*Access)(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, AccessMode mode,
                       DlstAccessArgs* args) = nullptr;
  StatusCode (*EntMark)(GlobalState* gsv, Dlst* list, DlstEntry entry, std::array<std::uint32_t, 3> marks) = nullptr;
  StatusCode (*RngRdInt)(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                         std::span<std::uint8_t> out) = nullptr;
  StatusCode (*RngWrInt)(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                         DlstRangeValues values) = nullptr;
};

/// A kind with data of its own derives its lists from this record.
struct Dlst {
  const DlstDriver* driver = nullptr;
  Dlst* base = nullptr;
  Dlst* next = nullptr;  ///< Of the same kind.
  ResultList* results = nullptr;
  void* user_datum = nullptr;
  std::array<char, 32> name{};  ///< Empty until `DlstName` is asked.
  bool marked = false;          ///< Set by a document stream for `DocRefFlag::kMarkList`, and told to gateways.
};

/// Makes the table of kinds anew from `drivers`.
[[nodiscard]] StatusCode DlstInstall(GlobalState* gsv, std::span<const DlstDriver* const> drivers);

/// Frees every list, and the table of kinds.
StatusCode DlstCleanup(GlobalState* gsv);

/// The instance's one list of that kind: all `DocId`s, all primary ids, all partition keys or the flat numbering.
Dlst* DlstKindSlot(GlobalState* gsv, DlstKindId kind);
inline Dlst* SessionList(GlobalState* gsv) { return DlstKindSlot(gsv, DlstKindId::kSrvSesKey); }

/// Gives a new block of the root heap its driver and base list, and chains it to its kind.
void DlstAttach(GlobalState* gsv, Dlst* list, DlstKindId kind);

/// `kFailed` and null when memory has run out.
template <typename List>
[[nodiscard]] StatusCode DlstNew(GlobalState* gsv, List** out, DlstKindId kind) {
  static_assert(std::is_base_of_v<Dlst, List> && std::is_trivially_destructible_v<List>);
  *out = HeapNew<List>(gsv, gsv->root_heap, HeapColor::kDocList);
  if (*out == nullptr) return kFailed;
  DlstAttach(gsv, *out, kind);
  return kOk;
}

/// A null list is ignored.
void DlstFree(GlobalState* gsv, Dlst* list);

/// The answer of a `DlstForEach` visitor that has the list freed.
inline constexpr StatusCode kFreeThisList = -69;

/// Visits the lists of a kind, newest first, until a visitor fails.
StatusCode DlstForEach(GlobalState* gsv, FunctionRef<StatusCode(Dlst*)> visit, DlstKindId kind);

/// What messages call the list.
const char* DlstName(GlobalState* gsv, Dlst* list);

const char* DlstSpecialName(GlobalState* gsv, DlstSpecial field);
/// Whether `name` is that pseudo field's, in any case.
bool IsSpecialField(GlobalState* gsv, const char* name, DlstSpecial field);

/// The text that stands for a value that cannot be read.
const char* DlstUnreadableText(GlobalState* gsv);

/// Reports an entry that the list can do nothing with, unless it was the last one reported. `method` may be null.
StatusCode DlvXdefUnsupported(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* method);

}  // namespace zum
