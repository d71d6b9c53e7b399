/*
 * Turns a map file into a virtual collection whose members are opened, shared or made inline.
 * MapOpen parses the file and hands the record to MapLoader, which walks the nodes and recurses
 * into nested ones; a member that is itself a map comes back here through CollOpenImported. A
 * member that cannot be opened is reported and skipped, while a lack of memory ends the load and
 * leaves the handle to the caller to close. The `opening` flag of the handles under way keeps maps
 * from containing each other.
 */
#include "collection/opening/map_file.h"

#include <string>

#include "collection/handles/root.h"
#include "collection/opening/lookup.h"
#include "collection/opening/opening.h"
#include "collection/policy/modes.h"
#include "collection/record/members.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "messages/virtual_collections.h"
#include "storage/channels/channel_layer.h"
#include "storage/config/cdb.h"
#include "storage/files/finder.h"

namespace zum {
namespace {

enum class Key { kVirtual = 1, kNode, kPath, kHost };

// Declared ahead of its definition because a node may hold nodes: kNodeKey points to this array,
// whose first element is kNodeKey. The size here has to match the definition below.
extern const CdbKeyword kNodeKeys[3];
constexpr CdbKeyword kNodeKey = CdbKey("node", Key::kNode, kCdbString).repeatable().holding(kNodeKeys);
const CdbKeyword kNodeKeys[3] = {
    kNodeKey,
    CdbKey("collection-path", Key::kPath, kCdbString),
    CdbKey("host-name", Key::kHost, kCdbString),
};
constexpr CdbKeyword kMapKeys[] = {kNodeKey};
constexpr CdbKeyword kSchema[] = {
    CdbKey("virtual-collection", Key::kVirtual, kCdbString).at_least(0).holding(kMapKeys),
};

void MakeVirtual(CollectionHandle* collection) {
  collection->state = CollectionState::kVirtual;
  collection->read_only = true;
  MdeForceReadOnly(collection->mode);
}

// The copy is made before the old name is freed, so a failure leaves the old name in place. A null
// name clears it.
StatusCode Rename(GlobalState* gsv, CollectionHandle* collection, const char* name) {
  const char* copy = name != nullptr ? HEAP_strdup(gsv, gsv->root_heap, name) : nullptr;
  if (name != nullptr && copy == nullptr) return ReportFailure(gsv, msg::kMapOutOfMemory);
  HEAP_free(gsv, gsv->root_heap, std::exchange(collection->name, copy));
  return kOk;
}

bool HasName(GlobalState* gsv, const CollectionHandle* collection, const char* name) {
  return collection->name != nullptr && EqualIgnoringCase(gsv, collection->name, name);
}

/// Loads the nodes of one map file. Each routine adds the member to `parent`, or reports why it is left out.
class MapLoader {
 public:
  MapLoader(GlobalState* gsv, const CollectionHandle* top) : gsv_(gsv), top_(top), file_(MapFileOf(top->path)) {}

  const char* file() const { return file_.c_str(); }

  // A path outranks a host, and a host outranks nested nodes. A node with both a path and a host
  // is opened by its path; one with a host alone only gets a warning; one with neither is a group,
  // and add_by_name handles it.
  StatusCode MapLoadMembers(CollectionHandle* parent, const CdbEntry& container) {
    for (const CdbEntry& node : container.entries(Key::kNode)) {
      if (const char* path = node.text_of(Key::kPath)) {
        ZUM_TRY(add_by_path(parent, node.text(), path));
      } else if (const char* host = node.text_of(Key::kHost)) {
        MSG_report(gsv_, MessageLevel::kWarning, msg::kMapMemberRemote, host);
      } else {
        ZUM_TRY(add_by_name(parent, node));
      }
    }
    return kOk;
  }

 private:
  StatusCode add(CollectionHandle* parent, CollectionHandle* member) const {
    return parent->members.push_back(member) == kOk ? kOk : ReportFailure(gsv_, msg::kMapOutOfMemory);
  }

  // Returns `kOk` on purpose, so that the loop in MapLoadMembers goes on with the next node.
  StatusCode leave_out(const char* name) const {
    ReportError(gsv_, msg::kMapMemberSkipped, name);
    return kOk;
  }

