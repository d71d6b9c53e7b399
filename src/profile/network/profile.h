// A profile: stored queries compiled into one shared node network, scored against one document at a time. The leaf
// table files the words, zones and wildcards of the queries, the field table their field criteria, and the node table
// the operators and links between them. A loaded document leaves instances in the leaves it matches, and passes the
// hits up the network, so that only the queries that it reaches are evaluated.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/status.h"
#include "core/runtime/heap_vector.h"
#include "core/streams/stream.h"
#include "profile/containers/hash_table.h"
#include "profile/containers/pool.h"
#include "profile/containers/records.h"
#include "profile/containers/reports.h"
#include "profile/containers/wildcard_set.h"
#include "profile/network/positions.h"
#include "topic/model/topic.h"
#include "zum/profiles.h"

namespace zum {

struct Heap;
struct QdbHandle;
struct PrfLexer;

inline constexpr std::size_t kPrfScratchBytes = 256;
/// The document length that density scores use stops here.
inline constexpr std::uint32_t kMostWordCount = 65520;
/// Token item counts are 16-bit.
inline constexpr int kMostItems = 32767;

struct Ltab {
  PrfHtab* cases;  ///< Case-sensitive words, by their exact text.
  PrfHtab* words;  ///< Case-blind words, in upper case.
  PrfHtab* stems;  ///< By the stem of the upper-cased word.
  PrfHtab* sndxs;  ///< By the soundex code.
  PrfHtab* zones;  ///< By the name, case-blind.
  WildSet* wildcards;
  PrfPool* instances;
  PrfPool* leaves;
  PrfPool* wild_leaves;
  Heap* heap;  ///< Leaf texts and zone leaves.
  std::uint32_t wildcard_count;
  char* scratch;
  HeapVector<std::uint32_t> positions;  ///< Of the word leaves sorted in this pass.
};

struct Ftab {
  PrfPool* criteria;
  Heap* heap;  ///< Attribute nodes, names and texts.
  FtabAttr* first;
};

struct Ntab {
  PrfPool* links;
  PrfPool* operators;
  PrfPool* queries;
  Heap* heap;  ///< The evaluation programs of proximity nodes.
};

/// The application's items as a token stream, which the lexer stage reads.
struct DstrArray : Dstr {
  const PrfTokenItem* items;
  std::int16_t count;
  std::int16_t position;
  std::int16_t stray;    ///< The negative code that ended the items early, or 0.
  DstrTokenValue words;  ///< The current item's value, copied.
};

struct PrfIndex {
  DstrArray* array;
  Dstr* lexer;  ///< Reads `array`, and owns it.
  PrfPositions positions{false};
};

}  // namespace zum

struct Profile {
  zum::GlobalState* gsv;
  ZumSession session;
  ZumQParser default_parser;  ///< Never null.
  zum::Ltab* leaves;
  zum::Ftab* fields;
  zum::Ntab* nodes;
  zum::PrfIndex* index;
  std::uint32_t pass;  ///< Even; grows by 2 with every document.
  std::uint32_t word_total;
  std::uint16_t word_count;
  zum::PrfQuery* hits;
  zum::QdbHandle* documents;  ///< Gives the value types of fields.
  zum::QdbHandle* word_index;
  char* lexer_path;
  std::int16_t flat_positions;
  char scratch[zum::kPrfScratchBytes];
  zum::PrfLexer* lexer;
};

