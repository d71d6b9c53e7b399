// A topic index keeps what stored topics find in one partition. Row r belongs to the topic whose IID is r:
//
//     TINV    the result, a bit or a score byte for each document, without the zero bytes at its ends
//     FLAG    u16: the offset of TINV within the result, plus 0x8000 for scores; 0xFFFF when nothing was found
//     STAMP   i16: the topic's stamp when it was evaluated
#pragma once

#include <cstdint>
#include <span>

#include "storage/database/types.h"
#include "topic/sets/set_files.h"

namespace zum {

struct EvalProgram;

// These have one value, in row 0.
inline constexpr char kTopicIndexCountField[] = "NUMDOCS";
inline constexpr char kTopicIndexNameField[] = "PARTNAME";

/// Writes the header: the partition's count and name, the stamp of its word index, and those of the open topic set.
[[nodiscard]] StatusCode PrtTopicIndexStamp(GlobalState* gsv, QdbHandle* table, TopicSetRole kind,
                                            std::uint16_t document_count, const char* name, std::uint32_t did_stamp);

struct TopicIndexReader {
  QdbHandle* table = nullptr;  ///< Null while it is closed.
  FieldId result = kNoField;
  FieldId stamp = kNoField;
  FieldId flag = kNoField;
  std::int32_t record_count = 0;
  std::int32_t rows_written = 0;  ///< Its owner flushes the table when there are any.
};

/// The table stays the caller's. After a failure the reader is closed.
[[nodiscard]] StatusCode XidReaderOpen(GlobalState* gsv, TopicIndexReader* reader, QdbHandle* table);

enum class XidForm : bool { kBits, kScores };

/// What a topic finds among all documents of a partition.
struct XidResult {
  XidForm form = XidForm::kBits;
  std::span<std::uint8_t> bytes;  ///< (count + 7) / 8 of them for bits.
};

struct XidRow {
  std::int16_t stamp = 0;
  bool written = false;  ///< Otherwise the row only fills the gap before a later one.
  bool empty = false;    ///< Written, and no document was found. Such a row serves either form.
  XidForm form = XidForm::kBits;
  std::uint16_t offset = 0;
};

/// Everything of a row but its result. One beyond the table is not written.
[[nodiscard]] StatusCode XidRowInfo(GlobalState* gsv, const TopicIndexReader& reader, RecNo row, XidRow* out);

/// Fills all of `out` with the result of a written row, in the row's own form.
[[nodiscard]] StatusCode XidRowRead(GlobalState* gsv, const TopicIndexReader& reader, RecNo row, const XidRow& info,
                                    std::span<std::uint8_t> out);
[[nodiscard]] StatusCode XidRowWrite(GlobalState* gsv, TopicIndexReader* reader, RecNo row, std::int16_t stamp,
                                     const XidResult& result);

// The answers of `XidLookup` besides `kOk`, with which the result has been filled.
inline constexpr StatusCode kXidEvaluate = 1;
inline constexpr StatusCode kXidEvaluateAndStore = 2;

/// Searches add to a user's index only; a build adds to the system's.
enum class XidUse : bool { kSearch, kBuild };

// `reader` is that of the node's set: the user's for a negative stamp. It may be closed.
[[nodiscard]] StatusCode XidLookup(GlobalState* gsv, const EvalProgram& node, const TopicIndexReader& reader,
                                   XidUse use, const XidResult& result);

/// The result must not have been restricted to some of the documents.
[[nodiscard]] StatusCode XidStore(GlobalState* gsv, const EvalProgram& node, TopicIndexReader* reader,
                                  const XidResult& result);

}  // namespace zum
