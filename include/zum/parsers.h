/* Query parsers: the options with which the text of a query is read. */
#ifndef ZUM_PARSERS_H
#define ZUM_PARSERS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/** As a `stop_list`: none. As an operator: the same as the empty text. */
#define ZUM_QPARSER_NONE ((const char*)(intptr_t)-1)
/** As a `stop_list`: the installation's. */
#define ZUM_INSTALLED_STOP_LIST ((const char*)(intptr_t)-2)

/** Whatever is null or 0 is as in the base parser. An empty operator, field or zone list is none. */
typedef struct ZumQParserNewArgs {
  ZUM_RECORD_HEAD;
  ZumQParser base;                /**< By default `ZUM_PARSER_SIMPLE`. It is not needed afterwards. */
  const char* leaf_operator;      /**< Of a bare word, such as "<Many><Word>". */
  const char* phrase_operator;    /**< Of adjacent words, such as "<Near/5>". */
  const char* combining_operator; /**< Of a list with commas. */
  const char* default_field;      /**< Of comparisons that name none. In the library's own character set, */
  const char* zone_list;          /**< as is this: the zones in which the query is searched, as "(title, body)". */
  ZumBoolean automatch;           /**< Bare words are first looked up as the names of topics. */
  ZumBoolean autowild;            /**< A bare word with '*' or '?' is a wildcard. */
  ZumBoolean autohyphen;          /**< The hyphens of a bare word are optional. */
  ZumBoolean autoop;              /**< The names of operators need no angle brackets. */
  ZumBoolean split_words;         /**< A bare or quoted word with inner punctuation is the phrase of its pieces,
                                       cut as the index cuts words; a field's name or value and a word operator's
                                       operand stay whole. `ZUM_PARSER_SIMPLE` does so, and has `autohyphen` too. */
  ZumBoolean accrue_weights;      /**< The operands of Accrue are weighted by their number. */
  ZumBoolean force_case;          /**< Words match only in the case in which they are written. */
  ZumBoolean force_many;          /**< Proximity operators score by the number of their matches. */
  ZumBoolean force_order;         /**< Their operands must occur in the order in which they are written. */
  ZumBoolean words_only;          /**< There are no operators, and all punctuation just separates words. */
  /** A data file of words to skip, one a line. A compiled NAME.stc beside it is used unless it is older. */
  const char* stop_list;
} ZumQParserNewArgs;

/**
 * Makes a parser, which any session of the instance may use, and which is freed with `session` at the latest. Answers
 * `ZUM_ERROR_FILE_NOT_FOUND` for a missing stop list, and `ZUM_ERROR` for an unknown operator.
 */
ZUM_API ZumStatus ZumQParserNew(ZumSession session, ZumQParser* out, const ZumQParserNewArgs* args);

/** Searches that were made with it are not affected. Answers `ZUM_ERROR_BAD_ARGUMENT` for a built-in parser. */
ZUM_API ZumStatus ZumQParserFree(ZumQParser parser);

#ifdef __cplusplus
}
#endif

#endif
