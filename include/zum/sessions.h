/* Starting and ending the library, sessions, messages, and the turns of background work. */
#ifndef ZUM_SESSIONS_H
#define ZUM_SESSIONS_H

#include "zum/basics.h"
#include "zum/streams.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The levels of messages, as the bits of a mask. */
enum {
  ZUM_LEVEL_FATAL = 0x0001,
  ZUM_LEVEL_ERROR = 0x0002,
  ZUM_LEVEL_WARNING = 0x0004,
  ZUM_LEVEL_STATUS = 0x0008,
  ZUM_LEVEL_INFO = 0x0010,
  ZUM_LEVEL_VERBOSE = 0x0020,
  ZUM_LEVEL_DEBUG = 0x0040,
  ZUM_LEVEL_APPLICATION2 = 0x4000, /**< This and the next are for drivers. */
  ZUM_LEVEL_APPLICATION1 = 0x8000,
  ZUM_LEVELS_DEFAULT = ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING | ZUM_LEVEL_STATUS
};

/** The `debug` bits. */
enum {
  ZUM_DEBUG_SURVIVE = 0x0001,     /**< An internal error is reported, and does not end the process. */
  ZUM_DEBUG_CHECK_TREES = 0x0004, /**< Range trees are checked after each change. */
  ZUM_DEBUG_QUIET = 0x0008,       /**< No messages of greeting and farewell. */
  ZUM_DEBUG_KEEP_COLORS = 0x4000, /**< Heap statistics tell all users apart. */
  ZUM_DEBUG_CHECK_HEAPS = 0x8000  /**< Heaps are checked at each use. */
};

/** A message. While the library starts and ends, only `text` and `level` are set. */
typedef struct ZumMessageArgs {
  ZUM_RECORD_HEAD;
  ZumSession session; /**< That of the search or collection below, else the default session. */
  ZumStatus status;   /**< What the messages of the call in progress have earned so far. */
  uint16_t reserved;
  const char* text;         /**< With level, code and title for errors and warnings. Valid during the call. */
  uint16_t level;           /**< One of `ZUM_LEVEL_...`. */
  uint16_t timed;           /**< 1 once a search has reported how long it took. */
  ZumCollection collection; /**< The one being worked on, if any. */
  ZumSearch search;         /**< Likewise. */
} ZumMessageArgs;
/** Its answer is ignored. */
typedef int16_t (*ZumMessageCallback)(void* user_data, const ZumMessageArgs* message);
/** In place of a message callback: the library writes to the console, and failures have no exact statuses. */
#define ZUM_MESSAGES_TO_CONSOLE ((ZumMessageCallback)(intptr_t)-1)

typedef struct ZumYieldArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;   /**< The default session. */
  int32_t milliseconds; /**< Since `ZumService` began, or since the last answer. */
} ZumYieldArgs;
/** Asked about every 100 ms while `ZumService` works: 0 lets it go on, anything else makes it return. */
typedef int16_t (*ZumYieldCallback)(void* user_data, const ZumYieldArgs* args);

typedef struct ZumStatusArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;   /**< The default session. */
  int32_t milliseconds; /**< After which `ZumService` should be called again. */
} ZumStatusArgs;
/** Its answer is ignored. */
typedef int16_t (*ZumStatusCallback)(void* user_data, const ZumStatusArgs* args);

/** Tells a session of a failure that concerns no single collection or search. */
typedef struct ZumSessionStatusArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumStatus status;
  uint16_t notice; /**< `ZUM_NOTICE_ERROR`. */
} ZumSessionStatusArgs;
/** Its answer is ignored. */
typedef int16_t (*ZumSessionStatusCallback)(void* user_data, const ZumSessionStatusArgs* args);

/** One entry of a driver. Its name tells the type of its value. */
typedef struct ZumDriverEntry {
  const char* name;
  union {
    const void* data;
    void (*routine)(void);
  } value;
} ZumDriverEntry;

