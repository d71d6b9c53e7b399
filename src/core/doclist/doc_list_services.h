// What the lower layers need of the engine's document lists. The engine fills the table at start-up and sets
// `GlobalState::doc_list_services`, which is null until then.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct Dlst;
struct Dstr;
struct GlobalState;
enum class DstrFileMode;

/// The value of a field together with its type, as sorting needs it.
struct DlstTypedValue {
  std::uint8_t type = 0;     ///< A field's type byte: the value type in the high nibble, the storage kind in the low.
  std::uint32_t number = 0;  ///< Of the signed, unsigned and date types.
  std::array<char, 64> text{};  ///< Of the text and float types, NUL-terminated.
};

/// The answer of `value_compare` for values that have no order between them.
inline constexpr int kNotComparable = -2;

/// The pseudo fields that lists answer without a column.
enum class DlstSpecial : std::uint8_t { kScore = 0, kRank = 1, kEntryId = 2 };

/// What the entries of a list are.
enum class DlstKindId : std::int32_t {
  kDefault = 0,
  kResultKey = 1,     ///< Positions in a result list.
  kUnassigned = 2,    ///< No driver has this kind.
  kSrvSesKey = 3,     ///< The `DocId`s of the session.
  kPrimaryKey = 4,    ///< Primary document ids.
  kPartitionKey = 5,  ///< `PartitionKey`s.
  kGenericQdb = 6,    ///< Rows of a table.
  kFlatList = 7,      ///< One running index over all partitions.
};

/// The answer of `field_file_name` for a field whose content a gateway streams.
inline constexpr char kGatewayStreamFileName[] = "<<OstrelFNamePtlStream>>";

struct DocListServices {
  /// `DlstFieldValue`: fails when the list cannot give the field for that entry.
  StatusCode (*field_value)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field,
                            DlstTypedValue* out) = nullptr;
  /// `DlstValueCompare`: 1 when `a` sorts after `b`, 0 when they are equal, -1 when before, or `kNotComparable`.
  int (*value_compare)(GlobalState* gsv, const DlstTypedValue& a, const DlstTypedValue& b) = nullptr;
  /// `DlstSpecialName`: the localized name of a pseudo field.
  const char* (*special_name)(GlobalState* gsv, DlstSpecial field) = nullptr;

  /// `DlstKindSlot`: the session's own list of a kind.
  Dlst* (*kind_slot)(GlobalState* gsv, DlstKindId kind) = nullptr;
  /// `DlstKindOf`.
  DlstKindId (*kind_of)(GlobalState* gsv, Dlst* list) = nullptr;
  /// `DlstToDocId`: 0 when the entry stands for no document of the session.
  std::uint32_t (*to_doc_id)(GlobalState* gsv, Dlst* list, std::uint32_t entry) = nullptr;
  /// `DlstResultToBase`: what a result position stands for. The entries of other lists stand for themselves.
  StatusCode (*result_to_base)(GlobalState* gsv, Dlst* list, std::uint32_t entry, Dlst** base_list,
                               std::uint32_t* base_entry) = nullptr;
  /// Sets the list's first flag, which its gateway sees as `PtlStreamNewArgs::marked`.
  void (*mark_list)(GlobalState* gsv, Dlst* list) = nullptr;

  /// `DlstFieldType`: the field's type byte; 0 when the entry has no such field.
  std::uint8_t (*field_type)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field,
                             bool report_missing) = nullptr;
  /// `DlstFieldText`: as much of the value as fits, and a NUL. `options` are the bits of `QDBF_get_text`.
  StatusCode (*field_text)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field, std::span<char> out,
                           unsigned options) = nullptr;
  /// `DlstFieldFileName`: the file that holds the field's content, or `kGatewayStreamFileName`.
  StatusCode (*field_file_name)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field,
                                std::span<char> out) = nullptr;
  /// `DlstFieldStream`: a stream over the field's content. Whatever is left in `out` is the caller's to free.
  StatusCode (*field_stream)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field, DstrFileMode mode,
                             Dstr** out) = nullptr;
};

}  // namespace zum
