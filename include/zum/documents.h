/* The fields of documents, their keys, and their text. */
#ifndef ZUM_DOCUMENTS_H
#define ZUM_DOCUMENTS_H

#include "zum/basics.h"
#include "zum/streams.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The forms in which a field is read or written. */
enum { ZUM_FIELD_INTEGER = 1, ZUM_FIELD_BYTES = 2, ZUM_FIELD_TEXT = 3 };

/** The field that holds a document's key. */
#define ZUM_DOC_KEY "ZumPtlKey"

typedef struct ZumDocWriteArgs {
  ZUM_COMPLETION_HEAD;
  ZumDocId document;
  const char* field; /**< Required. */
  int32_t mode;      /**< A `ZUM_FIELD_` value. */
  int32_t integer;
  uint32_t length;  /**< Of the bytes. */
  const void* data; /**< The bytes, or the NUL-terminated text. */
} ZumDocWriteArgs;

ZUM_API ZumStatus ZumDocWrite(ZumSession session, const ZumDocWriteArgs* args);

enum { ZUM_DEFAULT_TEXT_SIZE = 1024, ZUM_MAX_TEXT_SIZE = 16384 };

typedef struct ZumDocReadArgs {
  ZUM_COMPLETION_HEAD;
  ZumDocId document;
  const char* field; /**< Required. */
  int32_t mode;      /**< A `ZUM_FIELD_` value. */
  /** Of `buffer`. A text, with or without one, is cut to fit it with its NUL; 0 then means `ZUM_DEFAULT_TEXT_SIZE`. */
  uint32_t buffer_size;
  void* buffer; /**< Without one, the value is part of the result. */
} ZumDocReadArgs;

typedef struct ZumDocReadResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumDocId document;
  const char* field;
  int32_t mode;
  uint32_t length;    /**< Of the whole bytes, at least 1; or of the text as delivered, with its NUL. */
  uint32_t delivered; /**< The bytes at `data`. */
  void* data;
  int32_t integer;
  ZumBoolean owns_data; /**< `ZUM_YES` when `data` goes with the result, else 0. */
} ZumDocReadResult;

/**
 * A field that the document lacks reads as an empty text, and fails in the other forms. `ZUM_ERROR_TOO_LARGE` for a
 * text and a size above `ZUM_MAX_TEXT_SIZE`.
 */
ZUM_API ZumStatus ZumDocRead(ZumSession session, const ZumDocReadArgs* args, ZumDocReadResult** out);
ZUM_API ZumStatus ZumDocReadFree(ZumDocReadResult* result);

/* Fields that only a batch can read. */
#define ZUM_DOC_ID "_ZumDocId"     /**< The document's id, in decimal. */
#define ZUM_DOC_TYPE "_ZumDosType" /**< The first three characters of its file's extension. */

enum { ZUM_DEFAULT_VALUE_SIZE = 132, ZUM_MAX_BATCH_VALUES = 65536 };

/** Names the documents either by a search and positions, or by ids. The record may end before `value_size`. */
typedef struct ZumDocReadBatchArgs {
  ZUM_COMPLETION_HEAD;
  ZumSearch search;
  int32_t first_position;  /**< From 0. */
  uint32_t position_count; /**< Fewer are read when the results end. */
  uint32_t document_count;
  const ZumDocId* documents;
  uint16_t field_count;
  const char* const* fields;
  uint16_t value_size; /**< Each value is cut to fit it with its NUL. */
} ZumDocReadBatchArgs;

typedef struct ZumDocReadBatchResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  uint32_t document_count;
  uint32_t field_count;
  const char* const* values; /**< All fields of the first document, then those of the next. */
  void* reserved;
} ZumDocReadBatchResult;

/** Reads fields as texts. `ZUM_ERROR_TOO_LARGE` for more than `ZUM_MAX_BATCH_VALUES` of them. */
ZUM_API ZumStatus ZumDocReadBatch(ZumSession session, const ZumDocReadBatchArgs* args, ZumDocReadBatchResult** out);
ZUM_API ZumStatus ZumDocReadBatchFree(ZumDocReadBatchResult* result);

