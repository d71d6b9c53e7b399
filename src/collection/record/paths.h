// The directory tree of a collection:
//
//     style/         style.ddd, style.did and style.pdd, which are required, style.plc and other style.* files
//     pdd/           the generations of the partition descriptor, NNNNNNNN.pdd; the highest number is current
//     parts/         the partitions, named by eight digits
//     assists/       the generations of the word list and of the about file
//     work/          submitted requests
//     trans/         the transaction log, and the locks of running batches
//     morgue/        damaged files that were moved aside
//     temp/          temporary files
//     topicidx/      topic indexes
//     collectn.lck   the collection's lock
//     collectn.stp   exists while the collection is DOWN or in REPAIR
//     sysinfo.log    errors of background work, locked through sysinfo.lck
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct CollectionHandle;

inline constexpr char kStyleDirectory[] = "style";
inline constexpr char kPddDirectory[] = "pdd";
inline constexpr char kPartsDirectory[] = "parts";
/// The style's files, without an extension, as partitions and descriptors name them from their own directories.
inline constexpr char kStyleBase[] = "../style/style";
inline constexpr char kPddPattern[] = "????????.pdd";

/// A collection that is no directory tree has at most a `current_descriptor`.
struct CollectionPaths {
  PathBuffer style_directory;
  PathBuffer lock_file;
  PathBuffer pdd_directory;
  PathBuffer current_descriptor;  ///< Ends in `kPddPattern` while there is no generation.
  PathBuffer temp_descriptor;
  PathBuffer trans_directory;
  PathBuffer transaction_log;
  PathBuffer temp_log;
  PathBuffer work_directory;
  PathBuffer parts_directory;
  PathBuffer temp_directory;
  PathBuffer log_file;
  PathBuffer log_lock;
  PathBuffer morgue_directory;
  PathBuffer state_file;
  PathBuffer topic_index_directory;
};

/// Fills the paths as the collection's state asks. `descriptor` is that of a preferences file or a single index.
[[nodiscard]] StatusCode IdxBuildPaths(GlobalState* gsv, CollectionHandle* collection, std::string_view descriptor);

/// The collection's file style/style.`extension`.
[[nodiscard]] StatusCode IdxStylePath(GlobalState* gsv, const CollectionHandle* collection, std::string_view extension,
                                      PathBuffer* out);

/// Names the newest generation in `directory`, or gives "`directory`/????????.`extension`" when there is none, which
/// `UTL_rev_missing` tells.
[[nodiscard]] StatusCode ResolveGeneration(GlobalState* gsv, const PathBuffer& directory, std::string_view extension,
                                           PathBuffer* out);

/// The descriptor of the single index at `path`. `kFailed`, unreported, when that is none.
[[nodiscard]] StatusCode IdxSingleIndexPath(GlobalState* gsv, std::string_view path, PathBuffer* out);

}  // namespace zum
