/* The lock method of a collection, through which an application may replace the locking of files. */
#ifndef ZUM_LOCKS_H
#define ZUM_LOCKS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What a lock method is asked to do. It answers `ZUM_OK`, or `ZUM_ERROR` for a failure and for "no". */
enum {
  ZUM_LOCK_CREATE = 1,  /**< Create the lock, unless it exists. */
  ZUM_LOCK_REMOVE = 2,  /**< Remove it, unless somebody holds it. A missing one is no failure. */
  ZUM_LOCK_EXISTS = 3,  /**< Does it exist? */
  ZUM_LOCK_TAKE = 4,    /**< Take it against everybody else. */
  ZUM_LOCK_RELEASE = 5, /**< Release it. */
  ZUM_LOCK_TEST = 6     /**< Does anybody hold it, the caller included? */
};

/** One operation on one lock. It and its texts are good until the method returns. */
typedef struct ZumLockArgs {
  ZUM_RECORD_HEAD;
  ZumCollection collection;
  ZumSession session;      /**< The one that opened the collection. */
  int32_t operation;       /**< One of `ZUM_LOCK_...`. */
  const char* path;        /**< Of the lock's file, in the library's own character set. */
  const char* native_path; /**< The same in the session's. */
  uint16_t retries;        /**< How often to try again when taking, releasing or testing; else 0. */
} ZumLockArgs;

typedef ZumStatus (*ZumLockMethod)(void* user_data, ZumLockArgs* args);

/**
 * The method of a collection that was given none. It locks whole files, trying again every 250 ms, and a lock ends with
 * its process. An application's method may pass a record on to it; `user_data` is ignored.
 */
ZUM_API ZumStatus ZumLockDefault(void* user_data, ZumLockArgs* args);

/** Turns locking off, which is safe only while one handle at a time changes the collection. Always `ZUM_OK`. */
ZUM_API ZumStatus ZumLockNoop(void* user_data, ZumLockArgs* args);

#ifdef __cplusplus
}
#endif

#endif