  // The written path is looked up relative to the map file, without its prefix; the prefix is put
  // back when a nested map is opened.
  StatusCode add_by_path(CollectionHandle* parent, const char* name, const char* written) {
    PathBuffer normal;
    PathBuffer path;
    if (IdxNormalisePath(gsv_, MapFileOf(written), &normal) != kOk ||
        IO_findfile(gsv_, file(), normal.c_str(), IO_FIND_JOIN, &path) != kOk) {
      return leave_out(name);
    }
    if (MapIsVirtualPath(gsv_, written)) {
      // If a.map names b.map and b.map names a.map, a.map is still opening when b.map is read, so
      // that node is left out and b.map opens without it. Otherwise AwaitOpen would wait for a
      // handle that this very thread is opening.
      if (!is_being_loaded(path)) return open(parent, name, (kMapPrefix + std::string(path.view())).c_str());
      ReportError(gsv_, msg::kMapContainsItself, path);
      return leave_out(name);
    }

    CollectionHandle* member = IdxFindOpen(top_->root, path);
    if (member == nullptr || member->going || member->opening) {
      // A handle in transition also goes through open(), where IdxCollectionOpen waits for it or
      // calls off its close. When nothing lies at the joined path, the path is tried as written.
      return open(parent, name, IdxCollectionProbe(gsv_, path.c_str()) == kOk ? path.c_str() : written);
    }
    // A handle has one name, and renaming it would change it for its other users, so it is shared
    // only if the names agree, ignoring case.
    if (HasName(gsv_, member, name)) return add(parent, member);
    ReportError(gsv_, msg::kMapMemberOtherName, member->name != nullptr ? member->name : "");
    return leave_out(name);
  }

  bool is_being_loaded(std::string_view map) const {
    const auto& all = top_->root->collections;
    return std::any_of(all.begin(), all.end(), [&](const CollectionHandle* other) {
      return other->opening && other->is_virtual() && MapFileOf(other->path) == map;
    });
  }

  // Members take their callbacks and lock settings from the top collection. They are never
  // created, and they do not join the session's defaults, as they are reached through their
  // parent.
  StatusCode open(CollectionHandle* parent, const char* name, const char* path) const {
    ZumCollectionOpenArgs args{};
    args.path = path;
    args.create = ZUM_NO;
    args.add_default = ZUM_NO;
    args.service_mode = ZUM_SERVICE_NONE;
    args.notify = top_->notify;
    args.notify_data = top_->notify_data;
    args.lock_method = top_->lock_method;
    args.lock_data = top_->lock_data;
    args.qualifier = top_->qualifier;
    args.qualifier_data = top_->qualifier_data;
    CollectionHandle* member = nullptr;
    if (CollOpenImported(gsv_, top_->session, args, &member) < kOk) return leave_out(name);
    ZUM_TRY(add(parent, member));
    // Replaces the name that Fill took from the path.
    return Rename(gsv_, member, name);
  }

  // One that is still being opened may be an ancestor of the node.
  StatusCode add_by_name(CollectionHandle* parent, const CdbEntry& node) {
    for (CollectionHandle* other : top_->root->collections) {
      // An open collection of this name is shared as it is, and whatever the node holds is not
      // read.
      if (other->opening || other->going || !HasName(gsv_, other, node.text())) continue;
      ZUM_TRY(add(parent, other));
      MSG_report(gsv_, MessageLevel::kWarning, msg::kMapMemberShared, node.text());
      return kOk;
    }

    CollectionHandle* member = nullptr;
    ZUM_TRY(IdxCollectionNew(gsv_, top_->session, &member));
    MakeVirtual(member);
    member->inline_member = true;
    if (PathAssign(gsv_, file_, &member->path) != kOk || add(parent, member) != kOk) {
      // The member is not in the parent's list yet, so it is closed here. Once added, it is closed
      // together with the parent.
      IdxCollectionClose(gsv_, member);
      return kFailed;
    }
    member->given_path = member->path;
    ZUM_TRY(MapLoadMembers(member, node));
    // The name comes last. Were it set before the nested nodes are read, a group "old" holding
    // another group "old" would find itself by name and become its own member.
    return Rename(gsv_, member, node.text());
  }

  GlobalState* gsv_;
  // Supplies the settings for new members and, through its root, the list of open collections.
  const CollectionHandle* top_;
  // The map's path without the prefix. Members are looked up relative to it, and inline members
  // carry it as their own.
  std::string file_;
};

}  // namespace

StatusCode MapOpen(GlobalState* gsv, CollectionHandle* collection) {
  // Comes before any node is read, since is_being_loaded recognises only handles that are already
  // virtual.
  MakeVirtual(collection);
  MapLoader loader(gsv, collection);
  if (!IO_file_exists(gsv, loader.file())) return ReportFailure(gsv, msg::kMapMissing);
  // Holds the parsed texts that the loader points into, so it has to last until the members are
  // loaded.
  ScopedCdb map(gsv);
  ZUM_TRY(map.load(loader.file(), msg::kCollectionFileKind, kSchema, kSchema[0].name));
  ZUM_TRY(Rename(gsv, collection, map.record().text()));
  return loader.MapLoadMembers(collection, map.record());
}

}  // namespace zum
