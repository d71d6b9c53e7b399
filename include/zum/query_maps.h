/* Query maps: one query made of several, each required, excluded or weighted. */
#ifndef ZUM_QUERY_MAPS_H
#define ZUM_QUERY_MAPS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The special weights. */
enum { ZUM_WEIGHT_REQUIRED = -1, ZUM_WEIGHT_EXCLUDED = -2, ZUM_WEIGHT_FULL = 100 };

typedef struct ZumQueryMapEntry {
  const char* query; /**< An entry whose query is null or blank is skipped. */
  ZumQParser parser; /**< By default `ZUM_PARSER_SIMPLE`. */
  int16_t weight;    /**< 0 to `ZUM_WEIGHT_FULL`, `ZUM_WEIGHT_REQUIRED` or `ZUM_WEIGHT_EXCLUDED`. */
  uint16_t reserved;
} ZumQueryMapEntry;

/** What is done with each entry. */
enum {
  ZUM_QUERY_MAP_EXPAND = 1, /**< It is expanded through the knowledge bases. */
  ZUM_QUERY_MAP_PARSE = 2   /**< It is parsed, and written with all its operators. */
};

typedef struct ZumQueryMapArgs {
  ZUM_RECORD_HEAD;
  uint32_t mode;        /**< A `ZUM_QUERY_MAP_` value. */
  uint16_t entry_count; /**< 1 to 65534. */
  const ZumQueryMapEntry* const* entries;
  int16_t kb_count; /**< 0 for the session's default knowledge bases, or `ZUM_NO_HANDLES`. */
  const ZumKB* kbs;
} ZumQueryMapArgs;

typedef struct ZumQueryMapResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  const char* query; /**< For `ZUM_PARSER_TOPICS`. Empty when every entry was skipped. */
} ZumQueryMapResult;

/**
 * Writes the map as one query. Answers `ZUM_ERROR_MISSING_ARGUMENT` without `entries` or `out`, and
 * `ZUM_ERROR_TOO_LARGE` for an entry that grows beyond about 32,000 characters.
 */
ZUM_API ZumStatus ZumQueryMap(ZumSession session, const ZumQueryMapArgs* args, ZumQueryMapResult** out);
ZUM_API ZumStatus ZumQueryMapFree(ZumQueryMapResult* result);

#ifdef __cplusplus
}
#endif

#endif
