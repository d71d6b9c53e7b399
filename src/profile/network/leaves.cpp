/*
 * Records which query words, stems, soundex codes, wildcard patterns and zones occur in a
 * document, and where. LtabLeafAdd files a leaf in the hash table for its operator or in the
 * wildcard set; LtabLeafLoad then looks a document word up there and attaches an instance to the
 * leaves it matches. A leaf's list counts only while its stamp holds the profile's pass, so a new
 * pass makes old lists stale without a walk. Loading comes first and LtabSortedInstances or
 * LtabPositions after it, since a list is turned round once per pass and later instances would be
 * out of order.
 */
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/language/language.h"
#include "core/runtime/heap.h"
#include "profile/network/profile.h"

namespace zum {
namespace {

constexpr int kCaseBuckets = 256;
constexpr int kWordBuckets = 1024;
constexpr int kStemBuckets = 1024;
constexpr int kSoundexBuckets = 64;
constexpr int kZoneBuckets = 32;

/// The words of queries are often alike, such as codes of a letter and digits, which the 16-bit string hash of the
/// library spreads over few values. The tables live in memory only, so they use a hash that spreads such keys well.
template <typename Map>
std::uint16_t HashMapped(const char* text, Map map) {
  // This is the 32-bit FNV-1a hash: each mapped byte is xored in before the multiplication, which
  // wraps modulo 2^32.
  constexpr std::uint32_t kOffset = 2166136261u;
  constexpr std::uint32_t kPrime = 16777619u;
  std::uint32_t hash = kOffset;
  for (const char* c = text; *c != '\0'; ++c)
    hash = (hash ^ map(*c)) * kPrime;
  // The shift binds tighter than the xor, so the upper half is folded into the lower: 0x12345678
  // gives 0x1234 ^ 0x5678, which is 0x444C.
  return static_cast<std::uint16_t>(hash ^ hash >> 16);
}

std::uint16_t HashExact(GlobalState*, LtabKey key) {
  // The cast to an unsigned byte keeps characters above 127 from being sign-extended where char is
  // signed.
  return HashMapped(key.text, [](char c) { return static_cast<std::uint8_t>(c); });
}
// The folding has to agree with EqualFolded, because words that compare equal must have the same
// hash to be found.
std::uint16_t HashFolded(GlobalState* gsv, LtabKey key) {
  return HashMapped(key.text, [gsv](char c) { return static_cast<std::uint8_t>(ToUpper(gsv, c)); });
}
std::uint16_t HashCode(GlobalState*, LtabKey key) { return static_cast<std::uint16_t>((key.code >> 16) ^ key.code); }
bool EqualExact(GlobalState*, LtabKey key, const LtabLeaf& entry) { return std::strcmp(key.text, entry.key.text) == 0; }
bool EqualFolded(GlobalState* gsv, LtabKey key, const LtabLeaf& entry) {
  return Stricmp(gsv, key.text, entry.key.text) == 0;
}
bool EqualCode(GlobalState*, LtabKey key, const LtabLeaf& entry) { return key.code == entry.key.code; }

bool IsCaseWord(TopicOp op) { return op.code == Operator::kWord && op.has(Modifier::kCase); }

/// The stem of the upper-cased word, in the scratch; null when the word is too long to stem.
const char* StemOf(Profile* profile, const char* word) {
  GlobalState* gsv = profile->gsv;
  std::array<char, kPrfScratchBytes> upper;
  // The buffer also needs room for the NUL, so a word of kPrfScratchBytes characters or more gets
  // no stem.
  if (std::strlen(word) >= upper.size()) return nullptr;
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i)
    upper[i] = ToUpper(gsv, word[i]);
  upper[i] = '\0';
  // The stem lies in the profile's shared scratch and lasts until that is next written.
  // LtabLeafNew therefore copies it, and LtabLeafLoad looks it up at once.
  char* stem = profile->leaves->scratch;
  return STR_stem(gsv, stem, upper.data(), kPrfScratchBytes) >= 0 ? stem : nullptr;
}

PrfHtab* TableOf(const Ltab& table, TopicOp op) {
  // This has to come before the switch, which sees the operator code alone and would file a
  // case-sensitive word among the case-blind ones.
  if (IsCaseWord(op)) return table.cases;
  switch (op.code) {
    case Operator::kWord:
      return table.words;
    case Operator::kStem:
      return table.stems;
    case Operator::kSoundex:
      return table.sndxs;
    // Wildcards end up here too; their leaves live in the wildcard set, so callers test for that
    // operator themselves.
    default:
      return nullptr;
  }
}

/// The key under which a leaf of `op` files `text`: a stem, a soundex code or the text itself.
bool KeyOf(Profile* profile, const char* text, TopicOp op, LtabKey* key) {
  if (op.code == Operator::kSoundex) {
    key->code = profile->gsv->language.Soundex(profile->gsv, text);
  } else if (op.code == Operator::kStem && !IsCaseWord(op)) {
    key->text = StemOf(profile, text);
  } else {
    key->text = text;
  }
  // A soundex key holds a code instead of text, so its text must not be tested. For the others,
  // null means that the word could not be stemmed.
  return op.code == Operator::kSoundex || key->text != nullptr;
}

/// A new, unregistered leaf.
LtabLeaf* LtabLeafNew(Profile* profile, const char* text, TopicOp op) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  LtabKey key{};
  if (!KeyOf(profile, text, op, &key)) return nullptr;
  // Wildcard leaves are WildLeaf objects and need a pool with entries of that size. ReturnLeaf
  // reads the operator to put a leaf back into the pool it came from.
  const bool is_wild = op.code == Operator::kWildcard;
  auto* leaf = static_cast<LtabLeaf*>(PrfPoolGet(gsv, is_wild ? table->wild_leaves : table->leaves));
  // The key text may belong to the caller or lie in the scratch, so the leaf gets its own copy. A
  // soundex key has no text to copy, and ReturnLeaf must not free one.
  if (leaf != nullptr && op.code != Operator::kSoundex) {
    key.text = PrfStrdup(gsv, table->heap, key.text);
    if (key.text == nullptr) {
      PrfPoolPut(gsv, is_wild ? table->wild_leaves : table->leaves, std::exchange(leaf, nullptr));
    }
  }
  if (leaf == nullptr) {
    PrfReportNoMemory(gsv, "LtabLeafNew");
    return nullptr;
  }
  leaf->node.kind = NodeKind::kWord;
  leaf->node.set_op(op);
  leaf->key = key;
  return leaf;
}

