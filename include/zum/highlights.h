/* The words that made a document a hit, and their places in a text that the application holds. */
#ifndef ZUM_HIGHLIGHTS_H
#define ZUM_HIGHLIGHTS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZUM_HIGHLIGHT_POSITIONS = 0,     /**< Every hit, by position and without its word. */
  ZUM_HIGHLIGHT_WORDS = 3,         /**< The same with the words. */
  ZUM_HIGHLIGHT_DISTINCT_WORDS = 4 /**< One hit for each word. */
};

typedef struct ZumHighlightReadArgs {
  ZUM_COMPLETION_HEAD;
  int32_t mode; /**< A `ZUM_HIGHLIGHT_` value. */
  ZumSearch search;
  /** A bound field whose hits are wanted in place of the search's: by default the one that ranks its results, which is
   * the restriction's when the search has no query. `ZUM_ERROR_MISSING_ARGUMENT` when neither gives one. */
  ZumTField query;
  int32_t position; /**< Among the search's results, from 0, when `document` is 0. */
  ZumDocId document;
} ZumHighlightReadArgs;

typedef struct ZumHighlightHit {
  const struct ZumHighlightHit* next;
  uint32_t position; /**< The word's number, or paragraph << 16 | sentence << 8 | word: see `word_numbers`. */
  const char* text;  /**< Null without the words. */
  uint32_t value;    /**< With the words, the word's row in the index; else the Location that it was indexed with. */
  int16_t length;    /**< Of the word. */
} ZumHighlightHit;

/* The parts of a place that `ZumHighlightKV` has found. */
#define ZUM_PLACE_OFFSET(place) ((place)&0xFFFFFFu)
#define ZUM_PLACE_LENGTH(place) ((place) >> 24)

typedef struct ZumHighlightReadResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumSearch search;
  ZumTField query;
  ZumDocId document;
  int32_t mode;
  int32_t hit_count;
  const ZumHighlightHit* hits;
  int32_t place_count;    /**< Found by the last `ZumHighlightKV`. */
  const uint32_t* places; /**< Valid until the next one. */
  void* scanner;          /**< The library's own. */
  int32_t word_numbers;   /**< 1 when the document's index numbers its words. */
} ZumHighlightReadResult;

ZUM_API ZumStatus ZumHighlightRead(ZumSession session, const ZumHighlightReadArgs* args, ZumHighlightReadResult** out);
ZUM_API ZumStatus ZumHighlightReadFree(ZumHighlightReadResult* result);

/**
 * Finds the hits in the next chunk of the document's text, and leaves in the result their byte offsets from the start
 * of that chunk, and their lengths. Chunks must end between words. After a failure the next chunk counts as the first.
 */
ZUM_API ZumStatus ZumHighlightKV(ZumHighlightReadResult* result, const char* text, int32_t length);

/** The directory of the external converter. Fails when there is none, or it does not fit with its NUL. */
ZUM_API ZumStatus ZumFiltersDirectory(ZumSession session, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
