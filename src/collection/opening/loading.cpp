/*
 * Fills a new handle from disk. A collection gets a number, a kind and its paths; a tree then
 * loads its style, policy, gateway, schema and directories, while the two other kinds take their
 * schema from their first partition. Steps read what earlier ones left in the handle, so their
 * order matters. A failing step returns with the handle half filled, and IdxCollectionOpen closes
 * it. Positive statuses are successes with a reservation.
 */
#include "collection/opening/loading.h"

#include <array>

#include "collection/assists/about_file.h"
#include "collection/assists/assist_record.h"
#include "collection/gateways/gateway.h"
#include "collection/gateways/services.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/opening/preferences_file.h"
#include "collection/partitions/descriptor.h"
#include "collection/policy/modes.h"
#include "collection/policy/policy_file.h"
#include "collection/setup/directories.h"
#include "collection/setup/schema.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "engine/partition/partition.h"
#include "messages/collections.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/packing.h"

namespace zum {
namespace {

// Takes the lowest free bit of the root's set, so a gap is filled first: with bits 0 and 1 taken,
// the collection gets bit 2 and the number 3. Bits count from 0 and numbers from 1.
StatusCode TakeNumber(GlobalState* gsv, CollectionHandle* collection) {
  auto& taken = collection->root->collection_numbers;
  std::size_t bit = 0;
  while (bit < taken.size() && taken[bit])
    ++bit;
  if (bit == taken.size()) return ReportFailure(gsv, msg::kTooManyCollections, kMaxCollections);
  taken.set(bit);
  collection->number = static_cast<std::uint16_t>(bit + 1);
  collection->next_document_base = collection->first_document();
  return kOk;
}

// Only a single index and a preferences file change the state. Any other directory, or a missing
// path with `create`, keeps the state the handle came with and is loaded as a tree. An existing
// path is accepted with `create` too.
StatusCode Classify(GlobalState* gsv, CollectionHandle* collection, bool create, PathBuffer* descriptor) {
  const char* path = collection->path.c_str();
  if (IO_is_dir(path)) {
    if (IdxSingleIndexPath(gsv, path, descriptor) == kOk) collection->state = CollectionState::kSingleIndex;
  } else if (IO_file_exists(gsv, path)) {
    // A file that does not read as preferences ends the opening; there is no other kind to try.
    ZUM_TRY(IdxReadPreferences(gsv, path, &collection->data_path, descriptor));
    collection->state = CollectionState::kPreferencesFile;
  } else if (!create) {
    return ReportFailure(gsv, msg::kCollectionMissing, path);
  }
  collection->read_only = !collection->is_tree();
  return kOk;
}

// The caller passes the message, so the report tells which descriptor failed; its argument is the
// collection's path, not the file's.
StatusCode OpenStyleDescriptor(GlobalState* gsv, const CollectionHandle* collection, const char* extension,
                               Message<'s'> failure, QdbHandle** out) {
  PathBuffer path;
  ZUM_TRY(IdxStylePath(gsv, collection, extension, &path));
  return QDB_open_descriptor(gsv, out, path.c_str()) == kOk ? kOk : ReportFailure(gsv, failure, collection->path);
}

// Three things make a collection an old one: style tables whose names clash, no "_DBVERSION"
// field, or a version that begins with "zum10" in either case. So "ZUM10.2" is old, while "zum11"
// leaves the state alone.
StatusCode ReadVersion(GlobalState* gsv, CollectionHandle* collection) {
  constexpr std::size_t kLongestVersion = 64;
  std::array<char, kLongestVersion + 1> version{};
  const FieldId field = QDBN_find_field(gsv, collection->style_pdd, "_DBVERSION");
  // A clash is only a warning, and it decides the matter without reading the version.
  if (QDB_name_clash(gsv, collection->style_ddd, collection->style_did) != kOk) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kStyleTablesClash, collection->path);
  } else if (field >= 0) {
    if (QDBF_get_text(gsv, collection->style_pdd, field, 0, version.data(), version.size()) != kOk) {
      return ReportFailure(gsv, msg::kStylePddUnread, collection->path);
    }
    if (!StartsWithIgnoringCase(gsv, version.data(), "zum10")) return kOk;
  }
  collection->state = CollectionState::kOldVersion;
  // This happens before LoadPolicy, so the default mode is already adjusted when the policy file
  // is read and a mode is selected.
  MdeInherit(IdxModeFind(gsv, collection, kDefaultMode), *IdxModeFind(gsv, collection, kCompatibilityMode));
  return kOk;
}

