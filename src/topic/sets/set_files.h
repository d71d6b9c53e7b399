#pragma once

// The files that belong to a knowledge base's topics, and the stamps that tie a topic index to its set.
//
//     kb/00000007.std      the newest generation of the system set, or else kb/systop/kb.std
//     kb/usrtop/kb.utd     the user set
//     *.sbk, *.ubk         their outline backups, beside them
//     *.sid, *.uid         the topic indexes of partitions

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/paths/path_buffer.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"

namespace zum {

struct QdbHandle;

constexpr TopicSetRole TopKindOf(TopicSetFlags flags) {
  return flags.has(TopicSetFlag::kSystem) ? TopicSetRole::kSystem : TopicSetRole::kUser;
}

/// Without its dot. It is also the short name of the set's descriptor.
constexpr const char* TopSetExtension(TopicSetRole kind) { return kind == TopicSetRole::kSystem ? "std" : "utd"; }

std::string TopBackupName(TopicSetRole kind, std::string_view set_file);

/// The set's file under systop or usrtop, whether it exists or not; `kb` itself when that has the set's extension.
[[nodiscard]] StatusCode TopSetFileName(GlobalState* gsv, TopicSetRole kind, std::string_view kb, PathBuffer* out);

/// Whether the knowledge base has a file for the set. If not, `out` holds the pattern of its generations.
bool TopFindSetFile(GlobalState* gsv, TopicSetRole kind, const char* kb, PathBuffer* out);

/// The path that the next generation of the system set is to have. Empty on failure.
[[nodiscard]] StatusCode TopNextSetFile(GlobalState* gsv, const char* kb, PathBuffer* out);

/// `TopFindSetFile` for the system set; `kFailed`, unreported, when there is none.
[[nodiscard]] StatusCode TopicSetRead(GlobalState* gsv, const char* kb, PathBuffer* out);

/// Whether the path is neither a generation nor under a systop directory.
bool TopicSetMissing(GlobalState* gsv, std::string_view path);

/// What the names of a collection's topic indexes depend on.
struct TopicIndexCollection {
  // The states of a collection that keeps its topic indexes in its own directory.
  static constexpr std::int16_t kDirectory = 1;
  static constexpr std::int16_t kOldVersion = 5;

  std::int16_t state = 0;
  std::string_view path;
};

/// The topic index of a partition. A null `kb` is the open system set's. With `create` the two directories below the
/// collection's topicidx are made. `kFailed`, with `out` empty, when there is no knowledge base or system set file.
[[nodiscard]] StatusCode TopIndexFileName(GlobalState* gsv, const TopicIndexCollection& collection, TopicSetRole kind,
                                          const char* kb, std::string_view partition, PathBuffer* out, bool create);

/// The column of a topic index that holds the stamp of the word index that it was made from.
inline constexpr char kDidStampField[] = "_DIDSTAMP";

enum class StampMatch : std::int16_t { kSame = 0, kDidDiffers = 1, kMajorDiffers = 2, kMinorDiffers = 3 };

/// Compares a topic index's stamps with the open set's, and with `did_stamp` unless that is 0. One that cannot be read
/// differs.
StampMatch TopStampCheck(GlobalState* gsv, QdbHandle* table, std::uint32_t did_stamp, TopicSetRole kind);

/// Stores the stamps that `TopStampCheck` compares.
[[nodiscard]] StatusCode TopStampWrite(GlobalState* gsv, QdbHandle* table, TopicSetRole kind,
                                       std::uint32_t did_stamp = 0);

}  // namespace zum