void ReturnLeaf(Profile* profile, LtabLeaf* leaf) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  const bool is_wild = leaf->node.op().code == Operator::kWildcard;
  if (leaf->node.op().code != Operator::kSoundex) HEAP_free_huge(gsv, table->heap, leaf->key.text);
  PrfPoolPut(gsv, is_wild ? table->wild_leaves : table->leaves, leaf);
}

/// Records an instance; the leaf's first of the pass passes the hit up the network.
StatusCode ltabAttach(Profile* profile, LtabLeaf* leaf, std::uint32_t position, std::size_t length) {
  auto* instance = PoolGet<LtabInstance>(profile->gsv, profile->leaves->instances);
  if (instance == nullptr) return PrfReportNoMemory(profile->gsv, "ltabAttach");
  instance->position = position;
  // The length stops at 65535 for longer words instead of wrapping round.
  instance->length = static_cast<std::uint16_t>(std::min<std::size_t>(length, UINT16_MAX));
  // The sorted mark is masked off, so it does not make a leaf look new to the pass. Instances go
  // in at the head: words at 3, 7 and 9 give the list 9, 7, 3.
  if ((leaf->node.stamp & ~kSortedMark) == profile->pass) {
    instance->next = std::exchange(leaf->first, instance);
    return kOk;
  }
  // The list of an earlier pass is overwritten unread, as LtabClear may have freed its instances.
  // Later instances return above, so the hit is passed up once per pass however often the word
  // occurs.
  leaf->node.stamp = profile->pass;
  leaf->node.percent = kPercentHit;
  leaf->first = instance;
  PrfMarkHits(profile, &leaf->node);
  return kOk;
}