// The policy file is optional. One that cannot be read is reported, but the opening goes on, and
// only the selection of the mode decides the result.
StatusCode LoadPolicy(GlobalState* gsv, CollectionHandle* collection, const char* mode) {
  PathBuffer path;
  ZUM_TRY(IdxStylePath(gsv, collection, "plc", &path));
  if (IO_file_exists(gsv, path.c_str()) && CdbPolicyRead(gsv, collection, path.c_str()) != kOk) {
    ReportError(gsv, msg::kPolicyFileUnread, path);
  }
  return IdxModeSelect(gsv, collection, mode);
}

StatusCode OpenGateway(GlobalState* gsv, CollectionHandle* collection) {
  PathBuffer path;
  ZUM_TRY(IdxStylePath(gsv, collection, "ptl", &path));
  const StatusCode opened =
      PtlSessionOpen(collection->session, &collection->gateway_session, path.c_str(), nullptr, collection);
  // The comparison is with `< kOk` because opening on the stub is a success with a status of its
  // own. The flag set below is read again by IdxLoadCollection and by ApplySettings.
  if (opened < kOk) return kFailed;
  collection->on_stub_gateway = opened == ZUM_OPENED_ON_STUB;
  if (!collection->gateway_session->copies.empty()) collection->index_builder.gateway_values = ReadCopiedFields;
  return PtlTableOpen(gsv, collection->gateway_session, &collection->document_table, kDocumentsTable);
}

// The version check needs all three descriptors, and the directories need the mode that LoadPolicy
// selected.
StatusCode LoadTree(GlobalState* gsv, CollectionHandle* collection, const LoadRequest& request) {
  ZUM_TRY(request.create ? IdxCreateFromStyle(gsv, collection, request.style_directory)
                         : IdxAwaitStyle(gsv, collection));
  ZUM_TRY(OpenStyleDescriptor(gsv, collection, "ddd", msg::kStyleDddUnread, &collection->style_ddd));
  ZUM_TRY(OpenStyleDescriptor(gsv, collection, "did", msg::kStyleDidUnread, &collection->style_did));
  ZUM_TRY(OpenStyleDescriptor(gsv, collection, "pdd", msg::kStylePddUnread, &collection->style_pdd));
  ZUM_TRY(ReadVersion(gsv, collection));
  ZUM_TRY(LoadPolicy(gsv, collection, request.mode));
  ZUM_TRY(OpenGateway(gsv, collection));
  ZUM_TRY(IdxSchemaBuild(gsv, collection));
  // A read-only mode keeps directories from being created even when the request asks for creation.
  ZUM_TRY(IdxMakeDirs(gsv, collection, {.create = request.create && !collection->mode->read_only}));
  ZUM_TRY(AbtEnsure(gsv, collection));
  // The builder needs its collection before FwiNew takes it; OpenGateway may already have set its
  // `gateway_values`.
  collection->index_builder.collection = collection;
  return FwiNew(gsv, &collection->index_builder);
}

/// The table is opened once more, since the schema's names must outlast the partition.
StatusCode BorrowSchema(GlobalState* gsv, CollectionHandle* collection) {
  // Without a partition there is no table to borrow, and the schema is built with `style_ddd` as
  // it stands.
  if (!collection->partitions.empty()) {
    ZUM_TRY(QDB_open(gsv, &collection->style_ddd, QDB_path(gsv, collection->partitions[0].partition->ddd)));
  }
  return IdxSchemaBuild(gsv, collection);
}

}  // namespace

StatusCode IdxLoadCollection(GlobalState* gsv, CollectionHandle* collection, const LoadRequest& request) {
  PathBuffer descriptor;
  ZUM_TRY(TakeNumber(gsv, collection));
  ZUM_TRY(Classify(gsv, collection, request.create, &descriptor));
  ZUM_TRY(IdxBuildPaths(gsv, collection, descriptor));
  ZUM_TRY(AstNew(gsv, collection));
  if (collection->is_tree() && LoadTree(gsv, collection, request) != kOk) return kFailed;

  // The result is kept rather than returned at once, since an unavailable collection is still
  // opened and needs its schema and its about file. BorrowSchema looks into the partition list, so
  // it has to come after this.
  const bool available = PddRefresh(gsv, collection) == kOk;
  if (!collection->is_tree()) ZUM_TRY(BorrowSchema(gsv, collection));
  // A damaged about file is for recovery to replace, which needs the collection open.
  static_cast<void>(AbtRefresh(gsv, collection));
  // Being unavailable outranks the stub gateway when both apply; `on_stub_gateway` still tells the
  // caller about the other.
  if (!available) return ZUM_OPENED_UNAVAILABLE;
  return collection->on_stub_gateway ? StatusCode{ZUM_OPENED_ON_STUB} : kOk;
}

}  // namespace zum
