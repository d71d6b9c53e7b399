/*
 * Assists: help with writing queries. An assist browses the word list of a collection, tells which forms of a word
 * exist, and expands a word or a query into a graph of the words and topics that it stands for. Its sources are
 * knowledge bases and the groups of the word list, which `ZUM_ASSIST_` values stand for wherever a `ZumKB` is asked.
 */
#ifndef ZUM_ASSISTS_H
#define ZUM_ASSISTS_H

#include "zum/basics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The sources of the word list of an assist's collection. They are no handles, and the knowledge base calls refuse
 * them. */
#define ZUM_ASSIST_WORDS ((ZumKB)(intptr_t)-1)    /**< The words of the list, as they stand. */
#define ZUM_ASSIST_STEMS ((ZumKB)(intptr_t)-2)    /**< The words that share a word's stem. */
#define ZUM_ASSIST_CASES ((ZumKB)(intptr_t)-3)    /**< The words that differ from a word only in case. */
#define ZUM_ASSIST_SOUNDS ((ZumKB)(intptr_t)-4)   /**< The words that sound like a word. */
#define ZUM_ASSIST_SOURCE_5 ((ZumKB)(intptr_t)-5) /**< Known, but served by nothing: browsing finds nothing, */
#define ZUM_ASSIST_SOURCE_6 ((ZumKB)(intptr_t)-6) /**< and an expansion fails. */

/** Whether a source is one of the `ZUM_ASSIST_` values rather than a knowledge base. */
#define ZUM_IS_ASSIST_SOURCE(source) ((uintptr_t)(source) >= (uintptr_t)ZUM_ASSIST_SOURCE_6)

/** Both the request of `ZumAssistNew` and that of `ZumAssistSetInfo`. */
typedef struct ZumAssistNewArgs {
  ZUM_RECORD_HEAD;
  void* user_data; /**< The application's, shown by `ZumAssistGetInfo`. */
  /**
   * 0 for all the collections that the session has open, or `ZUM_NO_HANDLES`. The members of a virtual collection
   * stand in its place; the first collection that has a word list gives the word list.
   */
  int16_t collection_count;
  const ZumCollection* collections; /**< Required with a positive count. */
  int16_t kb_count; /**< 0 for all the knowledge bases that the session has open, or `ZUM_NO_HANDLES`. */
  const ZumKB* kbs; /**< Required with a positive count. */
} ZumAssistNewArgs;

typedef ZumAssistNewArgs ZumAssistSetInfoArgs;

/**
 * Makes an assist. Its sources are the knowledge bases, then, when a collection has a word list, `ZUM_ASSIST_WORDS`
 * and those of `ZUM_ASSIST_CASES`, `ZUM_ASSIST_STEMS` and `ZUM_ASSIST_SOUNDS` for which the list has the groups. A
 * collection or knowledge base that is closed leaves every assist. Answers `ZUM_ERROR_BAD_RECORD` for a handle in the
 * lists that is of the wrong type.
 */
ZUM_API ZumStatus ZumAssistNew(ZumSession session, ZumAssist* out, const ZumAssistNewArgs* args);
ZUM_API ZumStatus ZumAssistFree(ZumAssist assist);

/** Chooses the collections and sources anew. After a failure the assist is as it was. */
ZUM_API ZumStatus ZumAssistSetInfo(ZumAssist assist, const ZumAssistSetInfoArgs* args);

typedef struct ZumAssistGetInfoArgs {
  ZUM_COMPLETION_HEAD;
  ZumBoolean list_sources;    /**< `ZUM_YES` asks for the result's `sources`, */
  ZumBoolean list_collection; /**< and for the collection of the word list. */
} ZumAssistGetInfoArgs;

/** Its lists are the assist's own, good until the assist changes. */
typedef struct ZumAssistGetInfoResult {
  ZUM_RECORD_HEAD;
  ZumAssist assist;          /**< That was asked. */
  void* user_data;           /**< As the assist's request gave it. */
  uint16_t collection_count; /**< 1 when the collection of the word list was asked for and there is one, else 0. */
  const ZumCollection* collection; /**< That one collection. */
  uint16_t source_count;           /**< When they were asked for, else 0. */
  const ZumKB* sources;            /**< Knowledge bases and `ZUM_ASSIST_` values. */
} ZumAssistGetInfoResult;

/** `out` may be null when a completion callback takes the result. */
ZUM_API ZumStatus ZumAssistGetInfo(ZumAssist assist, const ZumAssistGetInfoArgs* args, ZumAssistGetInfoResult** out);
ZUM_API ZumStatus ZumAssistGetInfoFree(ZumAssistGetInfoResult* result);