/// Copies the ascending positions of a leaf into the table's array; without memory the leaf keeps only its list.
void GatherPositions(Ltab* table, LtabLeaf* leaf) {
  HeapVector<std::uint32_t>& positions = table->positions;
  const std::size_t from = positions.size();
  for (const LtabInstance* instance = leaf->first; instance != nullptr; instance = instance->next) {
    if (positions.push_back(instance->position) != kOk) {
      // The entries of this leaf are taken off again, so the array holds no partial leaf. The
      // count stays at the 0 that LtabSortedInstances set.
      positions.truncate(from);
      return;
    }
  }
  // An index is kept rather than a pointer, because the array may move as later leaves are
  // gathered. With 5 entries present, 3 instances give sorted_from 5 and sorted_count 3.
  leaf->sorted_from = static_cast<std::uint32_t>(from);
  leaf->sorted_count = static_cast<std::uint32_t>(positions.size() - from);
}

}  // namespace

StatusCode LtabCreate(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = HeapNew<Ltab>(gsv, gsv->root_heap, HeapColor::kSession);
  profile->leaves = table;
  if (table == nullptr) return PrfReportNoMemory(gsv, "LtabCreate");
  table->scratch = profile->scratch;
  // LtabClear empties this vector, so it is set up with its heap before the chain below calls it.
  table->positions = HeapVector<std::uint32_t>(gsv, gsv->root_heap);
  const bool made = LtabClear(profile) == kOk && PrfPoolNew(gsv, &table->leaves, sizeof(LtabLeaf)) == kOk &&
                    PrfPoolNew(gsv, &table->wild_leaves, sizeof(WildLeaf)) == kOk &&
                    (table->heap = HEAP_create(gsv, 0, 0, "PrfLtab")) != nullptr &&
                    WildSetNew(gsv, &table->wildcards) == kOk &&
                    PrfHtabNew(gsv, &table->cases, kCaseBuckets, HashExact, EqualExact) == kOk &&
                    PrfHtabNew(gsv, &table->words, kWordBuckets, HashFolded, EqualFolded) == kOk &&
                    PrfHtabNew(gsv, &table->stems, kStemBuckets, HashExact, EqualExact) == kOk &&
                    PrfHtabNew(gsv, &table->sndxs, kSoundexBuckets, HashCode, EqualCode) == kOk &&
                    PrfHtabNew(gsv, &table->zones, kZoneBuckets, HashFolded, EqualFolded) == kOk;
  if (made) return kOk;
  LtabDestroy(profile);
  return PrfReportNoMemory(gsv, "LtabCreate");
}

void LtabDestroy(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = std::exchange(profile->leaves, nullptr);
  if (table == nullptr) return;
  // The wildcard set and the hash tables go first, while the leaves they refer to still exist.
  // Zones and key texts need no walk, as they go with the heap.
  WildSetFree(gsv, table->wildcards);
  for (PrfHtab* hashes : {table->cases, table->words, table->stems, table->sndxs, table->zones})
    PrfHtabFree(gsv, hashes);
  if (table->heap != nullptr) HEAP_destroy(gsv, table->heap);
  PrfPoolFree(gsv, table->leaves);
  PrfPoolFree(gsv, table->wild_leaves);
  PrfPoolFree(gsv, table->instances);
  HeapDelete(gsv, gsv->root_heap, table);
}

// Drops the instances of a pass as one pool. The lists in the leaves then point at freed memory,
// so PrfExecReset also advances the pass, which keeps those lists from being read.
StatusCode LtabClear(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  // Without a new pool the old one stays, so that instances can still be taken.
  table->positions.clear();
  PrfPool* fresh = nullptr;
  if (PrfPoolNew(gsv, &fresh, sizeof(LtabInstance)) != kOk) {
    PrfReportNoMemory(gsv, "LtabClear");
    // Keeping the old pool counts as success. At the first call there is none, and LtabCreate
    // fails.
    return table->instances != nullptr ? kOk : kFailed;
  }
  PrfPoolFree(gsv, std::exchange(table->instances, fresh));
  return kOk;
}

LtabLeaf* LtabLeafFind(Profile* profile, const char* text, TopicOp op) {
  Ltab* table = profile->leaves;
  if (op.code == Operator::kWildcard) {
    // The cast relies on the LtabLeaf being the first member of WildLeaf; a null result stays
    // null.
    return reinterpret_cast<LtabLeaf*>(WildFind(table->wildcards, text, !op.has(Modifier::kCase)));
  }
  PrfHtab* hashes = TableOf(*table, op);
  LtabKey key{};
  // An operator without a table and a word too long to stem give null, the same as a leaf that is
  // not there.
  if (hashes == nullptr || !KeyOf(profile, text, op, &key)) return nullptr;
  return PrfHtabFind(profile->gsv, hashes, key);
}

