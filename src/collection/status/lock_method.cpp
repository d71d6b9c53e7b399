/*
 * Carries out an operation on a lock file by one of three routes: a fixed answer when locking is
 * off, the built-in file locks, or the method that the application installed. `LckDispatch`
 * chooses the route and builds the argument record that the last two share. `ZumLockDefault` leads
 * back into the same built-in code, so an application's own method can hand work on to it.
 */
#include "collection/status/lock_method.h"

#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "collection/record/collection.h"
#include "collection/status/collection_files.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/tasks/gate.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"
#include "storage/files/locks.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

StatusCode CreateLockFile(GlobalState* gsv, const char* path) {
  if (IO_path_exists(path)) return kOk;
  ScopedChannel file(gsv);
  ZUM_TRY(file.open(path, OpenMode::kUpdate));
  ZUM_TRY(WriteText(gsv, file.get(), "\n\n"));
  return file.close();
}

StatusCode PerformOnFile(GlobalState* gsv, const ZumLockArgs& args) {
  switch (static_cast<LockOperation>(args.operation)) {
    case LockOperation::kCreate:
      return CreateLockFile(gsv, args.path);
    case LockOperation::kRemove:
      // `IO_lock_test` gives `kOk` when the lock is held, so a held file is refused and not
      // unlinked from under its holder.
      return IO_lock_test(gsv, args.path, args.retries) == kOk ? kFailed : IO_unlink(gsv, args.path);
    case LockOperation::kExists:
      return IO_path_exists(args.path) ? kOk : kFailed;
    case LockOperation::kLock:
      return IO_lock(gsv, args.path, args.retries);
    case LockOperation::kUnlock:
      return IO_unlock(gsv, args.path, args.retries);
    case LockOperation::kTest:
      return IO_lock_test(gsv, args.path, args.retries);
  }
  // Reached by an operation number outside the enumeration, which an application can pass in
  // through `ZumLockDefault`.
  return kFailed;
}

StatusCode DefaultMethod(GlobalState* gsv, const ZumLockArgs& args) {
  return PerformOnFile(gsv, args) == kOk ? kOk : kFailed;
}

}  // namespace

bool UsesFileLocks(const CollectionHandle* collection) {
  return !collection->mode->disable_locking &&
         (collection->lock_method == nullptr || collection->lock_method == ZumLockDefault);
}

StatusCode LckDispatch(GlobalState* gsv, CollectionHandle* collection, const char* path, LockOperation operation) {
  // `ZumLockNoop` is answered here and not called: it returns `ZUM_OK` to everything, which for
  // `kTest` would mean a held lock.
  if (collection->mode->disable_locking || collection->lock_method == ZumLockNoop) {
    return operation == LockOperation::kTest ? kFailed : kOk;
  }
  auto args = SizedRecord<ZumLockArgs>();
  args.collection = collection;
  args.session = collection->session;
  args.operation = ToNumber(operation);
  args.path = path;
  args.native_path = IO_native_path(path);
  if (operation >= LockOperation::kLock && collection->mode->lock_retry_count > 0) {
    args.retries = static_cast<std::uint16_t>(collection->mode->lock_retry_count);
  }
  if (UsesFileLocks(collection)) return DefaultMethod(gsv, args);

  // Only the native path is converted; `args.path` goes out as it came. When the conversion gives
  // null, the unconverted native path stays. The guard keeps the exported text until the method
  // has returned.
  const char* exported = CMAP_export_default(gsv, collection->session->character_map, args.native_path);
  const ScopeGuard free_exported([&] { CMAP_free(gsv, exported); });
  if (exported != nullptr) args.native_path = exported;
  return XcbCall(gsv, collection->lock_method, collection->lock_data, &args);
}

}  // namespace zum

// Both are defined here, and not with the other exported functions, because `LckDispatch` knows them by address.

ZumStatus ZumLockDefault(void* /*user_data*/, ZumLockArgs* args) {
  // These tests come first because `gsv` is reached through `args->collection`.
  if (args == nullptr || args->collection == nullptr || args->path == nullptr) return ZUM_ERROR;
  zum::GlobalState* gsv = args->collection->root->gsv;
  const zum::ApiEntry entry(gsv);
  return zum::DefaultMethod(gsv, *args);
}

ZumStatus ZumLockNoop(void* /*user_data*/, ZumLockArgs* /*args*/) { return ZUM_OK; }
