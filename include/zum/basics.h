/*
 * What all families of functions share: statuses, handles, and the form of records.
 *
 * A request is a record that the application clears and sizes, as `ZUM_RECORD_INIT` does; a field that is left 0 gets
 * its default. The library keeps no pointer into a request unless a field says so. A result is the library's until the
 * application gives it to the matching Free function, which it must do before it frees the handle that was asked.
 * Texts are in the session's character set.
 *
 * Every function answers `ZUM_ERROR_BAD_HANDLE` for a handle that is null, of another type or freed,
 * `ZUM_ERROR_BAD_RECORD` for a record that is null or of the wrong size or kind, and `ZUM_ERROR_BAD_ARGUMENT` when a
 * required output pointer is null. Once the last session has been freed, no handle or result may be used at all.
 *
 * A callback may call the library. A handle that it frees is refused from then on, and goes when the outermost call
 * ends.
 */
#ifndef ZUM_BASICS_H
#define ZUM_BASICS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZUM_API __attribute__((visibility("default")))
#else
#define ZUM_API
#endif

/** The `version` of the records that the library makes. */
#define ZUM_RECORD_VERSION 0x120

/** Every record begins with its `sizeof` and a version. */
#define ZUM_RECORD_HEAD \
  uint16_t size;        \
  uint16_t version

/** Initialises a request: `ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);`. */
#ifdef __cplusplus
/* The name inside is unlikely to be that of the caller's variable, which it would shadow. */
#define ZUM_RECORD_INIT(Type)                      \
  ([] {                                            \
    Type zum_record_init_ = Type();                \
    zum_record_init_.size = sizeof(Type);          \
    zum_record_init_.version = ZUM_RECORD_VERSION; \
    return zum_record_init_;                       \
  }())
#else
#define ZUM_RECORD_INIT(Type) \
  { .size = sizeof(Type), .version = ZUM_RECORD_VERSION }
#endif

/**
 * 0 for success, negative for failure, positive for information. A call that fails after one of the conditions
 * `ZUM_EXPANSION_LIMITED` and `ZUM_COUNT_REDUCED` answers with that positive value, so test the handle or result that
 * it was to hand out as well. The message callback hears the reason for a failure.
 */
typedef int16_t ZumStatus;

enum {
  ZUM_OK = 0,
  ZUM_ALREADY_OPEN = 1,        /**< The handle is that of the collection that was open already. */
  ZUM_IDLE = 1,                /**< `ZumService` found nothing to do. */
  ZUM_OPENED_UNAVAILABLE = 10, /**< The collection is open, but down, in repair or without a readable descriptor. */
  ZUM_EXPANSION_LIMITED = 11,  /**< A query word stands for more words or postings than can be combined. */
  ZUM_COUNT_REDUCED = 12,      /**< Indexing had to reduce a count that was too large. */
  ZUM_OPENED_READ_ONLY = 13,   /**< A gateway's SessionNew: it serves the knowledge base, but cannot change it. */
  ZUM_OPENED_ON_STUB = 14,     /**< The gateway is unknown, so the read-only stub serves in its place. */
  ZUM_TOKEN_TOO_LONG = 15,     /**< The first token of a stream's read is longer than the size asked for. */
  ZUM_RESULTS_CAPPED = 16,     /**< A search keeps fewer results than were asked for. */
  /** A search has left out a collection that is down or in repair, or a partition whose files are damaged, or has read
     a query word's list that was cut at its size limit, or one too long to combine; a warning names each. The results
     hold what the rest of the documents gave. */
  ZUM_RESULTS_INCOMPLETE = 17,