/**
 * A driver that is linked into the application: a filter ("IOFILTER"), gateway ("Ptl"), language ("Lng"), stemmer
 * ("STEMMER") or character map ("CMap"). The library copies the table. The entry "AppData", if any, is the first
 * argument of the driver's routines.
 *
 * At start-up, a table named "UtlFncs" is no driver: its "YieldFnc", an `int16_t (*)(void* arg, int where)`, is asked
 * with its "YieldArg" before file operations and in long loops, and makes them fail by answering other than 0.
 *
 * A language driver has any of the 256-byte tables "CtypeTable", "ToupperTable", "TolowerTable" and "SortTable", and
 * of these routines, which return `int16_t`:
 *
 *     Uppercpy, Stemcpy   (void* data, char* out, const char* word, int16_t size)     the result's length
 *     Soundex             (void* data, const char* word, uint32_t* key)
 *     SoundexStr          (void* data, uint32_t key, char out[32])
 *     Strcmp, Stricmp     (void* data, const char* a, const char* b)                  as strcmp
 *     Strncmp, Strnicmp   (void* data, const char* a, const char* b, int16_t count)   as strncmp
 */
typedef struct ZumDriverTable {
  const char* name;
  const char* kind;
  const ZumDriverEntry* entries; /**< Ended by a null name. */
} ZumDriverTable;

/**
 * Replaces the texts that need no message database; a null keeps the library's. They are formats, whose arguments are
 * "%$1s" and so on. The texts must last as long as the library runs.
 */
typedef struct ZumMessageTexts {
  ZUM_RECORD_HEAD;
  const char* end_of_data;
  const char* failed;
  const char* fatal_line; /**< The four lines take the code, the title and the text. */
  const char* error_line;
  const char* warning_line;
  const char* debug_line;
  const char* assertion_failed; /**< Text, line number, file. */
  const char* error_stack_heading;
  const char* banner; /**< Program, version, build tag, build date. */
  const char* fatal_exit;
  const char* program_done;    /**< Program. */
  const char* message_missing; /**< Code. */
  const char* out_of_memory;
  const char* message_database_failed;
  const char* message_database_version; /**< Version. */
  const char* too_few_files;            /**< The numbers available and needed. */
  const char* memory_start_failed;
  const char* io_start_failed;
  const char* thread_start_failed;
  const char* file_table_size_unknown;
} ZumMessageTexts;

/** As `argument_count`: `arguments[0]` is a whole command line, of which 40 words are read. */
enum { ZUM_COMMAND_LINE = -1 };
/** As a `security_level`: none. */
enum { ZUM_NO_SECURITY_LEVEL = -1 };
/**
 * As `installation`, for a command-line tool: the options that the library takes are removed from the caller's own
 * `arguments` and `argument_count`, it greets and says farewell, an internal error ends the process, and a missing
 * `topic_set` directory is made.
 */
#define ZUM_COMMAND_LINE_MODE "-"

