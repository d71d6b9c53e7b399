/*
 * Profiles score one document at a time against many stored queries. One caller at a time uses a profile, and it is
 * destroyed before its session is freed. Texts are not character-mapped.
 */
#ifndef ZUM_PROFILES_H
#define ZUM_PROFILES_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Profile Profile;

/** The profile's own prefix syntax, such as `(Accrue 30 "word", 'stem'/Many, !title:%wild*%, [SIZE > "9"])`. */
#define ZUM_PARSER_PROFILE ((ZumQParser)(intptr_t)-101)

enum {
  PRF_NOT_PARSED = 1,    /**< The text is no query of the session's parser. */
  PRF_ERROR_CREATE = -11 /**< The profile could not be made. */
};

/** A piece of a document. Codes other than those named here are passed over. */
typedef struct PrfTokenItem {
  int16_t code; /**< 301 ends a paragraph and 302 a sentence; the others are named with their values. */
  union {
    const char* text; /**< 257, a line to be cut into words; 303, a word. */
    struct {
      size_t length;
      const char* text;
    } block; /**< 258, text to be cut into words. */
    struct {
      const char* text;
      void* reserved[2];
      uint8_t same_position; /**< Not 0: it shares the position of the word before it. */
    } word;                  /**< 308. */
    struct {
      const char* name;
      intptr_t number; /**< The value when there is no text. */
      size_t length;   /**< 0: the text ends at its NUL. */
      const char* text;
    } field; /**< 340, the value of a field. */
    struct {
      const char* name;
      int16_t flags; /**< 0 at its start, 1 at its end. */
    } zone;          /**< 341. */
  } value;
} PrfTokenItem;

/** A stored query. It belongs to its profile. */
typedef struct ProfileQuery {
  void* reserved[2];
  uint32_t reserved_stamp;
  uint16_t reserved_words[2];
  uint8_t kind;              /**< Always 1. */
  uint8_t score;             /**< 1 to 100, when it last matched. */
  void* user_data;           /**< The application's own. */
  struct ProfileQuery* next; /**< The next match of the last evaluation. */
} ProfileQuery;

/**
 * `stem` names the descriptors "stem.ddd", for the types of fields, and "stem.did", for the form of positions, and the
 * optional lexer "stem.lex". A null `default_parser` is `ZUM_PARSER_SIMPLE`.
 */
ZUM_API ZumStatus PrfCreate(ZumSession session, Profile** out, ZumQParser default_parser, const char* stem);
/** Frees its queries too. A null profile is ignored. */
ZUM_API ZumStatus PrfDestroy(Profile* profile);

/** Between documents, stores a query that matches from the score `threshold` on. A null parser is the default. */
ZUM_API ZumStatus PrfQryNew(Profile* profile, ProfileQuery** out, ZumQParser parser, const char* text, int threshold);
ZUM_API ZumStatus PrfQryFree(Profile* profile, ProfileQuery* query);
/** Rewrites a query for `ZUM_PARSER_PROFILE`. The text goes back through `PrfQryExportFree`. */
ZUM_API ZumStatus PrfQryExport(Profile* profile, char** out, ZumQParser parser, const char* text);
ZUM_API ZumStatus PrfQryExportFree(Profile* profile, char* text);

/** Adds at most 32767 items to the current document. After a failure, drop the document with `PrfExecReset`. */
ZUM_API ZumStatus PrfExecLoad(Profile* profile, const PrfTokenItem* items, int count);
/** Gives the first matching query, or null, and begins the next document. */
ZUM_API ZumStatus PrfExecEval(Profile* profile, ProfileQuery** out);
ZUM_API ZumStatus PrfExecReset(Profile* profile);

#ifdef __cplusplus
}
#endif

#endif