namespace zum {

// The leaf table.
[[nodiscard]] StatusCode LtabCreate(Profile* profile);
void LtabDestroy(Profile* profile);
/// Drops the instances of the document.
[[nodiscard]] StatusCode LtabClear(Profile* profile);
/// `text` is the key as the compile made it: upper-cased unless the operator carries Case.
LtabLeaf* LtabLeafFind(Profile* profile, const char* text, TopicOp op);
/// Registers a new leaf; null for an empty text or an operator that is no leaf.
LtabLeaf* LtabLeafAdd(Profile* profile, const char* text, TopicOp op);
void LtabLeafFree(Profile* profile, LtabLeaf* leaf);
LtabLeaf* LtabZoneFind(Profile* profile, const char* name);
LtabLeaf* LtabZoneNew(Profile* profile, const char* name);
void LtabZoneFree(Profile* profile, LtabLeaf* zone);
[[nodiscard]] StatusCode LtabLeafLoad(Profile* profile, const char* word, std::uint32_t position);
[[nodiscard]] StatusCode ltabZoneLoad(Profile* profile, const DstrZoneMark& mark, std::uint32_t position);
/// The leaf's instances in ascending order, reversed in place on first use in the pass.
LtabInstance* LtabSortedInstances(Profile* profile, LtabLeaf* leaf);
/// The positions of a word leaf in ascending order, to be bisected; empty when it has none in the pass, and when there
/// was no memory to gather them, so that the instances must be walked.
std::span<const std::uint32_t> LtabPositions(Profile* profile, LtabLeaf* leaf);

// The field table.
[[nodiscard]] StatusCode FtabCreate(Profile* profile);
void FtabDestroy(Profile* profile);
FtabAttr* FtabLookup(Profile* profile, const char* name);
FtabAttr* FtabFind(Profile* profile, const char* name);
FtabCrit* FtabFldFind(Profile* profile, const char* name, TopicOp op, const char* value);
FtabCrit* FtabFldInsert(Profile* profile, const char* name, TopicOp op, const char* value);
void FtabFldFree(Profile* profile, FtabCrit* criterion);
[[nodiscard]] StatusCode FtabAttrLoad(Profile* profile, const DstrFieldValue& field);
/// Fails, without a report, when the text is no value of the type. A text value points into `text`.
[[nodiscard]] StatusCode FtabConvert(GlobalState* gsv, QdbValueType type, QdbValue* out, const char* text);
void FtabFormat(GlobalState* gsv, QdbValueType type, char* buffer, std::size_t size, std::int32_t number);

// The node table.
[[nodiscard]] StatusCode NtabCreate(Profile* profile);
void NtabDestroy(Profile* profile);
/// A link to `node`, attached to it; null when memory has run out. `weight` may be `kWeightNotGiven`.
NtabLink* NtabLinkNew(Profile* profile, PrfNode* node, bool negate, std::uint8_t weight);
/// A shared or new operator node over the sibling chain `links`, which it takes over, or null (the links released).
PrfNode* NtabOpNode(Profile* profile, TopicOp op, std::int32_t parameter, NtabLink* links);
/// A shared or new In node over the zone and the expression, which it takes over, or null (the link released).
PrfNode* NtabInNode(Profile* profile, const char* zone, NtabLink* expression);
void NtabAttach(NtabLink* link, PrfNode* child);
void NtabAdopt(PrfNode* parent, NtabLink* first);
/// Releases the link, and the child when that has no parent left.
void NtabRelease(Profile* profile, NtabLink* link);
void NtabReleaseList(Profile* profile, NtabLink* first);
/// Frees a node that has no parent, and its children that have no other.
void NtabNodeFree(Profile* profile, PrfNode* node);
/// A query root that takes over `link` with `threshold`, or null (the link released).
PrfQuery* NtabQueryNew(Profile* profile, NtabLink* link, std::int8_t threshold);
/// Compiles a parsed query tree. On failure nothing of it stays in the network.
[[nodiscard]] StatusCode PrfQryCompile(Profile* profile, PrfQuery** out, TopicId tree, std::int8_t threshold);
/// Frees the query and every node that only it used.
[[nodiscard]] StatusCode PrfQryFree(Profile* profile, PrfQuery* query);

// Loading and evaluation.
[[nodiscard]] StatusCode PrfIndexNew(Profile* profile);
void PrfIndexFree(Profile* profile);
[[nodiscard]] StatusCode PrfExecLoad(Profile* profile, const PrfTokenItem* items, int count);
void PrfExecReset(Profile* profile);
void PrfMarkHits(Profile* profile, PrfNode* node);
/// The matching queries, chained; the profile is then ready for the next document.
PrfQuery* PrfExecEval(Profile* profile);
/// Frees a proximity node's evaluation program.
void XpxeFree(Profile* profile, PrfOpNode* node);

}  // namespace zum