// Does not look for an existing leaf, so a caller that wants to share one tries LtabLeafFind
// first. Empty text and unsupported operators give null without an error report.
LtabLeaf* LtabLeafAdd(Profile* profile, const char* text, TopicOp op) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  const bool is_wild = op.code == Operator::kWildcard;
  PrfHtab* hashes = TableOf(*table, op);
  if (*text == '\0' || (hashes == nullptr && !is_wild)) return nullptr;
  LtabLeaf* leaf = LtabLeafNew(profile, text, op);
  if (leaf == nullptr) return nullptr;
  if (is_wild) {
    auto* wild = reinterpret_cast<WildLeaf*>(leaf);
    // For a wildcard leaf the hash field carries the match flags, and they are set before WildAdd
    // gets the leaf.
    leaf->hash = op.has(Modifier::kCase) ? 0 : WildFlags(WildFlag::kCaseBlind).bits();
    WildAdd(table->wildcards, wild);
    ++table->wildcard_count;
    return leaf;
  }
  if (PrfHtabInsert(gsv, hashes, leaf) != kOk) {
    // The leaf is in no table yet, so it goes straight back to its pool and not through
    // LtabLeafFree.
    ReturnLeaf(profile, leaf);
    return nullptr;
  }
  return leaf;
}

void LtabLeafFree(Profile* profile, LtabLeaf* leaf) {
  Ltab* table = profile->leaves;
  // The stored operator picks the table, so it must not change while the leaf is registered.
  // Removal comes before ReturnLeaf, or the table would keep an entry whose key text is freed.
  const TopicOp op = leaf->node.op();
  if (op.code == Operator::kWildcard) {
    WildRemove(table->wildcards, reinterpret_cast<WildLeaf*>(leaf));
    --table->wildcard_count;
  } else if (PrfHtab* hashes = TableOf(*table, op)) {
    static_cast<void>(PrfHtabRemove(profile->gsv, hashes, leaf));
  }
  ReturnLeaf(profile, leaf);
}

LtabLeaf* LtabZoneFind(Profile* profile, const char* name) {
  return PrfHtabFind(profile->gsv, profile->leaves->zones, LtabKey{.text = name});
}

LtabLeaf* LtabZoneNew(Profile* profile, const char* name) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  // Zones come from the heap and not from the leaf pools, so they are released by LtabZoneFree,
  // not by ReturnLeaf.
  auto* zone = HeapNew<LtabLeaf>(gsv, table->heap);
  char* copy = zone != nullptr ? PrfStrdup(gsv, table->heap, name) : nullptr;
  if (copy == nullptr) {
    HEAP_free(gsv, table->heap, zone);
    PrfReportNoMemory(gsv, "LtabZoneNew");
    return nullptr;
  }
  zone->node.kind = NodeKind::kZone;
  zone->node.set_op(Operator::kZoneType);
  zone->key.text = copy;
  static_cast<void>(PrfHtabInsert(gsv, table->zones, zone));
  return zone;
}

void LtabZoneFree(Profile* profile, LtabLeaf* zone) {
  GlobalState* gsv = profile->gsv;
  Ltab* table = profile->leaves;
  static_cast<void>(PrfHtabRemove(gsv, table->zones, zone));
  HEAP_free_huge(gsv, table->heap, zone->key.text);
  HEAP_free(gsv, table->heap, zone);
}

