/* Searches: making them, following their progress, and reading their results. */
#ifndef ZUM_SEARCHES_H
#define ZUM_SEARCHES_H

#include "zum/basics.h"
#include "zum/query_maps.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The notices of a search, besides `ZUM_NOTICE_ERROR`. */
enum {
  ZUM_SEARCH_FINISHED = 0x0002, /**< It has ended or, if it is continuous, searched all that there is for now. */
  ZUM_SEARCH_PROGRESS = 0x0004, /**< A partition has been searched. */
  ZUM_SEARCH_DELETED = 0x0008,  /**< Results have been taken out. */
  ZUM_SEARCH_MERGED = 0x0010,   /**< After `ZumSearchMerge`. */
  ZUM_SEARCH_ALL_NOTICES = 0x001F
};

/** Concerning the `maximum` of results. */
enum {
  ZUM_NO_LIMIT = -1,
  ZUM_DEFAULT_MAXIMUM = 500,
  ZUM_MAX_SORTED_RESULTS = 15000 /**< The most that a search keeps when it sorts by a field. */
};

/** A notice. In callback mode the three counts are those of one partition. */
typedef struct ZumSearchStatusArgs {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumSearch search;
  ZumStatus status; /**< Of `ZUM_NOTICE_ERROR`, which has none of the fields after `notice`. */
  uint16_t notice;  /**< One of the notices. */
  int32_t result_count;
  int32_t found_count;       /**< With the documents that the maximum keeps out. */
  int32_t searched_count;    /**< The documents that passed the restriction. */
  uint16_t progress;         /**< 0 to 1000. */
  int32_t hit_count;         /**< In callback mode, the length of the two arrays, which are valid during the call. */
  const ZumDocId* documents; /**< In the order that was asked for. */
  const uint8_t* scores;
  int32_t first_changed; /**< The first position that has changed since the last notice, or -1. */
} ZumSearchStatusArgs;

/** Any answer but 0 stops the search. */
typedef int16_t (*ZumSearchCallback)(void* user_data, const ZumSearchStatusArgs* args);

/** At most one of the three restrictions may be given, and one of the three kinds of query. */
typedef struct ZumSearchNewArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  ZumSearch previous;            /**< Searches only what that one has found, unless it was in callback mode. */
  ZumTField restriction_field;   /**< Searches only the documents that are not 0 in it. */
  const char* restriction_query; /**< Searches only the documents that this query finds. */
  ZumQParser restriction_parser; /**< By default the session's. */
  ZumTField query_field;         /**< Its values are the scores. */
  const char* query;             /**< Without any query, every document is found. */
  ZumQParser parser;             /**< By default the session's. */
  uint16_t map_count;
  const ZumQueryMapEntry* const* map; /**< A query map in place of the query. */
  uint8_t reserved1;
  uint8_t minimum_score; /**< 1 to 100; 0 is 1. */
  int32_t maximum;       /**< Of the results that are kept: 0 for `ZUM_DEFAULT_MAXIMUM`, or `ZUM_NO_LIMIT`. */
  const char* sort;      /**< Up to eight pairs of a field and "asc" or "desc"; by default "score desc". */
  ZumSearchCallback callback;
  void* callback_data;
  uint16_t notice_mask;    /**< By default `ZUM_SEARCH_ALL_NOTICES`. */
  ZumBoolean background;   /**< `ZUM_YES` returns at once; the search advances in `ZumService`. */
  ZumBoolean continuous;   /**< With `background`: documents that are added later are searched too. */
  ZumBoolean flush_on_add; /**< With `ZUM_NO`, hits after the first partition's show only after `ZumSearchMerge`. */
  void* reserved2;
  ZumBoolean callback_mode; /**< `ZUM_YES` keeps no results, but hands each partition's hits to the callback. */
  int16_t collection_count; /**< 0 for the session's default collections, or `ZUM_NO_HANDLES`. */
  const ZumCollection* collections;
  int16_t kb_count; /**< Likewise, for the knowledge bases in which the names of topics are looked up. */
  const ZumKB* kbs;
} ZumSearchNewArgs;

typedef struct ZumSearchGetInfoArgs {
  ZUM_COMPLETION_HEAD;
  ZumBoolean list_collections; /**< `ZUM_YES` asks for the result's `collections`, */
  ZumBoolean list_kbs;         /**< and for its `kbs`. */
} ZumSearchGetInfoArgs;

