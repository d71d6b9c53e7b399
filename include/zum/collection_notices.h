/* What a collection tells the application while it is open. */
#ifndef ZUM_COLLECTION_NOTICES_H
#define ZUM_COLLECTION_NOTICES_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The kinds of notice besides `ZUM_NOTICE_ERROR`, and the bits of the mask that asks for them. */
enum {
  ZUM_NOTICE_STATE = 0x0002,     /**< The collection went up, down or into repair. */
  ZUM_NOTICE_NAMES = 0x0200,     /**< These keys were not found. */
  ZUM_NOTICE_PROGRESS = 0x0400,  /**< Background work has come this far. */
  ZUM_NOTICE_PARTITIONS = 0x0800 /**< The collection consists of other partitions than before. */
};

/** Whether a collection can be used. */
enum {
  ZUM_STATE_UP = 1,
  ZUM_STATE_DOWN = 2,  /**< Until the application marks it up. */
  ZUM_STATE_REPAIR = 3 /**< Until background work has checked it. */
};

/** The work that a progress notice is about. */
enum {
  ZUM_PROGRESS_ADD = 0, /**< Updates too. */
  ZUM_PROGRESS_DELETE = 2,
  ZUM_PROGRESS_OPTIMIZE = 3,
  ZUM_PROGRESS_HOUSEKEEPING = 4,
  ZUM_PROGRESS_BACKUP = 5,
  ZUM_PROGRESS_PURGE = 6,
  ZUM_PROGRESS_WORD_LIST = 7
};

enum {
  ZUM_PHASE_CHOSEN = 0,
  ZUM_PHASE_RUNNING = 1,
  ZUM_PHASE_COMMITTED = 2 /**< Only this one says that the work is done. */
};

/** One notice. The fields of other kinds are 0. It and its texts are good until the callback returns. */
typedef struct ZumCollectionStatusArgs {
  ZUM_RECORD_HEAD;
  ZumSession session; /**< The one that opened the collection. */
  ZumCollection collection;
  ZumStatus status; /**< `ZUM_NOTICE_ERROR`: the status that the work has earned. */
  uint16_t kind;    /**< One of `ZUM_NOTICE_...`. */
  void* reserved1[2];
  uint32_t state;     /**< `ZUM_NOTICE_STATE`: one of `ZUM_STATE_...`. */
  uint32_t operation; /**< `ZUM_NOTICE_PROGRESS`, as are the next two: one of `ZUM_PROGRESS_...`. */
  uint32_t phase;     /**< One of `ZUM_PHASE_...`. */
  uint16_t permille;  /**< 0 to 1000. */
  void* reserved2[2];
  uint16_t name_count; /**< `ZUM_NOTICE_NAMES`, as is the next. */
  const char* const* names;
} ZumCollectionStatusArgs;

/** Its answer is ignored. */
typedef ZumStatus (*ZumCollectionCallback)(void* user_data, ZumCollectionStatusArgs* args);

#ifdef __cplusplus
}
#endif

#endif
