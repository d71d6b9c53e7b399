/*
 * Knowledge bases: stores of named topics outside the collections. A topic is a query that other queries use by its
 * name, as `topic`, `alias:topic`, or `.:topic` for a topic of the knowledge base that the enclosing topic came from.
 *
 * What a path names decides which gateway serves it: a directory with a gateway configuration file (extension "ptl"),
 * a directory that holds a topic set, a thesaurus file (extension "syd" or "thd"), or a text file of topics (extension
 * "skb"), each line of which is `name:query`, with `$ROOT:name, name` listing the top-level topics. Only the text file
 * and an application's gateway can be changed. A name that begins with '@', or that has the extension "kbm", is a list
 * file that opens several knowledge bases at once. Handles on the same path share one opened store.
 */
#ifndef ZUM_KNOWLEDGE_H
#define ZUM_KNOWLEDGE_H

#include "zum/basics.h"
#include "zum/query_maps.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The built-in gateways of knowledge bases. */
#define ZUM_KB_TOPIC_SET_GATEWAY "OstrelKBStdGateway"  /**< A directory with a topic set; read-only. */
#define ZUM_KB_THESAURUS_GATEWAY "OstrelKBThesGateway" /**< A thesaurus file; read-only. */
#define ZUM_KB_TEXT_GATEWAY "OstrelKBSkbGateway"       /**< A text file of topics; writable when the file is. */

/** The name of the topic that lists the top-level topics, separated by ", ". */
#define ZUM_KB_ROOT_TOPIC "$ROOT"

/* For an alias: the knowledge base's default name, the base name of its path; and a value that is always refused. */
#define ZUM_KB_DEFAULT_ALIAS ((const char*)(intptr_t)-2)
#define ZUM_KB_NO_ALIAS ((const char*)(intptr_t)-1)

typedef struct ZumKBOpenArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  const char* path; /**< Required: the knowledge base, or a list file ("@name" or "name.kbm"). */
  void* reserved;
  /**
   * By which queries name it: letters, digits, '-' and '_' only. Null or `ZUM_KB_DEFAULT_ALIAS` for the default name;
   * an empty text and `ZUM_KB_NO_ALIAS` are refused. A list file gives each of its knowledge bases its own alias.
   */
  const char* alias;
} ZumKBOpenArgs;

/**
 * Opens a knowledge base, which becomes one of the session's defaults. `out` may be null, and stays null for a list
 * file, all of whose knowledge bases are opened; when one of them fails, those before it stay open. Answers
 * `ZUM_ERROR_MISSING_ARGUMENT` without a path and `ZUM_ERROR_BAD_ARGUMENT` for an alias that is refused.
 */
ZUM_API ZumStatus ZumKBOpen(ZumSession session, ZumKB* out, const ZumKBOpenArgs* args);

/** Closes the handle. It is taken out of the default knowledge bases of every session, and of every search. */
ZUM_API ZumStatus ZumKBClose(ZumKB kb);

typedef struct ZumKBSetInfoArgs {
  ZUM_RECORD_HEAD;
  void* user_data;   /**< Null leaves it as it is. */
  const char* alias; /**< Null leaves it; else as in `ZumKBOpenArgs`, with an empty text refused. */
} ZumKBSetInfoArgs;

/** A refused alias leaves the old one. */
ZUM_API ZumStatus ZumKBSetInfo(ZumKB kb, const ZumKBSetInfoArgs* args);

typedef struct ZumKBGetInfoArgs {
  ZUM_COMPLETION_HEAD;
} ZumKBGetInfoArgs;

typedef struct ZumKBGetInfoResult {
  ZUM_RECORD_HEAD;
  ZumSession session; /**< That opened it. */
  ZumKB kb;
  void* user_data;
  const char* path; /**< As the library keeps it: with '/' separators. */
  const char* alias;
  ZumBoolean read_only;
} ZumKBGetInfoResult;

/** `out` may be null, for a completion callback alone. */
ZUM_API ZumStatus ZumKBGetInfo(ZumKB kb, const ZumKBGetInfoArgs* args, ZumKBGetInfoResult** out);
ZUM_API ZumStatus ZumKBGetInfoFree(ZumKBGetInfoResult* result);

/** Has either a query or a query map. */
typedef struct ZumKBSaveQueryArgs {
  ZUM_RECORD_HEAD;
  const char* name;  /**< Required; "alias:name" must name this knowledge base. Neither ':' nor a line break after. */
  const char* query; /**< Its own topics are written out through `kbs`. Without a line break. */
  ZumQParser parser; /**< Null for the session's default. */
  uint16_t map_count;
  const ZumQueryMapEntry* const* map;
  uint16_t kb_count; /**< 0 for the session's default knowledge bases. */
  const ZumKB* kbs;
  /**
   * Null makes the topic a top-level one. Else the topic is added to this parent's sub-topics; a parent that does not
   * exist yet is made, as a top-level topic. A parent that exists but is not top-level is refused.
   */
  const char* parent;
} ZumKBSaveQueryArgs;

/**
 * Saves a query as a topic, replacing one of that name. The query keeps the names of the topics that it uses, which are
 * looked up when the saved topic is, so that it follows their changes. Answers `ZUM_ERROR_ACCESS_DENIED` for a
 * knowledge base that cannot be changed, and `ZUM_ERROR_BAD_ARGUMENT` for a name of another knowledge base, a parent
 * that is refused, and, in a text file, a name that holds ':' or a line break or begins with '#'; and
 * `ZUM_ERROR_TOO_LARGE` for a query that is written, each word with its operator, longer than 65,535 bytes. A text
 * file is replaced as a whole, so a failure leaves it as it was.
 */
ZUM_API ZumStatus ZumKBSaveQuery(ZumKB kb, const ZumKBSaveQueryArgs* args);

typedef struct ZumKBDeleteArgs {
  ZUM_RECORD_HEAD;
  const char* name;   /**< Required. */
  const char* parent; /**< Whose sub-topics lose it; null for `ZUM_KB_ROOT_TOPIC`. */
} ZumKBDeleteArgs;

/**
 * Deletes a topic, and its name from its parent's sub-topics; a parent left without any is deleted as well. Answers
 * `ZUM_ERROR_BAD_ARGUMENT` for a topic that does not exist, and `ZUM_ERROR_ACCESS_DENIED` as `ZumKBSaveQuery` does.
 */
ZUM_API ZumStatus ZumKBDelete(ZumKB kb, const ZumKBDeleteArgs* args);

#ifdef __cplusplus
}
#endif

#endif
