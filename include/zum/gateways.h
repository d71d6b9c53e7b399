/*
 * Gateways: the sources from which collections read documents and fields, and knowledge bases their topics.
 *
 * A collection names its gateway in its style file style.ptl; without one it uses the default gateway, whose keys are
 * the paths of files. Keys and values are in the character set that the file names, else in the library's own. Every
 * method is optional, answers 0 for success, and may call the library. What a method hands out stays the gateway's,
 * and is given back to the matching Free method.
 */
#ifndef ZUM_GATEWAYS_H
#define ZUM_GATEWAYS_H

#include "zum/basics.h"
#include "zum/streams.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The default gateway. Its fields are PtlPath, PtlDate and PtlFile, the first 512 bytes of the file. */
#define ZUM_FILE_SYSTEM_GATEWAY "OstrelFileSystemGateway"
/** Stands in for a gateway that cannot be found. All its documents are empty. */
#define ZUM_STUB_GATEWAY "OstrelStubROPtl"

/** The texts come from the configuration file, and are null where it has none. */
typedef struct PtlSessionNewArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;
  void* owner;              /**< The `ZumCollection` or `ZumKB` that is being opened. */
  ZumCollection collection; /**< Null for a knowledge base. */
  const char* repository;
  const char* user;
  const char* configuration;
} PtlSessionNewArgs;

typedef struct PtlTableNewArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;
  void* owner;
  ZumCollection collection;
  const char* name;      /**< The configuration's `gwtable`; else "DOCUMENTS", or "KB" for a knowledge base. */
  const char* key_field; /**< Null unless the configuration has a `table`. */
  void* reserved;
} PtlTableNewArgs;

/** The types of fields. */
enum {
  ZUM_GATEWAY_TEXT = 1,  /**< Read by TableRead. */
  ZUM_GATEWAY_STREAM = 2 /**< Read through StreamNew. Indexing reads the field "DOC". */
};

typedef struct PtlFieldDesc {
  const char* name;
  uint16_t width; /**< Of the longest value. */
  uint16_t flags; /**< 0, or `ZUM_SCHEMA_CONSTANT`. */
  int32_t type;   /**< A `ZUM_GATEWAY_` value. */
  void* reserved;
} PtlFieldDesc;

typedef struct PtlTableInfoArgs {
  ZUM_RECORD_HEAD;
  ZumBoolean fields_wanted;
} PtlTableInfoArgs;

typedef struct PtlTableInfo {
  ZUM_RECORD_HEAD;
  uint16_t field_count;
  const PtlFieldDesc* const* fields;
} PtlTableInfo;

/** The request of TableRead and TableUpdate. */
typedef struct PtlTableReadArgs {
  ZUM_RECORD_HEAD;
  uint32_t key_count;
  const char* const* keys;
  uint16_t field_count;
  const char* const* fields;
  const char* const* values; /**< For TableUpdate: all fields of the first key, then those of the next. */
} PtlTableReadArgs;

typedef struct PtlTableReadResult {
  ZUM_RECORD_HEAD;
  uint16_t row_count;
  uint16_t field_count;
  const char* const* values; /**< Row by row. A null value is an empty one. */
} PtlTableReadResult;

typedef struct PtlTableExistArgs {
  ZUM_RECORD_HEAD;
  uint32_t key_count;
  const char* const* keys;
  uint8_t* exists; /**< Gets 1 for each key that exists, else 0. */
} PtlTableExistArgs;

typedef struct PtlTableDeleteArgs {
  ZUM_RECORD_HEAD;
  uint32_t key_count;
  const char* const* keys;
} PtlTableDeleteArgs;

/** What TableFind looks for among the topics of a knowledge base. */
enum {
  ZUM_FIND_CONTAINING = 1, /**< Those whose expansion contains the pattern. */
  ZUM_FIND_PARENTS = 2     /**< The named ones directly above the topic that the pattern names. */
};

typedef struct PtlTableFindArgs {
  ZUM_RECORD_HEAD;
  int32_t mode; /**< A `ZUM_FIND_` value. */
  const char* pattern;
  uint16_t max_names;
} PtlTableFindArgs;

typedef struct PtlTableFindResult {
  ZUM_RECORD_HEAD;
  int32_t found;
  int32_t name_count; /**< At most the request's `max_names`. */
  const char* const* names;
} PtlTableFindResult;

/** Asks for a part of the sorted names of a knowledge base. */
typedef struct PtlTableBrowseArgs {
  ZUM_RECORD_HEAD;
  int32_t top_level;     /**< Not 0: only the topics that have no parent. */
  ZumBoolean by_pattern; /**< The names that match `anchor`, or a window around it. By default its form decides. */
  const char* anchor;
  int16_t position; /**< In thousandths of the list, when there is no anchor. */
  int16_t reserved1;
  int16_t before; /**< How many names are wanted before the anchor or position. */
  int16_t reserved2;
  uint16_t wanted; /**< In all; 0 for the gateway's default. */
} PtlTableBrowseArgs;

