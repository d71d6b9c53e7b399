/* How a document's text and tokens pass between the library and an application or gateway. */
#ifndef ZUM_STREAMS_H
#define ZUM_STREAMS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The types of stream items, each with the member of the item's `value` that it uses. */
enum {
  ZUM_ITEM_END = -1,           /**< The document ends here. No value. */
  ZUM_ITEM_LINE = 257,         /**< `text`: a line without its line end. */
  ZUM_ITEM_BLOCK = 258,        /**< `block` */
  ZUM_ITEM_ABANDON = 299,      /**< The document is not to be indexed. No value. */
  ZUM_ITEM_PARAGRAPH = 301,    /**< `text` */
  ZUM_ITEM_SENTENCE_END = 302, /**< `text` */
  ZUM_ITEM_WORD = 303,         /**< `text` */
  ZUM_ITEM_PUNCTUATION = 304,  /**< `text` */
  ZUM_ITEM_NEWLINE = 305,      /**< `text` */
  ZUM_ITEM_WHITE = 306,        /**< `text` */
  ZUM_ITEM_TAB = 307,          /**< `text` */
  ZUM_ITEM_WORD_RECORD = 308,  /**< `word` */
  ZUM_ITEM_MARKUP = 309,       /**< `text` */
  ZUM_ITEM_HIT = 313,          /**< `hit` */
  ZUM_ITEM_FIELD = 340,        /**< `field` */
  ZUM_ITEM_ZONE = 341          /**< `zone` */
};

/** The `flags` of a zone item. */
enum { ZUM_ZONE_BEGIN = 0, ZUM_ZONE_END = 1, ZUM_ZONE_MARKED = 2 };

/** One piece of a document. 20 bytes on a 32-bit machine. */
typedef struct PtlStreamItem {
  int16_t type; /**< One of `ZUM_ITEM_...`. */
  union {
    const char* text; /**< NUL-terminated. */
    struct {
      size_t length;
      const char* text; /**< Needs no NUL. */
    } block;
    struct {
      size_t length;
      const char* text;
      size_t offset; /**< Of the hit, in the text delivered so far. */
    } hit;
    struct {
      const char* text;
      uintptr_t qualify;
      uintptr_t location;
      uint8_t same_position; /**< Not 0: the word shares the position of the word before it. */
      uint8_t has_values;    /**< Not 0: `qualify` and `location` are given. */
    } word;
    struct {
      const char* name;
      intptr_t number; /**< The value, when there is no `text`. */
      size_t length;   /**< 0: the text ends at its NUL. */
      const char* text;
    } field;
    struct {
      const char* name;
      int16_t flags; /**< Of `ZUM_ZONE_...`. */
    } zone;
  } value;
} PtlStreamItem;

/**
 * What one read of a stream hands out. The record, its items and their texts remain their maker's, and must stay as
 * they are until the next call on the stream. 16 bytes on a 32-bit machine.
 */
typedef struct PtlStreamItems {
  uint16_t size; /**< `sizeof` this record. */
  uint16_t version;
  uint16_t item_size; /**< The distance from one item to the next; 0 means `sizeof(PtlStreamItem)`. */
  int32_t item_count; /**< 0 ends the stream. */
  PtlStreamItem* items;
} PtlStreamItems;
typedef PtlStreamItems PtlStreamBlock;

/** Stands for the document being read, in calls of `ZumPtlDocRead`. 16 bytes on a 32-bit machine. */
typedef struct PtlDocContext {
  void* instance; /**< These three are the library's own. */
  void* list;
  int32_t document;
  void* collection; /**< The collection's handle, where it is known. */
} PtlDocContext;

/** What a gateway's StreamNew is asked to open. 40 bytes on a 32-bit machine. */
typedef struct PtlStreamNewArgs {
  uint16_t size; /**< `sizeof` this record. */
  uint16_t version;
  void* gateway_session; /**< The word that the gateway's SessionNew stored. */
  void* session;         /**< The session's handle. */
  void* reserved1;
  void* collection; /**< The collection's handle. */
  const char* field;
  const char* key;        /**< Of the document, in the gateway's character set. */
  PtlDocContext* context; /**< Valid until the stream is freed. */
  void* reserved2;
  int32_t marked; /**< 1 when the reader of the document has marked its list. */
} PtlStreamNewArgs;

/**
 * An application's own source of tokens, which takes the place of the library's filters and lexer: it delivers words,
 * sentence ends, paragraphs, fields and zones in the library's internal character set. The routines answer 0 for
 * success, and may call the library. 20 bytes on a 32-bit machine.
 */
typedef struct ZumTokenStream {
  uint16_t size; /**< `sizeof` this record; set by the library. */
  uint16_t version;
  void* data; /**< The first argument of the routines. */
  /** Required. Starts a document, even when the one before was not read to its end. `document` lasts as long. */
  int16_t (*open)(void* data, PtlDocContext* document);
  /** Required. Hands out the document's next items. */
  int16_t (*read)(void* data, PtlStreamItems** items);
  /** Optional. The last call on the stream. */
  int16_t (*close)(void* data);
} ZumTokenStream;

/**
 * The document-stream hook of a session, called whenever the library needs another token stream. It fills in the
 * cleared record `stream`, which has `size` bytes, and answers 0. After any other answer the record is not used.
 */
typedef int16_t (*ZumDocStreamHook)(void* user_data, ZumTokenStream* stream, int16_t size);

#ifdef __cplusplus
}
#endif

#endif
