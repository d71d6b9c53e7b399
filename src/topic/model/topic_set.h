#pragma once

// A set of topics, the operations that each kind of set provides, and the registry that leads from an id to its set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/values/operator.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;
struct SparseArray;
struct TopicSet;

enum class TopicSetKind : std::int16_t { kStored = 0, kOverlay = 1 };

enum class TopicSetFlag : std::uint16_t {
  kUpdate = 0x001,
  kCreate = 0x002,
  kCheckStamps = 0x004,
  kCheckStampsQuietly = 0x008,
  kSystem = 0x010,
  kUser = 0x020,
  kWritable = 0x040,
  kTracked = 0x080,     ///< Writable, with change tracking.
  kRebuilding = 0x100,  ///< Being read back from an outline file.
  kProtected = 0x200,   ///< The records of an overlay's base may not change.
};
ZUM_FLAG_SET(TopicSetFlags, TopicSetFlag)

enum class TopicSetInfo : std::int16_t {
  kMajorStamp = 0,
  kMinorStamp = 1,
  kMaxIid = 2,
  kNodeRows = 3,  ///< Row 0 and the free rows count too.
  kLinkRows = 4,
  kNameCount = 5,
  kPath = 6,
  kBackupPath = 7,
  kTextCount = 8,
  kIndexMode = 9,
};

/// The value of an information item: `path` for the two paths, else `number`.
struct TopicInfoValue {
  std::uint32_t number = 0;
  std::string path;
};

enum class TopicLookup : std::int16_t {
  kRowOfId = -2,  ///< Answered by `TopLookup` itself.
  kIdOfRow = -1,  ///< Likewise; `kNoTopic` for row 0 and for a free row.
  kPositionOfName = 0,
  kPositionOfId = 1,
  kIdOfName = 2,
  kIdAtPosition = 3,
};

/// What a lookup starts from: a name, or an id, row or position.
struct TopicKey {
  constexpr TopicKey(const char* text) : name(text) {}
  constexpr TopicKey(std::uint32_t value) : number(value) {}

  const char* name = nullptr;
  std::uint32_t number = 0;
};

/// The answer of a lookup for something that the set does not hold.
inline constexpr StatusCode kTopicNotFound = 1;

/// Positions in a node's chain of children. A positive n is the place after the n-th child.
inline constexpr int kFirstPosition = 0;
inline constexpr int kLastPosition = -1;

/// The operations of one kind of set. They look only at the row of an id, and give full ids of their own set.
struct TopicDriver {
  /// `*length` counts the NUL; an empty value gives null and 0. The string goes back through `FreeData`.
  StatusCode (*GetData)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, const char** text,
                        std::size_t* length);
  StatusCode (*FreeData)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, const char* text);
  /// `length` counts the NUL; 0 clears the value.
  StatusCode (*SetData)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, const char* text,
                        std::size_t length);
  /// Only the low 16 bits of a 16-bit attribute count, in both directions.
  StatusCode (*GetInt)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, std::uint32_t* value);
  StatusCode (*SetInt)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, std::uint32_t value);
  StatusCode (*NewTopic)(GlobalState* gsv, TopicSet* set, TopicId* id);
  /// Frees the row, which the change tracker may have flagged as free already.
  StatusCode (*DeleteTopic)(GlobalState* gsv, TopicSet* set, TopicId id);
  /// `name` may be null.
  StatusCode (*CreateTopic)(GlobalState* gsv, TopicSet* set, TopicId* id, const char* name, TopicOp op);
  /// Detaches and frees a node; with `recursive` also the children for which `TopGoesWithParent` holds.
  StatusCode (*RemoveTopic)(GlobalState* gsv, TopicSet* set, TopicId id, bool recursive);
  StatusCode (*NewLink)(GlobalState* gsv, TopicSet* set, TopicId* link);
  StatusCode (*DeleteLink)(GlobalState* gsv, TopicSet* set, TopicId link);
  StatusCode (*InsertLink)(GlobalState* gsv, TopicSet* set, TopicId* link, TopicId parent, TopicId child, int position,
                           TopicOp parent_op, TopicOp child_op);
  StatusCode (*Unlink)(GlobalState* gsv, TopicSet* set, TopicId link);
  /// Searches the name index without regard to case. May give `kTopicNotFound`.
  StatusCode (*Lookup)(GlobalState* gsv, TopicSet* set, TopicLookup mode, TopicKey key, std::uint32_t* result);
  /// The position of an entry of the text index that equals `text` but for case, or `kTopicNotFound`.
  StatusCode (*LookupText)(GlobalState* gsv, TopicSet* set, const char* text, std::uint32_t* position);
  /// For the two stamps and `kMaxIid`, a number that is not 0 on entry is written instead.
  StatusCode (*GetInfo)(GlobalState* gsv, TopicSet* set, TopicSetInfo item, TopicInfoValue* value);
  /// Writes a stamp, `kMaxIid` or `kIndexMode`, or cuts an index down to `value` entries.
  StatusCode (*SetInfo)(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::uint32_t value);
  /// `attribute` is `kNameIndex`. Null in a kind of set that protects nothing.
  StatusCode (*IsProtected)(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, bool* answer);
};