/** How a browse chose its words. */
enum { ZUM_BROWSE_BY_POSITION = 10, ZUM_BROWSE_BY_PATTERN = 11 };

/** Words wanted, by default. */
enum { ZUM_BROWSE_DEFAULT_COUNT = 128 };

typedef struct ZumAssistBrowseArgs {
  ZUM_COMPLETION_HEAD;
  ZumKB source;       /**< `ZUM_ASSIST_WORDS` for the word list, or a knowledge base for its topics. */
  void* user_value;   /**< Handed back in the result. For a knowledge base, not null asks for top-level topics only. */
  ZumBoolean pattern; /**< `ZUM_YES`: the start word is a pattern with '*' and '?'; by default, if it looks like one. */
  const char* start;  /**< The word at or before which the list is shown; null to start at `position`. */
  uint16_t position;  /**< Without a start word: where to start, in thousandths of the list. */
  uint16_t before;    /**< Words wanted before the start word. */
  uint16_t count;     /**< Words wanted in all; 0 for `ZUM_BROWSE_DEFAULT_COUNT`. */
} ZumAssistBrowseArgs;

/** An empty list has `start_index` -1 and no words. */
typedef struct ZumAssistBrowseResult {
  ZUM_RECORD_HEAD;
  ZumAssist assist;    /**< That was asked. */
  void* user_value;    /**< As the request gave it, or as a knowledge base's gateway answered. */
  ZumKB source;        /**< As the request gave it. */
  uint32_t total;      /**< Of the words in the list. */
  const char* start;   /**< As it was asked for. */
  int32_t mode;        /**< `ZUM_BROWSE_BY_POSITION` or `ZUM_BROWSE_BY_PATTERN`. */
  uint16_t position;   /**< Where the first word returned stands, in thousandths of the list. */
  uint16_t share;      /**< How much of the list was returned, in thousandths. */
  int32_t start_index; /**< Of the start word among the words returned; -1 when there was none, or it is not there. */
  uint32_t word_count; /**< Of `words`. */
  const char* const* words; /**< In the order of the list. */
} ZumAssistBrowseResult;

/** Answers `ZUM_ERROR_MISSING_ARGUMENT` without a source. */
ZUM_API ZumStatus ZumAssistBrowse(ZumAssist assist, const ZumAssistBrowseArgs* args, ZumAssistBrowseResult** out);
ZUM_API ZumStatus ZumAssistBrowseFree(ZumAssistBrowseResult* result);

typedef struct ZumAssistFindArgs {
  ZUM_COMPLETION_HEAD;
  /**
   * The word, or with a prefix: "N:" the word itself, as a topic or in the word list (the default); "C:" the topics
   * whose queries contain it; "P:" the topics directly above the topic that it names. Only "N:" looks into the word
   * list. Prefixes may be in either case.
   */
  const char* word;
  uint32_t maximum;     /**< Of the results; the matches beyond it are counted all the same. */
  int16_t source_count; /**< With no `sources`, those of the assist. */
  const ZumKB* sources; /**< Knowledge bases and `ZUM_ASSIST_` values; other values are passed over. */
} ZumAssistFindArgs;

typedef struct ZumAssistFindResult {
  ZUM_RECORD_HEAD;
  ZumAssist assist;         /**< That was asked. */
  const char* word;         /**< As it was asked for, without its prefix. */
  uint32_t found;           /**< Of the matches, which may be more than the results. */
  uint32_t count;           /**< Of the results. */
  const char* const* words; /**< Topic names, or the word itself as the word list has it. */
  const ZumKB* sources;     /**< Where each word was found: a word of the list once for each of its sources. */
  uint32_t capacity;        /**< Of the two arrays. */
} ZumAssistFindResult;

/** Answers `ZUM_ERROR_MISSING_ARGUMENT` without a word, and `ZUM_ERROR_BAD_ARGUMENT` for an unknown prefix. */
ZUM_API ZumStatus ZumAssistFind(ZumAssist assist, const ZumAssistFindArgs* args, ZumAssistFindResult** out);
ZUM_API ZumStatus ZumAssistFindFree(ZumAssistFindResult* result);

/* Below 0, an expansion's `depth` is unlimited, and these values say what becomes of the topics met inside it. */
enum {
  ZUM_EXPAND_ALL = -1,         /**< They are expanded. */
  ZUM_EXPAND_NOT_INNER = -2,   /**< They are not expanded. */
  ZUM_EXPAND_OWN_KB = -3,      /**< They are looked up in their own knowledge base alone, and expanded. */
  ZUM_EXPAND_INNER_HIDDEN = -4 /**< They are expanded one level, but shown without their children. */
};

