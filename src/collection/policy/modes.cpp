/*
 * Keeps a collection's policy modes in a linked list whose nodes and names are allocated on the
 * root heap. `MdeInit` fills the list from a constant table and must run before a mode is looked
 * up or selected. New modes go in at the head and searches start there, which is how a later mode
 * hides an older one. The collection's current mode is a pointer into this list, not a copy.
 */
#include "collection/policy/modes.h"

#include <utility>

#include "core/base/characters.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/collections.h"

namespace zum {
namespace {

constexpr PolicyMode kFastSearch = {.goaldocs = kMaxPartitionDocuments,
                                    .work_interval = 10,
                                    .est_work_length = 2400,
                                    .disk_free_interval = 60,
                                    .spanning_index = true,
                                    .merge_fully = true};

struct BuiltInMode {
  const char* name;
  PolicyMode values;
};

// Fields that a row leaves out keep the defaults of `PolicyMode`. DEFAULT alone is marked as not
// built in, which lets a policy file define a mode of that name; `AddMode` refuses the names of
// built-in ones.
constexpr BuiltInMode kBuiltInModes[] = {
    {kGenericMode, {}},
    {kCompatibilityMode,
     {.goaldocs = kMaxOldPartitionDocuments,
      .merge_maxdocs = kMaxOldPartitionDocuments,
      .disk_free_interval = 120,
      .defragment_parts = false}},
    {"FASTSEARCH", kFastSearch},
    {"BULKLOAD", kFastSearch},
    {"NEWSFEEDIDX",
     {.housekeeping_age = 300,
      .goaldocs = 1000,
      .merge_maxdocs = 1000,
      .merge_goalparts = 8,
      .merge_maxparts = 32,
      .merge_minparts = 4,
      .work_interval = 10,
      .max_new_docs = 1000,
      .disk_free_interval = 60,
      .maintenance_interval = kNeverDue,
      .housekeeping_interval = 150,
      .defragment_parts = false,
      .document_throughput = 1000,
      .document_latency = 60}},
    {"NEWSFEEDOPT", {.merge_mindocs = 1000, .work_interval = 300, .disk_free_interval = 1200, .spanning_index = true}},
    {kReadOnlyMode, {.read_only = true}},
    {kDefaultMode, {.built_in = false}},
};

}  // namespace

StatusCode MdeInit(GlobalState* gsv, CollectionHandle* collection) {
  for (const BuiltInMode& built_in : kBuiltInModes) {
    PolicyMode* mode = nullptr;
    ZUM_TRY(MdeNew(gsv, built_in.values, built_in.name, &mode));
    MdeAdd(collection, mode);
  }
  collection->mode = IdxModeFind(gsv, collection, kGenericMode);
  return kOk;
}

void MdeFreeAll(GlobalState* gsv, CollectionHandle* collection) {
  // The current mode is one of the nodes freed below, so the pointer to it goes first.
  collection->mode = nullptr;
  while (PolicyMode* mode = collection->modes) {
    collection->modes = mode->next;
    HEAP_free(gsv, gsv->root_heap, mode->name);
    HeapDelete(gsv, gsv->root_heap, mode);
  }
}

StatusCode MdeNew(GlobalState* gsv, const PolicyMode& values, const char* name, PolicyMode** out) {
  auto mode = MakeHeapPtr<PolicyMode>(gsv, gsv->root_heap);
  const char* own_name = mode ? HEAP_strdup(gsv, gsv->root_heap, name) : nullptr;
  if (own_name == nullptr) return ReportFailure(gsv, msg::kCollectionOutOfMemory);
  *mode = values;
  // The assignment above also copied the link and the name of `values`. Both must be replaced, or
  // two nodes would share one name and `MdeFreeAll` would free it twice.
  mode->next = nullptr;
  mode->name = own_name;
  *out = mode.release();
  return kOk;
}

void MdeAdd(CollectionHandle* collection, PolicyMode* mode) { mode->next = std::exchange(collection->modes, mode); }

void MdeInherit(PolicyMode* mode, const PolicyMode& source) {
  const PolicyMode own = std::exchange(*mode, source);
  // The exchange overwrote the whole node, so its own link and name are put back; otherwise the
  // list would continue after `source`.
  mode->next = own.next;
  mode->name = own.name;
  mode->built_in = false;
}

void MdeForceReadOnly(PolicyMode* mode) {
  mode->read_only = true;
  mode->maintenance_interval = kNeverDue;
  mode->disk_free_interval = kNeverDue;
  mode->housekeeping_interval = kNeverDue;
  mode->work_interval = kNeverDue;
}

PolicyMode* IdxModeFind(GlobalState* gsv, const CollectionHandle* collection, const char* name) {
  PolicyMode* mode = collection->modes;
  while (mode != nullptr && !EqualIgnoringCase(gsv, mode->name, name))
    mode = mode->next;
  return mode;
}

StatusCode IdxModeSelect(GlobalState* gsv, CollectionHandle* collection, const char* name) {
  if (name == nullptr) name = kDefaultMode;
  PolicyMode* mode = IdxModeFind(gsv, collection, name);
  if (mode == nullptr) return ReportFailure(gsv, msg::kModeUnknown, name);

  // The other built-in modes would write what the older format cannot hold.
  if (collection->state == CollectionState::kOldVersion && mode->built_in && !mode->read_only) {
    // READONLY modes stay as chosen, and so do the file's own modes, which `ModeReader` has
    // already limited to the older format.
    mode = IdxModeFind(gsv, collection, kCompatibilityMode);
  }
  // This changes the node in the list itself, so the mode stays read-only for later selections and
  // for modes that copy it.
  if (collection->read_only) MdeForceReadOnly(mode);
  collection->mode = mode;
  return kOk;
}

}  // namespace zum
