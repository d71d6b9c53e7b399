// What the open-file cache tells about its files.

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <string_view>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "core/runtime/message.h"
#include "messages/statistics.h"
#include "storage/channels/channel.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/handle_bits.h"
#include "storage/channels/open_file_cache.h"
#include "storage/channels/open_file_table.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::array<std::string_view, 5> kExtensionStarts = {"dd", "di", "si", "ui", "_d"};

// The columns of the report.
enum NameKind : std::size_t {
  kTemporary,
  kMessage,
  kLock,
  kFirstExtension,
  // The extension columns are 3 to 7, in the order of kExtensionStarts, which makes this one 8. A
  // longer array moves it up by itself.
  kInstallation = kFirstExtension + kExtensionStarts.size(),
  kOther,
  kNameKinds,
};
using KindCounts = std::array<int, kNameKinds>;

// The first match decides, so a lock file below the temporary directory counts as temporary.
std::size_t KindOfName(GlobalState* gsv, std::string_view name) {
  const char* temporary = IO_get_tmpdir(gsv);
  if (temporary != nullptr && name.starts_with(temporary)) return kTemporary;
  if (name.find("/msg/") != std::string_view::npos) return kMessage;
  if (name.find("/lck/") != std::string_view::npos) return kLock;
  // The length test keeps size() - 3 from wrapping around. For "a.si2" the last three characters
  // are "si2", which match the third start and give column 5.
  for (std::size_t i = 0; i < kExtensionStarts.size() && name.size() >= 3; ++i) {
    if (name.substr(name.size() - 3).starts_with(kExtensionStarts[i])) return kFirstExtension + i;
  }
  return IO_basename(name).starts_with("zum10") ? kInstallation : kOther;
}

void ReportCounts(GlobalState* gsv, const KindCounts& counts) {
  std::string row;
  const auto add_column = [&](int count) {
    // A space, the 11 characters of the longest 32-bit number and the terminator fit into 16
    // bytes.
    std::array<char, 16> column{};
    STR_snprintf(gsv, column.data(), column.size(), " %5d", count);
    row += column.data();
  };
  std::for_each(counts.begin(), counts.end(), add_column);
  add_column(std::accumulate(counts.begin(), counts.end(), 0));
  MSG_report(gsv, MessageLevel::kDebug, msg::kFileKindCounts, row);
}

}  // namespace

// The text goes into the one buffer of the table, so a single message cannot show two of these
// names, and the table must exist.
const char* QDEV_handle_name(GlobalState* gsv, ChannelHandle handle) {
  auto& text = gsv->open_files->name_buffer;
  const QdevNode* node = NodeByHandle(gsv->open_files, handle);
  if (node == nullptr) {
    STR_snprintf(gsv, text.data(), text.size(), "0x%lX", handle);
  } else if (IsMemberChannel(handle)) {
    STR_snprintf(gsv, text.data(), text.size(), "%s[%d]", node->name, MemberIndex(handle));
  } else {
    STR_snprintf(gsv, text.data(), text.size(), "%s", node->name);
  }
  return text.data();
}

void QDEV_stats(GlobalState* gsv, bool detail) {
  const ChannelState* state = gsv->channels;
  const QdevTable* table = gsv->open_files;
  MSG_report(gsv, MessageLevel::kDebug, msg::kChannelCounters, state->os_opens, state->failed_os_opens,
             state->block_loads);
  MSG_report(gsv, MessageLevel::kDebug, msg::kOpenFileCounters, table->maximum, table->open_count, table->clock,
             table->candidate_count);
  if (!detail) return;

  KindCounts nodes{};
  KindCounts open{};
  // Free pool items are counted under kOther, so the total of the first row covers used and free
  // nodes together.
  nodes[kOther] = MPOOL_free_count(table->nodes);
  ForEachNode(table, [&](const QdevNode* node) {
    const std::size_t kind = KindOfName(gsv, node->name);
    ++nodes[kind];
    // Pinned files are counted here but not in open_count, so the total of this row can be the
    // higher of the two.
    if (node->physical != kNoChannel) ++open[kind];
  });
  MSG_report(gsv, MessageLevel::kDebug, msg::kFileKindHeading);
  ReportCounts(gsv, nodes);
  ReportCounts(gsv, open);
}

}  // namespace zum