  ZUM_ERROR = -2,                    /**< A failure that has no status of its own. */
  ZUM_ERROR_BAD_RECORD = -10,        /**< A record is missing, or of the wrong size or kind. */
  ZUM_ERROR_BAD_HANDLE = -11,        /**< A handle is missing, of the wrong type, or freed. */
  ZUM_ERROR_NOT_LISTED = -12,        /**< The handle's owner does not know it. */
  ZUM_ERROR_MISSING_ARGUMENT = -13,  /**< A required field is empty. */
  ZUM_ERROR_BAD_ARGUMENT = -14,      /**< A value or a combination is not allowed, or an output pointer is null. */
  ZUM_ERROR_SERVICE_REENTERED = -17, /**< `ZumService` is running already, or a callback is. */
  ZUM_ERROR_IN_CALLBACK = -18,       /**< The library cannot be shut down while a callback runs. */
  ZUM_ERROR_NO_MESSAGES = -20,       /**< The installation, with its message database, was not found. */
  ZUM_ERROR_CANNOT_YIELD = -21,      /**< The background tasks could not be given a turn. */
  ZUM_ERROR_OUT_OF_MEMORY = -22,
  ZUM_ERROR_DISK_FULL = -23,
  ZUM_ERROR_NO_FILE_HANDLE = -24,   /**< Too many files are open. */
  ZUM_ERROR_NOT_FOUND = -25,        /**< There is no such document or key. */
  ZUM_ERROR_FILE_NOT_FOUND = -26,   /**< A file that the request names does not exist. */
  ZUM_ERROR_TOO_LARGE = -27,        /**< The request asks for too much at once. */
  ZUM_ERROR_COLLECTION_FILES = -31, /**< A descriptor of the collection cannot be opened. */
  ZUM_ERROR_ACCESS_DENIED = -32,
  ZUM_ERROR_COLLECTION_UNAVAILABLE = -33, /**< The collection is down or in repair, or did not open at start-up. */
  ZUM_ERROR_COLLECTION_DAMAGED = -34,     /**< Recovery could not mend the collection. */
  ZUM_ERROR_READ_ONLY_KIND = -35,         /**< Collections of this kind cannot be changed. */
  ZUM_ERROR_RECOVERY = -36,               /**< The collection is in need of recovery. */
  ZUM_ERROR_READ_ONLY_MODE = -37,         /**< The collection's current mode allows no change. */
  ZUM_ERROR_COLLECTION_DIRECTORY = -38,   /**< The collection's directory cannot be used. */
  ZUM_ERROR_PATH_TOO_LONG = -39,
  ZUM_ERROR_QUERY_SYNTAX = -40
};

/** A choice of three values. Note that 1 is not `ZUM_YES`. */
typedef int32_t ZumBoolean;
enum { ZUM_DEFAULT = 0, ZUM_NO = 10, ZUM_YES = 11 };

/** A document among those of all open collections, from 1. It is good while its collection stays open. */
typedef uint32_t ZumDocId;

typedef struct ZumSessionObject* ZumSession;
typedef struct ZumCollectionObject* ZumCollection;
typedef struct ZumSearchObject* ZumSearch;
typedef struct ZumQParserObject* ZumQParser;
typedef struct ZumAssistObject* ZumAssist;
typedef struct ZumDocStreamObject* ZumDocStream;
typedef struct ZumKBObject* ZumKB;
/** A field of values that the application keeps for documents. It is the library's copy of the field's name. */
typedef const char* ZumTField;

/* The built-in query parsers, for wherever a `ZumQParser` is asked. */
#define ZUM_PARSER_SIMPLE ((ZumQParser)(intptr_t)-1)    /**< Words are stemmed, and operators stand in <>. */
#define ZUM_PARSER_TOPICS ((ZumQParser)(intptr_t)-2)    /**< Words are the names of topics. */
#define ZUM_PARSER_FREE_TEXT ((ZumQParser)(intptr_t)-3) /**< Words only, without those of the stop list. */

/** As the count of a request's list of handles, where 0 means the default list: none at all. */
enum { ZUM_NO_HANDLES = -1 };

/**
 * Called just before its call returns, with the result (null after a failure) and the call's status, which is still
 * `ZUM_ERROR` where the call goes on to answer with a more exact one. Its answer is ignored.
 */
typedef int16_t (*ZumCompletionCallback)(void* user_data, void* result, ZumStatus status);

/** How a request begins that may have a completion callback. */
#define ZUM_COMPLETION_HEAD         \
  ZUM_RECORD_HEAD;                  \
  ZumCompletionCallback completion; \
  void* completion_data

/** In every mask of notices: a message has earned the work in progress a new status. */
enum { ZUM_NOTICE_ERROR = 0x0001 };

#ifdef __cplusplus
}
#endif

#endif