StatusCode LtabLeafLoad(Profile* profile, const char* word, std::uint32_t position) {
  Ltab* table = profile->leaves;
  GlobalState* gsv = profile->gsv;
  const std::size_t length = std::strlen(word);
  // A missing leaf counts as success, so a failure means that an instance could not be recorded.
  const auto attach = [&](LtabLeaf* leaf) {
    return leaf == nullptr || ltabAttach(profile, leaf, position, length) == kOk;
  };
  // One word can match in several tables: "Paris" attaches both to a case-sensitive leaf "Paris"
  // and to a case-blind leaf "PARIS".
  bool attached = attach(PrfHtabFind(gsv, table->cases, LtabKey{.text = word})) &&
                  attach(PrfHtabFind(gsv, table->words, LtabKey{.text = word}));
  // Stems and soundex codes cost more than a lookup, and are made only when some leaf needs them.
  if (attached && table->stems->entries > 0) {
    // A word too long to stem matches no stem leaf, and loading goes on.
    if (const char* stem = StemOf(profile, word))
      attached = attach(PrfHtabFind(gsv, table->stems, LtabKey{.text = stem}));
  }
  if (attached && table->sndxs->entries > 0) {
    attached = attach(PrfHtabFind(gsv, table->sndxs, LtabKey{.code = gsv->language.Soundex(gsv, word)}));
  }
  if (attached && table->wildcard_count > 0) {
    // The matches come linked through the chain field of their leaves, and the walk stops at the
    // first instance that cannot be recorded.
    for (WildLeaf* match = WildMatchAll(table->wildcards, {word, length}); attached && match != nullptr;
         match = reinterpret_cast<WildLeaf*>(match->leaf.chain)) {
      attached = attach(&match->leaf);
    }
  }
  return attached ? kOk : kFailed;
}

StatusCode ltabZoneLoad(Profile* profile, const DstrZoneMark& mark, std::uint32_t position) {
  if (mark.name == nullptr) return kOk;
  LtabLeaf* zone = LtabZoneFind(profile, mark.name);
  if (zone == nullptr) return kOk;
  if (zone->node.stamp != profile->pass) {
    zone->first = nullptr;
    zone->node.stamp = profile->pass;
  }
  // In a zone's instances the length field holds the kind of mark: 0 for a start and 1 for an end.
  const std::uint16_t end = (mark.flags & DstrZoneMark::kEnd) != 0 ? 1 : 0;
  LtabInstance* current = zone->first;
  // Starts and ends must alternate. With an empty list or after an end, a start (0) is due; after
  // a start, an end (1). A second start before the end, as from a zone nested in one of the same
  // name, is reported as unbalanced.
  if (end != (current != nullptr ? 1 - current->length : 0)) {
    return PrfReportStatus(profile->gsv, kPrfUnbalancedZone, mark.name, 0);
  }
  // A start at 5 that is closed at 5 is taken out again, so the list can be empty although the
  // stamp holds the pass.
  if (end == 1 && current->position == position) {
    zone->first = current->next;  // It holds no word.
    return kOk;
  }
  auto* instance = PoolGet<LtabInstance>(profile->gsv, profile->leaves->instances);
  if (instance == nullptr) return PrfReportNoMemory(profile->gsv, "ltabZoneLoad");
  *instance = {current, position, end};
  zone->first = instance;
  return kOk;
}

LtabInstance* LtabSortedInstances(Profile* profile, LtabLeaf* leaf) {
  // With an old stamp the list must not be touched, since the pool behind it may be gone.
  if ((leaf->node.stamp & ~kSortedMark) != profile->pass) return nullptr;
  // The mark keeps a second call from turning the list back. Reversing 9, 7, 3 gives 3, 7, 9
  // without comparisons, which relies on loading having added the positions in ascending order.
  if ((leaf->node.stamp & kSortedMark) == 0) {
    LtabInstance* ascending = nullptr;
    for (LtabInstance* instance = leaf->first; instance != nullptr;) {
      LtabInstance* next = instance->next;
      instance->next = std::exchange(ascending, instance);
      instance = next;
    }
    leaf->first = ascending;
    leaf->node.stamp |= kSortedMark;
    leaf->sorted_count = 0;
    // Zones keep their list alone, so LtabPositions returns an empty span for them.
    if (leaf->node.kind == NodeKind::kWord) GatherPositions(profile->leaves, leaf);
  }
  return leaf->first;
}

// An empty span can mean no hit, a zone, or too little memory for the array; in the last two cases
// the list from LtabSortedInstances still holds the instances. The span points into the shared
// array, so it should not be kept across LtabClear or the gathering of another leaf.
std::span<const std::uint32_t> LtabPositions(Profile* profile, LtabLeaf* leaf) {
  if (LtabSortedInstances(profile, leaf) == nullptr || leaf->sorted_count == 0) return {};
  return {profile->leaves->positions.data() + leaf->sorted_from, leaf->sorted_count};
}

}  // namespace zum
