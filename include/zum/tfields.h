/*
 * TFields: a value for each document, kept in memory. Queries and searches can name them, and they are read like any
 * field. A handle lasts until its field or its session is freed.
 */
#ifndef ZUM_TFIELDS_H
#define ZUM_TFIELDS_H

#include "zum/basics.h"
#include "zum/query_maps.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What a field holds for a document. */
enum { ZUM_TFIELD_BITS = 1, ZUM_TFIELD_SCORES = 2 };

/** The room that the name of a numbered field needs. */
enum { ZUM_TFIELD_NUMBER_SIZE = 8 };

typedef struct ZumTFieldNewArgs {
  ZUM_RECORD_HEAD;
  /**
   * "$name"; or null for a numbered field; or an empty text in `ZUM_TFIELD_NUMBER_SIZE` bytes, which get the name of a
   * numbered field, such as "#0001". A name is never written to.
   */
  char* name;
  int32_t values;   /**< A `ZUM_TFIELD_` value; bits by default. */
  ZumTField source; /**< A field whose values it starts with. */
  uint8_t reserved;
} ZumTFieldNewArgs;

/** A field whose values the application writes. `out` may be null. */
ZUM_API ZumStatus ZumTFieldNew(ZumSession session, ZumTField* out, const ZumTFieldNewArgs* args);

/** Has either a query or a query map. */
typedef struct ZumTFieldBoundNewArgs {
  ZUM_RECORD_HEAD;
  char* name;        /**< As in `ZumTFieldNewArgs`. */
  int32_t values;    /**< By default scores if the query's top operator grades, else bits. */
  ZumQParser parser; /**< Null for the session's default. */
  const char* query;
  uint16_t map_count;
  const ZumQueryMapEntry* const* map;
  uint8_t reserved;
  uint16_t kb_count; /**< The knowledge bases in which the query's topics are looked for. */
  const ZumKB* kbs;
} ZumTFieldBoundNewArgs;

/** A field whose values are a query's scores, which are worked out as searches need them. */
ZUM_API ZumStatus ZumTFieldBoundNew(ZumSession session, ZumTField* out, const ZumTFieldBoundNewArgs* args);

/** The `cursor` after the last run. */
enum { ZUM_TFIELD_END = -1 };

typedef struct ZumTFieldIterateArgs {
  ZUM_RECORD_HEAD;
  void* reserved1;
  void* reserved2;
  ZumDocId first; /**< These three are filled in; they are 0 after the last run. */
  uint32_t count;
  uint8_t value;
  int32_t cursor; /**< 0 to start, and then as the last call left it. */
} ZumTFieldIterateArgs;

/** The next run of consecutive documents that have one value. A call after the end fails. */
ZUM_API ZumStatus ZumTFieldIterate(ZumSession session, ZumTField field, ZumTFieldIterateArgs* args);

typedef struct ZumTFieldRange {
  ZUM_RECORD_HEAD; /**< Not looked at. */
  ZumDocId first;
  uint32_t count;
  uint8_t value; /**< 0 removes the values. */
} ZumTFieldRange;

ZUM_API ZumStatus ZumTFieldWriteRange(ZumSession session, ZumTField field, const ZumTFieldRange* range);

/** `ZUM_ERROR_NOT_LISTED` for a field that another session has made. */
ZUM_API ZumStatus ZumTFieldFree(ZumSession session, ZumTField field);

#ifdef __cplusplus
}
#endif

#endif