/// The answer of a `TopicRefCallback` that does not know the name.
inline constexpr StatusCode kTopicRefUnknown = 1;

/// Resolves a reference to a named topic while a query is built: `kOk`, with `*topic`, when it knows the name,
/// `kTopicRefUnknown` when it does not, else a failure that it has reported.
using TopicRefCallback = StatusCode (*)(GlobalState* gsv, TopicSet* set, const char* name, TopicId* topic);

struct CachedTopicString {
  TopicId id = kNoTopic;
  TopicAttr attribute = TopicAttr::kNone;
  const char* text = nullptr;
};

/// What all kinds of set have in common; each kind derives its own record from it.
struct TopicSet {
  bool writable() const { return flags.has(TopicSetFlag::kWritable | TopicSetFlag::kTracked); }

  TopicSetKind kind = TopicSetKind::kStored;
  int slot = 0;  ///< 0 while the set is not registered.
  TopicSetFlags flags;
  TopicId topic_base = 0;
  TopicId link_base = 0;
  TopicDriver driver{};
  bool index_mode = false;  ///< Writes leave the name and text indexes alone.
  std::size_t cache_position = 0;
  std::array<CachedTopicString, 4> cache{};  ///< The last results of `TopAttrStr`.
  void* reference_context = nullptr;
  TopicRefCallback reference_callback = nullptr;
  SparseArray* holders = nullptr;  ///< The counts of `TopHold` by row; made on first use.
};

/// Registers the set in the task's topic state, and gives it its slot and id bases.
[[nodiscard]] StatusCode TopSlotAdd(GlobalState* gsv, TopicSet* set);

/// Takes the set off the registry and drops its holds. Its cached strings go back to the driver, which must still work.
StatusCode TopSlotRemove(GlobalState* gsv, TopicSet* set);

/// Null, after an internal error, when no set is registered under the id's slot. The id 1 gives null without one.
TopicSet* TopSetOf(GlobalState* gsv, TopicId id);
/// Whether a set is registered under the id's slot, without a report: for ids that come from outside.
bool TopHasOpenSet(GlobalState* gsv, TopicId id);

// In the routines below a null set is the default set.

/// May give `kTopicNotFound`.
[[nodiscard]] StatusCode TopLookup(GlobalState* gsv, TopicSet* set, TopicLookup mode, TopicKey key,
                                   std::uint32_t* result);
[[nodiscard]] StatusCode TopLookupText(GlobalState* gsv, TopicSet* set, const char* text, std::uint32_t* position);

/// To read a stamp or `kMaxIid`, `*value` must be 0 on entry: any other number is written.
[[nodiscard]] StatusCode TopGetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::uint32_t* value);
[[nodiscard]] StatusCode TopGetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::string* path);
[[nodiscard]] StatusCode TopSetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::uint32_t value);

}  // namespace zum