/** How the library is to start. */
typedef struct ZumSessionNewArgs {
  ZUM_RECORD_HEAD;
  void* reserved1[2];
  int16_t argument_count;
  /**
   * The program and its options, which win over the fields here: -Prefs, -CWD, -TopicSet, -OutLevel, -LogLevel,
   * -LogFile, -LANGUAGE, -CHARMAP, -COMMON, -ZUMHOME, -MAXFILES, -DISKCACHE and the preferences. Each is also read from
   * the environment variable ZUM10<NAME>.
   */
  char** arguments;
  void* reserved2;
  const char* installation; /**< The directory of zum10.mrk. By default it is sought around the program and PATH. */
  const char* topic_set;    /**< A directory of stored topics, which partitions index. */
  const char* preferences;  /**< A preferences file. */
  ZumBoolean threaded;      /**< Threads are the default. With `ZUM_NO`, only one thread at a time may call. */
  uint16_t max_open_files;
  uint16_t cache_blocks; /**< Of the disk cache. */
  void* reserved3;
  const char* date_format;        /**< The preference `datefmt`: how dates are read. */
  const char* date_export_format; /**< The preference `date_export`: how they are written. */
  const ZumMessageTexts* message_texts;
  ZumMessageCallback message_callback; /**< Without one, messages reach only the log file. */
  void* message_data;
  ZumYieldCallback yield_callback; /**< Without one, `ZumService` works for about 100 ms. */
  void* yield_data;
  ZumStatusCallback status_callback;
  void* status_data;
  ZumDocStreamHook stream_hook;
  void* stream_hook_data;
  int16_t driver_count;
  const ZumDriverTable* const* drivers; /**< Each defines the symbol Driver_<name> in configuration files. */
  const char* language;
  const char* language_driver; /**< A driver of kind "Lng", which replaces parts of that language. */
  const char* data_path;       /**< Directories of data files, unless an option names them. */
  uint16_t debug;              /**< Of `ZUM_DEBUG_...`. */
  uint16_t output_levels;      /**< The `ZUM_LEVEL_...` that reach the message callback. */
  uint16_t log_levels;         /**< Those that reach the log file. */
  uint16_t reserved4;
  const char* log_file;       /**< A date format, such as "zum-$yyyy$mm$dd.log". */
  const char* collection;     /**< To open for the first session, as its default collection. */
  const char* knowledge_base; /**< Likewise. */
  /* The rest describes the first session, as in `ZumSessionSpawnArgs`. */
  void* user_data;
  void* reserved5;
  ZumQParser default_parser;
  const char* application_name;
  void* reserved6;
  const char* security_query;
  ZumQParser security_parser;
  int32_t security_level;
  ZumSessionStatusCallback session_callback;
  void* session_callback_data;
  uint16_t notice_mask;
  const char* character_map; /**< Unless the installation or an option names one. */
} ZumSessionNewArgs;

typedef struct ZumSessionSpawnArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  void* reserved1;
  ZumQParser default_parser; /**< For requests that name none. */
  const char* application_name;
  void* reserved2;
  const char* security_query; /**< The session's searches find only documents that this query finds. */
  ZumQParser security_parser; /**< For that query; by default `default_parser`. */
  int32_t security_level; /**< Likewise for a security level. The first session's holds for all that give no other. */
  ZumSessionStatusCallback session_callback;
  void* session_callback_data;
  uint16_t notice_mask;             /**< By default `ZUM_NOTICE_ERROR`. */
  int16_t collection_count;         /**< 0 for those of the parent, or `ZUM_NO_HANDLES`. */
  const ZumCollection* collections; /**< The default collections. */
  int16_t kb_count;                 /**< As `collection_count`. */
  const ZumKB* kbs;                 /**< The default knowledge bases, which are kept last first. */
  const char* character_map;        /**< The character set of the session's texts; by default the library's own. */
  int16_t driver_count;
  const ZumDriverTable* const* drivers;
} ZumSessionSpawnArgs;

/** As a date format of `ZumSessionSetInfoArgs`: the installation's own. */
#define ZUM_DEFAULT_DATE_FORMAT ((const char*)(intptr_t)-1)
/** The values of its `service_request`. */
enum { ZUM_REFRESH_COLLECTIONS = ZUM_NO, ZUM_CLOSE_CACHED_FILES = ZUM_YES };

/** A field that is 0 changes nothing. The record may end anywhere from `collections` on. */
typedef struct ZumSessionSetInfoArgs {
  ZUM_RECORD_HEAD;
  /* These are shared by all sessions, and described in `ZumSessionNewArgs`. */
  const char* data_path;
  uint16_t debug;
  uint16_t output_levels;
  uint16_t log_levels;
  const char* log_file; /**< The empty text ends the log. */
  const char* date_format;
  const char* date_export_format;
  int16_t driver_count;
  const ZumDriverTable* const* drivers;
  /* These are the session's own, and described in `ZumSessionSpawnArgs`. */
  void* user_data;
  ZumQParser default_parser;
  uint16_t notice_mask;
  int16_t collection_count; /**< `ZUM_NO_HANDLES` empties the list. */
  const ZumCollection* collections;
  int16_t kb_count; /**< Likewise. */
  const ZumKB* kbs;
  ZumBoolean service_request;
} ZumSessionSetInfoArgs;

/** As `notice_lines`: report the use of memory, as messages of level `ZUM_LEVEL_DEBUG`. */
enum { ZUM_REPORT_MEMORY = -99 };