typedef struct PtlTableBrowseResult {
  ZUM_RECORD_HEAD;
  void* reserved1;
  void* reserved2;
  int32_t total; /**< The length of the list. */
  const char* anchor;
  ZumBoolean by_pattern;
  int16_t position;     /**< Of the first name, in thousandths of the list. */
  int16_t share;        /**< Of all the names handed out, likewise. */
  int32_t anchor_index; /**< Among `names`, or -1. */
  int32_t name_count;
  const char* const* names;
} PtlTableBrowseResult;

/* The methods. `session`, `table` and `stream` are the words that the gateway's New methods have stored. */

/** Only a negative answer is a failure. */
typedef int16_t (*PtlSessionNewMethod)(void* app_data, void** session, const PtlSessionNewArgs* args);
/** SessionFree, TableFree and StreamFree. Called once for each that has been made. */
typedef int16_t (*PtlFreeMethod)(void* app_data, void* object);
typedef int16_t (*PtlTableNewMethod)(void* app_data, void* session, void** table, const PtlTableNewArgs* args);
typedef int16_t (*PtlTableGetInfoMethod)(void* app_data, void* table, const PtlTableInfoArgs* args, PtlTableInfo** out);
typedef int16_t (*PtlTableGetInfoFreeMethod)(void* app_data, void* table, PtlTableInfo* info);
typedef int16_t (*PtlTableReadMethod)(void* app_data, void* table, const PtlTableReadArgs* args,
                                      PtlTableReadResult** out);
typedef int16_t (*PtlTableReadFreeMethod)(void* app_data, void* table, PtlTableReadResult* result);
typedef int16_t (*PtlTableExistMethod)(void* app_data, void* table, const PtlTableExistArgs* args);
typedef int16_t (*PtlTableUpdateMethod)(void* app_data, void* table, const PtlTableReadArgs* args);
typedef int16_t (*PtlTableDeleteMethod)(void* app_data, void* table, const PtlTableDeleteArgs* args);
typedef int16_t (*PtlStreamNewMethod)(void* app_data, void* table, void** stream, const PtlStreamNewArgs* args);
typedef int16_t (*PtlStreamReadMethod)(void* app_data, void* stream, PtlStreamItems** out);

/* Only a gateway in a driver table of kind "Ptl" can have these. */
typedef int16_t (*PtlTableFindMethod)(void* app_data, void* table, const PtlTableFindArgs* args,
                                      PtlTableFindResult** out);
typedef int16_t (*PtlTableFindFreeMethod)(void* app_data, void* table, PtlTableFindResult* result);
typedef int16_t (*PtlTableBrowseMethod)(void* app_data, void* table, const PtlTableBrowseArgs* args,
                                        PtlTableBrowseResult** out);
typedef int16_t (*PtlTableBrowseFreeMethod)(void* app_data, void* table, PtlTableBrowseResult* result);

typedef struct ZumSessionDefineGatewayArgs {
  ZUM_RECORD_HEAD;
  void* AppData;    /**< The first argument of every method. */
  const char* name; /**< Required: one word, without a colon. */
  PtlSessionNewMethod SessionNew;
  PtlFreeMethod SessionFree;
  PtlTableNewMethod TableNew;
  PtlFreeMethod TableFree;
  PtlTableGetInfoMethod TableGetInfo; /**< Without it, the gateway serves the stream "DOC" alone. */
  PtlTableGetInfoFreeMethod TableGetInfoFree;
  PtlTableReadMethod TableRead;
  PtlTableReadFreeMethod TableReadFree;
  PtlTableExistMethod TableExist;
  PtlTableUpdateMethod TableUpdate;
  PtlTableDeleteMethod TableDelete;
  PtlStreamNewMethod StreamNew;
  PtlFreeMethod StreamFree;
  PtlStreamReadMethod StreamRead;
  ZumBoolean make_default; /**< For whatever is opened from now on without naming a gateway. */
} ZumSessionDefineGatewayArgs;

/** Defines a gateway for all sessions of the instance, until its end. A name that is taken is refused. */
ZUM_API ZumStatus ZumSessionDefineGateway(ZumSession session, const ZumSessionDefineGatewayArgs* args);

/** As a field's name: the document's key. */
#define ZUM_KEY_FIELD ((const char*)(intptr_t)-1)

/**
 * For a gateway or a token stream: reads as much of a field of the document being served as fits in `size` bytes with
 * a NUL. The text is in the library's own character set.
 */
ZUM_API ZumStatus ZumPtlDocRead(const PtlDocContext* document, const char* field, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
