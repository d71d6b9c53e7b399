/* The occurrence qualifier of a collection: a test that each occurrence of a qualified query word must pass. */
#ifndef ZUM_QUALIFY_H
#define ZUM_QUALIFY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One occurrence of a word. 36 bytes on a 32-bit machine. */
typedef struct FwQualifyArgs {
  uint16_t size; /**< `sizeof` this record. */
  uint16_t version;
  void* session;      /**< The handle of the collection's session. */
  void* collection;   /**< The collection's handle. */
  uint32_t operand;   /**< What the query attached to the word; never 0. */
  uint32_t qualify;   /**< The Qualify value that the occurrence was indexed with. */
  uint32_t document;  /**< The document's id. */
  uint32_t position;  /**< The word's number in the document, if the index counts words; else 0. */
  uint16_t paragraph; /**< These three are 0 if the index counts words. */
  uint16_t sentence;
  uint16_t word;
  uint16_t reserved;
} FwQualifyArgs;

/** The occurrence counts unless the answer is 0. */
typedef int16_t (*ZumQualifyCallback)(void* user_data, FwQualifyArgs* args);

/* The library's own tests, which may stand in the place of a callback. */
#define ZUM_QUALIFY_EQUAL ((ZumQualifyCallback)(intptr_t)-1)       /**< The Qualify value is the operand. */
#define ZUM_QUALIFY_ANY_BIT ((ZumQualifyCallback)(intptr_t)-2)     /**< The two have a bit in common. */
#define ZUM_QUALIFY_NOTES_FIELD ((ZumQualifyCallback)(intptr_t)-3) /**< The word lies in field number operand - 1. */

#ifdef __cplusplus
}
#endif

#endif