typedef struct ZumDocDeleteArgs {
  ZUM_RECORD_HEAD;
  uint32_t count;
  const ZumDocId* documents;
} ZumDocDeleteArgs;

/** Submits the documents' keys to their collections for deletion by background work. Unknown ids are passed over. */
ZUM_API ZumStatus ZumDocDelete(ZumSession session, const ZumDocDeleteArgs* args);

/** Has either a key or a document. */
typedef struct ZumDocMapArgs {
  ZUM_COMPLETION_HEAD;
  ZumCollection collection; /**< Null for any that is open. */
  const char* key;
  ZumDocId document;
} ZumDocMapArgs;

typedef struct ZumDocMapResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumCollection collection;
  const char* key;
  ZumDocId document;
} ZumDocMapResult;

/** Finds the document of a key, or the key of a document; else `ZUM_ERROR_NOT_FOUND`. */
ZUM_API ZumStatus ZumDocMap(ZumSession session, const ZumDocMapArgs* args, ZumDocMapResult** out);
ZUM_API ZumStatus ZumDocMapFree(ZumDocMapResult* result);

/** What a document stream delivers. A kind that the document cannot give falls back to the text, with or without hits,
 * and a kind with hits to the text alone when the query has none in the document.
 */
enum {
  ZUM_STREAM_TEXT = 0,           /**< The text as it was indexed, without markup. */
  ZUM_STREAM_HITS = 1,           /**< The same, with each word that matches the query as an item of its own. */
  ZUM_STREAM_CONVERTED = 2,      /**< The external converter's form of the document's file. */
  ZUM_STREAM_CONVERTED_HITS = 3, /**< The same, followed by hits that have no text. */
  ZUM_STREAM_RAW = 4,            /**< The bytes of the document's one text field. */
  ZUM_STREAM_MARKUP = 128,       /**< As `ZUM_STREAM_TEXT`, with the markup. */
  ZUM_STREAM_MARKUP_HITS = 129
};

typedef struct ZumDocStreamNewArgs {
  ZUM_RECORD_HEAD;
  int32_t kind;     /**< A `ZUM_STREAM_` value. */
  ZumSearch search; /**< Whose hits are marked. Once it is freed, the stream can only be freed. */
  ZumTField query;  /**< A bound field whose hits are marked in place of the search's. */
  int32_t position; /**< Among the search's results, from 0, when `document` is 0. */
  ZumDocId document;
} ZumDocStreamNewArgs;

ZUM_API ZumStatus ZumDocStreamNew(ZumSession session, ZumDocStream* out, const ZumDocStreamNewArgs* args);
ZUM_API ZumStatus ZumDocStreamFree(ZumDocStream stream);

enum { ZUM_DEFAULT_READ_SIZE = 4096, ZUM_READ_NOTHING = -2 };

typedef struct ZumDocStreamReadArgs {
  ZUM_RECORD_HEAD;
  /** Words are not cut to fit it. The converted and raw kinds deliver whole blocks, and may exceed it. */
  int32_t max_characters;
  ZumCompletionCallback completion;
  void* completion_data;
} ZumDocStreamReadArgs;

typedef struct ZumDocStreamReadResult {
  ZUM_RECORD_HEAD;
  ZumSession session;
  ZumDocStream stream;
  ZumSearch search;
  int32_t kind; /**< The one in use. */
  ZumDocId document;
  uint16_t item_size;
  uint16_t reserved;
  uint16_t item_count;
  /** Of the types `ZUM_ITEM_BLOCK`, `ZUM_ITEM_HIT` and, last of the document, `ZUM_ITEM_END`. */
  const PtlStreamItem* items;
} ZumDocStreamReadResult;

/**
 * The next piece of the document, into `out`, which is required. `ZUM_TOKEN_TOO_LONG` when that is one token of more
 * than `max_characters`.
 */
ZUM_API ZumStatus ZumDocStreamRead(ZumDocStream stream, const ZumDocStreamReadArgs* args, ZumDocStreamReadResult** out);
ZUM_API ZumStatus ZumDocStreamReadFree(ZumDocStreamReadResult* result);

#ifdef __cplusplus
}
#endif

#endif
