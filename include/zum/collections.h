/* Collections: opening, creating and closing them, handing them work, and asking about them. */
#ifndef ZUM_COLLECTIONS_H
#define ZUM_COLLECTIONS_H

#include "zum/basics.h"
#include "zum/collection_notices.h"
#include "zum/locks.h"
#include "zum/qualify.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The kinds of collections. */
enum {
  ZUM_COLLECTION_DIRECTORY = 1,        /**< A directory tree: the usual kind. */
  ZUM_COLLECTION_PREFERENCES_FILE = 2, /**< A file that names a partition descriptor. Read-only. */
  ZUM_COLLECTION_VIRTUAL = 3,          /**< A group of collections, from a map file "@name" or "name.clm". */
  ZUM_COLLECTION_SINGLE_INDEX = 4,     /**< A directory "name.ft" that holds partind.pdd. Read-only. */
  ZUM_COLLECTION_OLD_VERSION = 5       /**< A directory tree that is kept in its older format. */
};

/**
 * The service mode: the background work that this handle does for its collection, in a task of its own or, without
 * threads, in `ZumService`. A collection that is opened with mode 0 does NO background work: what is submitted waits
 * for another process.
 */
enum {
  ZUM_SERVICE_NONE = 0x0001,         /**< By itself, turns all background work off. */
  ZUM_SERVICE_INDEX = 0x0002,        /**< Adds and updates documents. */
  ZUM_SERVICE_OPTIMIZE = 0x0004,     /**< Merges, squeezes and defragments partitions. */
  ZUM_SERVICE_ASSISTS = 0x0008,      /**< Builds word lists. */
  ZUM_SERVICE_HOUSEKEEPING = 0x0010, /**< Removes files that are no longer needed. */
  ZUM_SERVICE_DELETE = 0x0020,       /**< Deletes documents. */
  ZUM_SERVICE_BACKUP = 0x0100,       /**< Makes the backups that were asked for. */
  ZUM_SERVICE_REPAIR = 0x0200,       /**< Makes missing directories, and repairs a damaged collection. */
  ZUM_SERVICE_PURGE = 0x0400,        /**< Empties the collection when that was asked for. */
  ZUM_SERVICE_ALL = 0x073E           /**< All of these kinds of work. */
};

/** The notices that a collection sends unless it is asked for others. */
enum { ZUM_NOTICE_DEFAULT = (int)ZUM_NOTICE_ERROR | ZUM_NOTICE_STATE | ZUM_NOTICE_PARTITIONS };

/**
 * One field of a collection's description. "ZumName", "ZumType", "ZumDescription" and any of the application's own may
 * be set; "ZumCreationDate", "ZumModificationDate" and "ZumNumberDocuments" are kept by the library.
 */
typedef struct ZumAboutField {
  void* reserved;
  const char* name;
  const char* external_name; /**< For display. When a field is set, null keeps the one that it has. */
  const char* value;         /**< When a field is set, null or empty deletes it. */
} ZumAboutField;

typedef struct ZumCollectionOpenArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  const char* path; /**< Required; at most `ZUM_MAX_COLLECTION_PATH` characters. */
  /** For a new collection: a directory NAME with the files NAME.ddd, NAME.did, NAME.pdd and any other NAME.*. By
   * default the installation's style. */
  const char* style_directory;
  ZumBoolean create; /**< `ZUM_YES` creates the collection unless it exists. */
  void* reserved;
  const char* mode;       /**< A built-in policy mode or one of the collection's style.plc; by default "DEFAULT". */
  uint16_t service_mode;  /**< `ZUM_SERVICE_` bits. With 0, no background work is done. */
  uint32_t state;         /**< One of `ZUM_STATE_...` marks the collection so; 0 leaves it. */
  ZumBoolean add_default; /**< `ZUM_NO` keeps it out of the collections that the session searches by default. */
  ZumCollectionCallback notify;
  void* notify_data;
  uint16_t notice_mask;      /**< `ZUM_NOTICE_` bits; 0 is `ZUM_NOTICE_DEFAULT`. */
  ZumLockMethod lock_method; /**< By default, lock files. */
  void* lock_data;
  ZumQualifyCallback qualifier;
  void* qualifier_data;
  int16_t about_count;
  const ZumAboutField* const* about_fields; /**< To be set. */
} ZumCollectionOpenArgs;

