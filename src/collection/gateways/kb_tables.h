// What the built-in gateways of knowledge bases share: their table "KB" with the fields NAME and EXPANSION, and the
// records that they hand out, each of which lies in a heap of its own with all that it points to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/status.h"
#include "zum/gateways.h"

namespace zum {

struct GlobalState;
struct Heap;

enum class KbTableName : bool { kOptional, kRequired };

/// Whether `name` is "KB" in any case, or null where that is allowed.
bool KbTableNameFits(GlobalState* gsv, const char* name, KbTableName need);

enum class KbField { kName, kExpansion, kOther };
KbField KbFieldOf(GlobalState* gsv, const char* name);

/// The fields NAME, of 256 characters, and EXPANSION, of `expansion_width`.
[[nodiscard]] StatusCode KbTableInfoNew(GlobalState* gsv, std::uint16_t expansion_width, const PtlTableInfoArgs& args,
                                        PtlTableInfo** out);
/// `ZUM_ERROR_BAD_RECORD` for a record of another size.
StatusCode KbTableInfoFree(GlobalState* gsv, PtlTableInfo* info);

/// Gathers the values of a TableRead, row by row.
class KbTableValues {
 public:
  KbTableValues(GlobalState* gsv, const PtlTableReadArgs& args);
  ~KbTableValues();
  KbTableValues(const KbTableValues&) = delete;
  KbTableValues& operator=(const KbTableValues&) = delete;

  /// None is a null value.
  [[nodiscard]] StatusCode add(std::optional<std::string_view> value);
  /// Hands out the record, which must have all its values.
  [[nodiscard]] StatusCode give(PtlTableReadResult** out);

 private:
  GlobalState* gsv_;
  Heap* heap_;
  const char** values_ = nullptr;
  std::size_t count_ = 0;
  std::size_t filled_ = 0;
  std::uint32_t rows_;
  std::uint16_t fields_;
};
StatusCode KbTableValuesFree(GlobalState* gsv, PtlTableReadResult* result);

/// Gathers the names of a TableFind: all are counted, and the first `maximum` kept.
class KbFoundNames {
 public:
  explicit KbFoundNames(GlobalState* gsv) : gsv_(gsv) {}
  void add(std::string_view name, std::uint16_t maximum);
  [[nodiscard]] StatusCode give(PtlTableFindResult** out) const;

 private:
  GlobalState* gsv_;
  std::int32_t found_ = 0;
  std::vector<std::string> names_;
};
StatusCode KbFoundNamesFree(GlobalState* gsv, PtlTableFindResult* result);

/// A browse gives positions and shares in thousandths of the list.
inline constexpr std::int16_t kKbPerMille = 1000;

/// The answer of TableBrowse when there is nothing to show.
inline constexpr StatusCode kKbNothingToShow = 1;

/// Where the window of a browse lies in a list of `total` names.
struct KbWindow {
  std::size_t first = 0;
  std::size_t count = 0;
  std::int32_t anchor_index = -1;
};

/// Around `anchor`, the index of the anchor when it was found, or `position` when it was not; 0 names give none.
std::optional<KbWindow> KbWindowOf(const PtlTableBrowseArgs& args, std::size_t total, std::optional<std::size_t> anchor,
                                   std::size_t position, std::size_t default_count);

/// A browse result over `names`, which are the window's, in a list of `total`.
[[nodiscard]] StatusCode KbBrowseResultNew(GlobalState* gsv, const PtlTableBrowseArgs& args, std::size_t total,
                                           const KbWindow& window, std::span<const std::string> names, ZumBoolean mode,
                                           PtlTableBrowseResult** out);
StatusCode KbBrowseResultFree(GlobalState* gsv, PtlTableBrowseResult* result);

/// How many of a window's names the block of a browse takes: 16 bytes a name, from 1024 to 8192 bytes. When a name
/// leaves fewer than two bytes, it and the one before it are left out, and the window ends there.
std::size_t PtlBrowseFill(std::span<const std::string> names);

/// The position in a list of `total` names that a browse without an anchor asks for.
std::size_t KbPerMillePosition(const PtlTableBrowseArgs& args, std::size_t total);

/// The terms of a list of topic names, as the first built-in parser reads them.
[[nodiscard]] StatusCode KbTermListOf(GlobalState* gsv, const char* text, std::vector<std::string>* out);

}  // namespace zum
