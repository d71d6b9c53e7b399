// One open word index, as far as its posting lists are concerned.
#pragma once

#include <cstdint>
#include <limits>

#include "core/doclist/doc_id.h"
#include "engine/postings/codec.h"
#include "engine/postings/columns.h"
#include "zum/qualify.h"

namespace zum {

struct CollectionHandle;
struct Partition;

inline constexpr std::size_t kFwUnbounded = std::numeric_limits<std::size_t>::max();

/// As the id of `FwAccess::location`: hits are to carry the row of their word.
inline constexpr FieldId kFwLocationIsRow = -69;

/// Holds nothing that must be released.
struct FwAccess {
  const FwCodec* codec = nullptr;
  QdbHandle* did = nullptr;
  FieldId postings = kNoField;
  FwAuxField qualify;
  FwAuxField location;
  FieldId zone_postings = kNoField;
  ZumQualifyCallback qualifier = nullptr;
  void* qualifier_data = nullptr;
  std::int16_t partition_number = -1;
  FwDocument document_offset = 0;  ///< What `FwWordConcat` adds to the numbers of its documents.
  /// The index's own documents, as a merge knows them: `FwWordConcat` refuses a list that holds any beyond, which would
  /// stand in another source's place.
  std::uint32_t document_count = std::numeric_limits<std::uint32_t>::max();
  RecNo row = 0;  ///< The one that is concatenated or renumbered.
  void* session = nullptr;
  CollectionHandle* collection = nullptr;
  DocId base = 0;
  /// Of a word's and of a zone's list, the length that it must stay below for the size field of its column to tell
  /// it. Known when writing.
  std::size_t word_list_room = kFwUnbounded;
  std::size_t zone_list_room = kFwUnbounded;
  /// The most documents that a list of the index can hold: those of its partition, when that is known.
  std::size_t most_documents = kFwMostListDocuments;
  /// A search's cursors leave the room of their buffers, when they close, to the instance's next cursors.
  bool keeps_room = false;
  /// The partition whose kept lists a search's merged groups copy, and that keeps those that they read; none when null.
  Partition* kept_lists = nullptr;

  bool counts_words() const { return codec->format == FwFormat::kWordCount; }
};

enum class FwUse : bool { kSearch, kWrite };

/// `partition` may be null. Only `FwUse::kWrite`, which the sources of a merge need too, knows all aux columns.
[[nodiscard]] StatusCode FwOpen(GlobalState* gsv, FwAccess* out, QdbHandle* did, const Partition* partition, FwUse use);

}  // namespace zum
