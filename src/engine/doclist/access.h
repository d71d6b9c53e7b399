// What callers use of a document list: information, keys, fields and result positions. Every routine that takes an
// entry takes it with or without `kIndexTag`, and fails silently for `kNoEntry`.
#pragma once

#include <cstdint>
#include <span>

#include "engine/doclist/doc_list.h"

namespace zum {

[[nodiscard]] StatusCode DlstGetInfo(GlobalState* gsv, Dlst* list, DlstInfoType type, DlstInfoValue* out);
/// The types that are not the kind's own give `kFailed` unless the list had a result list, even when they are stored.
StatusCode DlstSetInfo(GlobalState* gsv, Dlst* list, DlstInfoType type, const DlstInfoValue& value);
/// An item that is a number, or `kFailed`.
std::int32_t DlstInfo(GlobalState* gsv, Dlst* list, DlstInfoType type);
DlstKindId DlstKindOf(GlobalState* gsv, const Dlst* list);

// Keys.

/// 0 when it cannot be read.
std::uint32_t DlstPrimaryId(GlobalState* gsv, Dlst* list, DlstEntry entry);
/// 0 when the entry leads to no document of the instance.
DocId DlstToDocId(GlobalState* gsv, Dlst* list, DlstEntry entry);
/// Turns a result position into its document and the list of that; passes any other entry through.
[[nodiscard]] StatusCode DlstResultToBase(GlobalState* gsv, Dlst* list, DlstEntry entry, Dlst** out_list,
                                          DlstEntry* out_entry);
[[nodiscard]] StatusCode DlstFind(GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out);
[[nodiscard]] StatusCode DlstGetPart(GlobalState* gsv, Dlst* list, DlstEntry entry, DocumentRow* out);
/// Either output may be null.
[[nodiscard]] StatusCode DlstGetTable(GlobalState* gsv, Dlst* list, DlstEntry entry, QdbHandle** table, RecNo* row);

/// The answer of `DlstDelete` when it deleted all entries but those that lead to no document.
inline constexpr StatusCode kSomeEntriesUnknown = 1;

/// With `failed`, a byte for each entry, a document that could not be deleted is told there and not by the status.
[[nodiscard]] StatusCode DlstDelete(GlobalState* gsv, Dlst* list, std::span<const DlstEntry> entries,
                                    DlstDeletion deletion, std::span<std::uint8_t> failed = {});

// Fields.

/// The type that `DlstFieldType` gives for `kNoEntry`.
inline constexpr QdbType kTypeOfNoEntry = QdbType::from_bits(254);

/// Of kind `QdbStorageKind::kNone` when the entry has no such field.
QdbType DlstFieldType(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, bool report_missing = false);
/// In bytes, or `kFailed`.
[[nodiscard]] std::int32_t DlstFieldSize(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field);
[[nodiscard]] StatusCode DlstFieldGet(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                      std::int32_t* out);
[[nodiscard]] StatusCode DlstFieldSet(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                      std::int32_t value);
[[nodiscard]] StatusCode DlstFieldText(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                       std::span<char> out, QdbTextOptions options = {});
[[nodiscard]] StatusCode DlstFieldSetText(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                          const char* text);
[[nodiscard]] StatusCode DlstFieldRead(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                       std::span<char> out);
[[nodiscard]] StatusCode DlstFieldWrite(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                        std::span<const char> bytes);
[[nodiscard]] StatusCode DlstFieldStream(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, Dstr** out,
                                         DstrFileMode mode);
/// The file that holds the field's content.
[[nodiscard]] StatusCode DlstFieldFileName(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                           std::span<char> out);
[[nodiscard]] StatusCode DlstFieldValue(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                        DlstTypedValue* out);
/// -1, 0, 1 or `kNotComparable`.
int DlstValueCompare(GlobalState* gsv, const DlstTypedValue& a, const DlstTypedValue& b);

[[nodiscard]] StatusCode DlstEntMark(GlobalState* gsv, Dlst* list, DlstEntry entry, std::array<std::uint32_t, 3> marks);
/// Reads a TField's values of `count` entries: a byte each for scores, else a bit each.
[[nodiscard]] StatusCode DlstRngRdInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count,
                                      const char* field, std::span<std::uint8_t> out);
[[nodiscard]] StatusCode DlstRngWrInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count,
                                      const char* field, DlstRangeValues values);

// Result positions. A list that is addressed by index acts as a flat result whose root is `kNoEntry`.

[[nodiscard]] StatusCode DlstResultFlush(GlobalState* gsv, Dlst* list);
/// Takes a range of documents out of the result, and tells its callback.
[[nodiscard]] StatusCode DlstDeleteRange(GlobalState* gsv, Dlst* list, DocId first, std::uint32_t count);
[[nodiscard]] StatusCode DlstResultRoot(GlobalState* gsv, Dlst* list, DlstEntry* out);
[[nodiscard]] StatusCode DlstResultNth(GlobalState* gsv, Dlst* list, DlstEntry parent, std::int32_t n, DlstEntry* out);
[[nodiscard]] StatusCode DlstResultParent(GlobalState* gsv, Dlst* list, DlstEntry position, DlstEntry* out);
/// The positions below `position`, or `kFailed`.
std::int32_t DlstResultCount(GlobalState* gsv, Dlst* list, DlstEntry position);
bool DlstResultIsRoot(GlobalState* gsv, Dlst* list, DlstEntry position);
int DlstResultCompare(GlobalState* gsv, Dlst* list, DlstEntry a, DlstEntry b);
[[nodiscard]] StatusCode DlstResultOrdinal(GlobalState* gsv, Dlst* list, DlstEntry parent, DocId document,
                                           std::int32_t* out);

enum class ResultStep : std::uint8_t { kBack = 2, kForward = 3 };

/// The neighbouring position in a flat result, or 0.
DlstEntry DlstResultStep(GlobalState* gsv, Dlst* list, DlstEntry position, ResultStep direction);

}  // namespace zum