/** `ZUM_YES` asks for the result's list of the same name. */
typedef struct ZumSessionGetInfoArgs {
  ZUM_COMPLETION_HEAD;
  ZumBoolean notice_lines;
  ZumBoolean all_collections;
  ZumBoolean collections;
  ZumBoolean default_collections;
  ZumBoolean searches;
  ZumBoolean parsers;
  ZumBoolean fields;
  ZumBoolean all_kbs;
  ZumBoolean kbs;
  ZumBoolean default_kbs;
} ZumSessionGetInfoArgs;

/** A text that was never set is null. */
typedef struct ZumSessionGetInfoResult {
  ZUM_RECORD_HEAD;
  uint16_t library_version; /**< `ZUM_RECORD_VERSION`. */
  uint16_t reserved;
  uint16_t notice_line_count;
  const char* const* notice_lines; /**< What the library says of itself. */
  int32_t next_service;            /**< Milliseconds until a background task is due; -1 when none waits. */
  const char* installation;
  const char* topic_set;
  const char* data_path;
  uint16_t debug;
  uint16_t output_levels;
  uint16_t log_levels;
  const char* log_file; /**< With its date filled in. */
  uint16_t all_collection_count;
  const ZumCollection* all_collections; /**< Those of all sessions. */
  uint16_t all_kb_count;
  const ZumKB* all_kbs; /**< Those of this session and of the default session. */
  const char* date_format;
  const char* date_export_format;
  ZumSession session;
  void* user_data;
  ZumQParser default_parser;
  const char* application_name;
  const char* security_query;
  int32_t security_level;
  uint16_t notice_mask;
  const char* character_map; /**< "850", the library's own character set, when the session has no map. */
  uint16_t collection_count;
  const ZumCollection* collections; /**< Those that the session opened. */
  uint16_t default_collection_count;
  const ZumCollection* default_collections;
  uint16_t search_count;
  const ZumSearch* searches;
  uint16_t parser_count;
  const ZumQParser* parsers;
  uint16_t field_count;
  const ZumTField* fields;
  uint16_t kb_count;
  const ZumKB* kbs; /**< Those that the session opened. */
  uint16_t default_kb_count;
  const ZumKB* default_kbs; /**< As they are kept: the last that was given first. */
} ZumSessionGetInfoResult;

/**
 * Starts an instance of the library and makes its first session, which is its default session. Instances share
 * nothing. Answers `ZUM_ERROR_NO_MESSAGES` without an installation, and `ZUM_ERROR_COLLECTION_UNAVAILABLE` when
 * `collection` does not open cleanly. `args` is changed only in `ZUM_COMMAND_LINE_MODE`.
 */
ZUM_API ZumStatus ZumSessionNew(ZumSession* out, ZumSessionNewArgs* args);

/** Makes another session of the same instance. It does not depend on `parent` afterwards. */
ZUM_API ZumStatus ZumSessionSpawn(ZumSession parent, ZumSession* out, const ZumSessionSpawnArgs* args);

/** Without a session, the result holds only the version and the notice lines. `out` may be null. */
ZUM_API ZumStatus ZumSessionGetInfo(ZumSession session, const ZumSessionGetInfoArgs* args,
                                    ZumSessionGetInfoResult** out);
ZUM_API ZumStatus ZumSessionGetInfoFree(ZumSessionGetInfoResult* result);

/** When one setting fails, those before it stay applied. */
ZUM_API ZumStatus ZumSessionSetInfo(ZumSession session, const ZumSessionSetInfoArgs* args);

/** Frees a session with all that it made or opened. Freeing the last one ends the instance. */
ZUM_API ZumStatus ZumSessionFree(ZumSession session);

/**
 * Gives background work a turn. Even with threads, it advances only while the application is in the library. Answers
 * `ZUM_OK` while there is work, and `ZUM_IDLE` when none is due within half a second; `ZUM_ERROR_SERVICE_REENTERED`
 * while a callback or another `ZumService` runs.
 */
ZUM_API ZumStatus ZumService(ZumSession session);

#ifdef __cplusplus
}
#endif

#endif