enum { ZUM_MAX_COLLECTION_PATH = 235 };

/** Whatever is null or 0 stays as it is. */
typedef struct ZumCollectionSetInfoArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  const char* mode;
  uint16_t service_mode; /**< `ZUM_SERVICE_NONE` ends the background work. */
  uint32_t state;        /**< One of `ZUM_STATE_...` marks the collection so, for all its users. */
  uint16_t notice_mask;
  int16_t about_count;
  /** Background work stores them, unless this handle has created the collection. */
  const ZumAboutField* const* about_fields;
} ZumCollectionSetInfoArgs;

/** What the items of a submission are. Deletions that wait are done before the additions that wait. */
enum {
  ZUM_SUBMIT_ADD = 1,        /**< Keys of documents to index. A key that exists already is added once more. */
  ZUM_SUBMIT_UPDATE = 2,     /**< Keys of documents to index anew, in place of what the collection has. */
  ZUM_SUBMIT_DELETE = 3,     /**< Keys of documents to delete. */
  ZUM_SUBMIT_BULK_ADD = 4,   /**< Paths of bulk files that describe documents to add. */
  ZUM_SUBMIT_BULK_DELETE = 6 /**< Paths of bulk files that name documents to delete. */
};

enum { ZUM_MAX_SUBMIT_ITEMS = 8000 };

/** As `queue`: the work is done before the call returns. Mind that it is `ZUM_NO`. */
enum { ZUM_RUN_AT_ONCE = ZUM_NO };

typedef struct ZumCollectionSubmitArgs {
  ZUM_RECORD_HEAD;
  uint32_t kind;            /**< A `ZUM_SUBMIT_` value. */
  uint32_t count;           /**< 1 to `ZUM_MAX_SUBMIT_ITEMS`. */
  const char* const* items; /**< Each of at most 255 characters, without a line end. */
  /** By default the items wait for background work. `ZUM_RUN_AT_ONCE` needs a service mode that indexes or deletes. */
  ZumBoolean queue;
  ZumBoolean delete_bulk_files; /**< `ZUM_YES` deletes each bulk file when its work is done. */
  uint32_t bulk_offset;         /**< The byte at which to start reading each bulk file. */
  uint32_t bulk_limit;          /**< The most records to take of each; 0 for all. */
} ZumCollectionSubmitArgs;

/** The types of schema fields. */
enum {
  ZUM_SCHEMA_TEXT = 1,
  ZUM_SCHEMA_SIGNED = 2,
  ZUM_SCHEMA_UNSIGNED = 3,
  ZUM_SCHEMA_DATE = 4,
  ZUM_SCHEMA_FLOAT = 5,
  ZUM_SCHEMA_DISPATCH = 6 /**< A text that lies outside the collection, such as the document itself. */
};

/** Their sources. */
enum { ZUM_SCHEMA_FROM_TABLE = 1, ZUM_SCHEMA_FROM_GATEWAY = 2 };

/** Their flags. */
enum {
  ZUM_SCHEMA_CONSTANT = 0x1, /**< It cannot be written. */
  ZUM_SCHEMA_ORDINARY = 0xA  /**< Every field has these bits. */
};

/** A field of the collection's documents. */
typedef struct ZumSchemaField {
  void* reserved;
  const char* name;
  uint32_t type;   /**< `ZUM_SCHEMA_TEXT` to `ZUM_SCHEMA_DISPATCH`. */
  uint32_t source; /**< A `ZUM_SCHEMA_FROM_` value. */
  uint32_t width;  /**< In bytes; 0 for a field of the table whose width is not fixed. */
  uint32_t flags;
} ZumSchemaField;

