/*
 * Looking after a collection: its word list, backups, optimising, and emptying it.
 *
 * These calls answer `ZUM_ERROR_READ_ONLY_KIND` for a collection that is no directory tree. Queued work is done by
 * whoever has the collection open with the matching `ZUM_SERVICE_` bit.
 */
#ifndef ZUM_ADMINISTRATION_H
#define ZUM_ADMINISTRATION_H

#include "zum/basics.h"
#include "zum/collections.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZumAdminAssistArgs {
  ZUM_RECORD_HEAD;
  ZumCollection collection;
  ZumBoolean queue; /**< `ZUM_YES` leaves the work to the background; by default it is done at once. */
  ZumBoolean build; /**< With `ZUM_NO` nothing is done. */
} ZumAdminAssistArgs;

typedef struct ZumAdminBackupArgs {
  ZUM_RECORD_HEAD;
  ZumCollection collection;
  const char* target; /**< The directory of the copy. It may not be an open collection, hold one or be part of one. */
  ZumBoolean create;  /**< Must be `ZUM_YES` for a target that does not exist. */
  ZumBoolean replace; /**< Must be `ZUM_YES` for one that does, which is first removed with ALL that it holds. */
  ZumBoolean queue;   /**< By default the backup is left to the background; `ZUM_RUN_AT_ONCE` makes it now. */
} ZumAdminBackupArgs;

/**
 * What `ZumAdminOptimize` does besides the work that the collection's mode asks for. Squeezing, defragmenting and the
 * word list count as maintenance, of which one is done, in that order, when the mode's maintenance interval is over.
 */
enum {
  ZUM_OPTIMIZE_MERGE = 0x01,      /**< Merges into as few partitions as can hold the documents. */
  ZUM_OPTIMIZE_SQUEEZE = 0x02,    /**< Drops deleted documents for good. Open searches lose the collection. */
  ZUM_OPTIMIZE_DEFRAGMENT = 0x04, /**< Packs the tables of each partition. */
  ZUM_OPTIMIZE_WORD_LIST = 0x08,  /**< Builds the word list that spans all partitions. */
  /** Cuts the maintenance interval to 30 seconds, and removes replaced files without waiting for their readers. */
  ZUM_OPTIMIZE_CLEAN = 0x10,
  /** Afterwards makes the collection read-only, for good. The call fails when submitted work is still waiting. */
  ZUM_OPTIMIZE_READ_ONLY = 0x20
};

typedef struct ZumAdminOptimizeArgs {
  ZUM_RECORD_HEAD;
  ZumCollection collection;
  uint16_t options; /**< `ZUM_OPTIMIZE_` bits; 0 is `ZUM_OPTIMIZE_DEFRAGMENT`. */
  void* reserved;
} ZumAdminOptimizeArgs;

typedef struct ZumAdminPurgeArgs {
  ZUM_RECORD_HEAD;
  ZumCollection collection;
  /** How long other processes get to notice that the collection is down. Mind that 0 is twenty of the mode's work
   * intervals, which by default are TEN MINUTES. */
  uint32_t delay_ms;
  ZumBoolean queue; /**< `ZUM_YES` leaves the work to the background; by default it is done at once. */
} ZumAdminPurgeArgs;

/**
 * Builds the word list of all partitions. `ZUM_ERROR_COLLECTION_UNAVAILABLE` unless the collection is up, and
 * `ZUM_ERROR_READ_ONLY_KIND` for one that has no files of its own, such as a virtual collection.
 */
ZUM_API ZumStatus ZumAdminAssist(ZumSession session, const ZumAdminAssistArgs* args);

/**
 * Copies the collection with its waiting work, but without its topic indexes or the documents themselves.
 * `ZUM_ERROR_COLLECTION_UNAVAILABLE` unless it is up, and `ZUM_ERROR_READ_ONLY_KIND` for one that has no files of its
 * own, such as a virtual collection.
 */
ZUM_API ZumStatus ZumAdminBackup(ZumSession session, const ZumAdminBackupArgs* args);

/**
 * Works until the collection is idle, whatever its service mode; documents that wait to be added go on waiting. A batch
 * that fails is told by messages, stays queued for the background work, and makes the call answer `ZUM_ERROR`.
 * `ZUM_ERROR_READ_ONLY_MODE` when the collection may not be changed, as a virtual one or one in a read-only mode, which
 * would do no work.
 */
ZUM_API ZumStatus ZumAdminOptimize(ZumSession session, const ZumAdminOptimizeArgs* args);

/**
 * Removes every document and all waiting work; the style and the about fields stay. The collection leaves open searches
 * and the sessions' default collections. `ZUM_ERROR_READ_ONLY_MODE` when it may not be changed.
 */
ZUM_API ZumStatus ZumAdminPurge(ZumSession session, const ZumAdminPurgeArgs* args);

#ifdef __cplusplus
}
#endif

#endif