typedef struct ZumAssistExpandArgs {
  ZUM_COMPLETION_HEAD;
  const char* word;  /**< A word or topic, which may be written "alias:topic"; or null for a query. */
  ZumKB source;      /**< A knowledge base, null for any of the assist's, or a `ZUM_ASSIST_` value. */
  const char* query; /**< In place of a word. */
  ZumQParser parser; /**< Of the query; null for the session's default. Topics' queries have their own. */
  int32_t depth;     /**< From 0, the levels that are shown; below 0, a `ZUM_EXPAND_` value. */
  void* reserved;    /**< Not looked at. */
} ZumAssistExpandArgs;

/** No weight on an edge, or on the root. */
enum { ZUM_GRAPH_NO_WEIGHT = 127 };

/** A link from a node to another, kept in both: outgoing towards the child, incoming towards the parent. */
typedef struct ZumKbGraphEdge {
  uint8_t weight;     /**< 0 to 100, or `ZUM_GRAPH_NO_WEIGHT`. */
  ZumBoolean negated; /**< `ZUM_YES` or `ZUM_NO`. */
  int32_t node;       /**< The number of the node at the far end. */
} ZumKbGraphEdge;

/** A topic, operator, word or field comparison of an expansion. Texts that do not apply are null. */
typedef struct ZumKbGraphNode {
  const char* topic;     /**< The name of a topic, */
  const char* qualified; /**< as "kb:topic". */
  const char* word;      /**< The word, or the value of a comparison. */
  const char* op;        /**< The operator, as the query language writes it. */
  int32_t depth;         /**< 0 for the root. */
  const char* field;     /**< Of a comparison, or the zones of an In. */
  ZumKB source;      /**< The knowledge base or `ZUM_ASSIST_` value that it came from; `ZUM_ASSIST_WORDS` for none. */
  const char* text;  /**< To show: a topic's query, or the node as the query language writes it. */
  int32_t out_count; /**< Of its children. */
  int32_t in_count;  /**< Of its parents. */
  int32_t out_capacity;     /**< Of `out_edges`. */
  const int32_t* out_edges; /**< Numbers in the graph's `edges`. */
  int32_t in_capacity;      /**< Of `in_edges`. */
  const int32_t* in_edges;  /**< Numbers in the graph's `edges`. */
} ZumKbGraphNode;

/** The graph of an expansion. A node that is below the depth asked for has no edges. */
typedef struct ZumKbGraph {
  ZumSession session;      /**< Of the assist. */
  ZumKB source;            /**< That the expansion used. */
  const char* text;        /**< The word or query that was expanded. */
  int32_t root;            /**< The number of its root node. */
  uint8_t root_weight;     /**< Of the whole query: 0 to 100, or `ZUM_GRAPH_NO_WEIGHT`. */
  ZumBoolean root_negated; /**< Whether the whole query is negated: `ZUM_YES` or `ZUM_NO`. */
  int32_t node_count;      /**< Of `nodes`. */
  ZumKbGraphNode* nodes;   /**< Numbered from 0. */
  int32_t node_capacity;   /**< Of `nodes`, at most `ZUM_GRAPH_MAX_NODES`. */
  int32_t edge_count;      /**< Of `edges`. */
  ZumKbGraphEdge* edges;   /**< Numbered from 0, and in pairs: one outgoing and one incoming for each link. */
  int32_t edge_capacity;   /**< Of `edges`, at most `ZUM_GRAPH_MAX_EDGES`. */
  void* heap;              /**< The library's. */
} ZumKbGraph;

/** The most nodes and edges that a graph can have. */
enum { ZUM_GRAPH_MAX_NODES = 8192, ZUM_GRAPH_MAX_EDGES = 24576 };

typedef struct ZumAssistExpandResult {
  ZUM_RECORD_HEAD;
  ZumAssist assist;        /**< That was asked. */
  const char* word;        /**< As expanded: a topic without its "alias:". */
  const char* query;       /**< As the request gave it. */
  ZumKB source;            /**< Used. */
  const ZumKbGraph* graph; /**< Freed with the result. */
  void* reserved;          /**< Null. */
} ZumAssistExpandResult;

/**
 * Expands a word through one source, or a query through the knowledge bases. A word of the word list stands for the
 * words of its group. Answers `ZUM_ERROR_MISSING_ARGUMENT` with neither a word nor a query, `ZUM_ERROR_BAD_ARGUMENT`
 * with both or for a knowledge base that is not the assist's, and `ZUM_ERROR_QUERY_SYNTAX` for a bad query.
 */
ZUM_API ZumStatus ZumAssistExpand(ZumAssist assist, const ZumAssistExpandArgs* args, ZumAssistExpandResult** out);
ZUM_API ZumStatus ZumAssistExpandFree(ZumAssistExpandResult* result);

#ifdef __cplusplus
}
#endif

#endif