/** To be freed with `ZumSearchGetInfoFree`, before the search is. In callback mode the three counts are 0. */
typedef struct ZumSearchGetInfoResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumSearch search;
  void* user_data;
  ZumTField restriction_field; /**< The field that stands for all that restricts the search; empty for none. */
  ZumTField query_field;       /**< The field of its scores; empty without a query. */
  int32_t maximum;             /**< `INT32_MAX` for no limit. */
  int32_t result_count;        /**< The results have the positions from 0 to one less. */
  int32_t found_count;         /**< With the documents that the maximum keeps out. */
  int32_t searched_count;      /**< The documents that passed the restriction. */
  uint16_t progress;           /**< 0 to 1000, and at most 990 until the search has finished. */
  ZumBoolean continuous;
  ZumBoolean flush_on_add;
  void* reserved;
  ZumBoolean callback_mode;
  ZumBoolean unmerged; /**< Whether `ZumSearchMerge` has anything to do. */
  uint16_t notice_mask;
  uint16_t collection_count;
  const ZumCollection* collections; /**< With the members of a virtual collection in its place. */
  uint16_t kb_count;
  const ZumKB* kbs;
} ZumSearchGetInfoResult;

/** Whatever is null or 0 stays as it is. */
typedef struct ZumSearchSetInfoArgs {
  ZUM_RECORD_HEAD;
  void* user_data;
  int32_t maximum;         /**< Can only be lowered, which tells from the next merge on. */
  ZumBoolean flush_on_add; /**< Turning it on with `ZUM_YES` merges at once. Not in callback mode. */
  ZumBoolean stop;         /**< `ZUM_YES` ends the search before its next partition. Its results stay. */
  uint16_t notice_mask;
} ZumSearchSetInfoArgs;

/**
 * Makes a search and, unless it is for the background, runs it to its end. `*out` is null after every failure; test
 * it, as the status may be positive then. `ZUM_RESULTS_CAPPED` is a success with `ZUM_MAX_SORTED_RESULTS` as the
 * maximum. Answers `ZUM_ERROR_QUERY_SYNTAX` for a bad query, `ZUM_ERROR_TOO_LARGE` for one longer than 65,535 bytes,
 * `ZUM_ERROR_BAD_HANDLE` for a parser that has been freed, `ZUM_ERROR_BAD_ARGUMENT` for a bad sort order or a
 * combination that is not allowed, and `ZUM_ERROR_MISSING_ARGUMENT` for callback mode without a callback. A collection
 * that is down or in repair has no hits, but one whose partitions cannot be listed gives `ZUM_ERROR_COLLECTION_FILES`.
 * `ZUM_RESULTS_INCOMPLETE` is a success that tells of such a collection, or of a damaged partition, that was left out,
 * or of a query word whose list in a partition was cut at its size limit, or was too long to combine.
 */
ZUM_API ZumStatus ZumSearchNew(ZumSession session, ZumSearch* out, const ZumSearchNewArgs* args);

/** Stops and frees the search. Its callback is not called any more. */
ZUM_API ZumStatus ZumSearchFree(ZumSearch search);

/**
 * `out` may be null when a completion callback takes the result. `ZUM_RESULTS_INCOMPLETE` is a success that tells, as
 * `ZumSearchNew` does, that the search has so far left out a damaged partition or a collection that is down or in
 * repair, which a search in the background may have met only after `ZumSearchNew` returned.
 */
ZUM_API ZumStatus ZumSearchGetInfo(ZumSearch search, const ZumSearchGetInfoArgs* args, ZumSearchGetInfoResult** out);
ZUM_API ZumStatus ZumSearchGetInfoFree(ZumSearchGetInfoResult* result);

/** When one setting fails, those before it stay applied. */
ZUM_API ZumStatus ZumSearchSetInfo(ZumSearch search, const ZumSearchSetInfoArgs* args);

/** Lets the hits that were found since the last merge take their places among the results. Not in callback mode. */
ZUM_API ZumStatus ZumSearchMerge(ZumSearch search);

/**
 * The document at a position, from 0, and its score; either output may be null. This and the next function answer
 * `ZUM_ERROR` for what is not among the results, and `ZUM_ERROR_BAD_HANDLE` in callback mode.
 */
ZUM_API ZumStatus ZumSearchNthToDocId(ZumSearch search, int32_t position, ZumDocId* document, uint8_t* score);
ZUM_API ZumStatus ZumSearchDocIdToNth(ZumSearch search, ZumDocId document, int32_t* position);

#ifdef __cplusplus
}
#endif

#endif