/** A member of a virtual collection. */
typedef struct ZumCollectionMember {
  const char* name;
  ZumCollection collection;
  uint16_t member_count; /**< Of its own members, as far as the depth that was asked for reaches. */
  struct ZumCollectionMember** members;
} ZumCollectionMember;

typedef struct ZumCollectionGetInfoArgs {
  ZUM_COMPLETION_HEAD;
  ZumBoolean list_schema; /**< `ZUM_YES` asks for the fields of the documents, */
  ZumBoolean list_about;  /**< and for the about fields. A virtual collection has neither. */
  uint16_t member_depth;  /**< How many levels of a virtual collection's members to list. */
} ZumCollectionGetInfoArgs;

/** To be freed with `ZumCollectionGetInfoFree`, before the collection is closed. */
typedef struct ZumCollectionGetInfoResult {
  ZUM_RECORD_HEAD;
  ZumSession session; /**< The one that opened the collection. */
  ZumCollection collection;
  void* user_data;
  const char* path;
  const char* name; /**< The last part of the path without its extension, or what a map calls it. May be null. */
  uint32_t kind;    /**< `ZUM_COLLECTION_DIRECTORY` to `ZUM_COLLECTION_OLD_VERSION`. */
  const char* mode;
  uint16_t service_mode;
  uint32_t state;          /**< One of `ZUM_STATE_...`. */
  ZumDocId first_document; /**< The ids of its documents lie from this one */
  ZumDocId last_document;  /**< to this one. Not every id in between need be in use. */
  uint16_t notice_mask;
  uint16_t schema_count;
  const ZumSchemaField* const* schema;
  uint32_t about_count;
  ZumAboutField** about_fields;
  uint16_t member_count;
  ZumCollectionMember** members;
} ZumCollectionGetInfoResult;

/**
 * Opens or creates a collection. `out` may be null. The collection is open, and `*out` its handle, after these:
 *
 *   `ZUM_OK`
 *   `ZUM_ALREADY_OPEN`       the handle is the one that is open; the record's settings have been applied to it
 *   `ZUM_OPENED_UNAVAILABLE` it is down, in repair, or its list of partitions cannot be read
 *   `ZUM_OPENED_ON_STUB`     its gateway is not available: it can be searched, but nothing is indexed
 *
 * Only after `ZUM_OK` has it joined the session's default collections. Paths that differ in case name two collections.
 */
ZUM_API ZumStatus ZumCollectionOpen(ZumSession session, ZumCollection* out, const ZumCollectionOpenArgs* args);

/** Closes the collection, however often it was opened, and the members of a virtual one. Searches forget it. */
ZUM_API ZumStatus ZumCollectionClose(ZumCollection collection);

/**
 * Hands the collection work, which is on the disk when the call returns. With `ZUM_RUN_AT_ONCE`, `ZUM_OK` says that
 * the work was attempted: the failure of a batch or of a document is told by messages and notices. A document left out
 * for a field value that its field cannot hold makes the call fail once the others are indexed; a text that is too long
 * is cut to fit instead, with a warning.
 */
ZUM_API ZumStatus ZumCollectionSubmit(ZumCollection collection, const ZumCollectionSubmitArgs* args);

/** Changes the collection's settings, and those of every member of a virtual one. */
ZUM_API ZumStatus ZumCollectionSetInfo(ZumCollection collection, const ZumCollectionSetInfoArgs* args);

/** `out` may be null when a completion callback takes the result. */
ZUM_API ZumStatus ZumCollectionGetInfo(ZumCollection collection, const ZumCollectionGetInfoArgs* args,
                                       ZumCollectionGetInfoResult** out);
ZUM_API ZumStatus ZumCollectionGetInfoFree(ZumCollectionGetInfoResult* result);

/**
 * Finds the open collection of a path; failing that, one whose path differs only in case. `ZUM_OK` with a null handle
 * says that there is a collection which is not open, and `ZUM_ERROR` that there is none.
 */
ZUM_API ZumStatus ZumCollectionFromPath(ZumSession session, const char* path, ZumCollection* out);

#ifdef __cplusplus
}
#endif

#endif
