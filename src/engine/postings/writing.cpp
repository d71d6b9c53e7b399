#include "engine/postings/writing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/streams/token.h"
#include "engine/postings/framing.h"
#include "engine/postings/list_writer.h"
#include "messages/word_index.h"
#include "platform/byte_masks.h"
#include "storage/database/database.h"

namespace zum {
namespace {

/// The aux values of one kind that go with a new list.
class AuxWriter {
 public:
  explicit AuxWriter(std::size_t width) : width_(width) {}

  /// Appends `count` values from number `first` on. Those that the source lacks are 0.
  void copy(std::span<const std::uint8_t> source, std::size_t source_width, std::size_t first, std::size_t count) {
    if (width_ == 0) return;
    const std::size_t start = bytes_.size();
    bytes_.resize(start + count * width_);
    for (std::size_t i = 0; i < count; ++i) {
      StoreUnsigned(&bytes_[start + i * width_], width_, FwAuxValue(source, source_width, first + i));
    }
  }

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::size_t width_;
  FwBytes bytes_;
};

/// A list with its aux values, on its way into a cursor.
struct NewList {
  NewList(const FwAccess& access, const FwCursor& cursor,
          FwListWriter::Padding padding = FwListWriter::Padding::kAllowed,
          std::size_t limit = std::numeric_limits<std::size_t>::max())
      : NewList(FwCodecOf(access, cursor), cursor.zone ? 0 : access.qualify.width,
                cursor.zone ? 0 : access.location.width, padding, limit) {}
  NewList(const FwCodec& codec, std::size_t qualify_width, std::size_t location_width, FwListWriter::Padding padding,
          std::size_t limit)
      : writer(codec, padding, limit), qualify(qualify_width), location(location_width) {}

  void restart(std::size_t limit) {
    writer.restart(limit);
    qualify.clear();
    location.clear();
    cut = false;
  }

  /// Takes over a document of an open cursor under a new number, unless the list is full.
  StatusCode copy(GlobalState* gsv, const FwAccess& source, const FwCursor& cursor, const FwListEntry& entry,
                  std::uint32_t number) {
    if (!writer.accepts(number)) return FwReportDamage(gsv, source, cursor);
    if (!writer.copy(static_cast<FwDocument>(number), cursor.body(entry))) return kOk;
    qualify.copy(cursor.qualify_values.span(), source.qualify.width, entry.first_occurrence, entry.occurrences);
    location.copy(cursor.location_values.span(), source.location.width, entry.first_occurrence, entry.occurrences);
    return kOk;
  }

  /// A list that was cut short, here or before, is marked so.
  StatusCode finish(GlobalState* gsv, FwCursor* cursor) {
    FwCursorRelease(cursor);
    ZUM_TRY(FwBufferFill(gsv, &cursor->list, cut ? writer.finish_cut() : writer.finish()));
    ZUM_TRY(FwBufferFill(gsv, &cursor->qualify_values, qualify.bytes()));
    return FwBufferFill(gsv, &cursor->location_values, location.bytes());
  }

  FwListWriter writer;
  AuxWriter qualify;
  AuxWriter location;
  bool cut = false;
};

/// The limit asked for, or the narrower one of the column that the list goes to.
std::size_t LimitFor(const FwAccess& access, const FwCursor& cursor, std::size_t asked) {
  return std::min(asked, cursor.zone ? access.zone_list_room : access.word_list_room);
}

StatusCode MakeEmpty(GlobalState* gsv, const FwAccess& access, FwCursor* cursor) {
  constexpr std::uint8_t kEndByte = 0xFF;
  FwCursorRelease(cursor);
  return FwBufferFill(gsv, &cursor->list, FwBytes(FwCodecOf(access, *cursor).empty_list_size, kEndByte));
}

/// An occurrence of a chain.
struct Gathered {
  FwDocument document;
  std::uint32_t index;  ///< In the store.
  FwOccurrence occurrence;
};

/// The builder's positions ascend, unless they have run out in an enormous document.
void PutInOrder(std::vector<Gathered>* chain) {
  const auto in_order = [](const Gathered& a, const Gathered& b) {
    return std::pair(a.document, a.occurrence.position) < std::pair(b.document, b.occurrence.position);
  };
  if (!std::is_sorted(chain->begin(), chain->end(), in_order)) std::stable_sort(chain->begin(), chain->end(), in_order);
}

/// Oldest first. A zone that covers nothing is left out.
std::vector<Gathered> GatherChain(const FwOccurrenceStore& store, std::uint32_t head, bool zones) {
  std::vector<Gathered> chain;
  for (std::uint32_t index = head; index != 0; index = store.entries[index].next) {
    const FwStoreEntry& link = store.entries[index];
    if (!zones) {
      chain.push_back({link.document, index, {.position = link.position}});
      continue;
    }
    index = link.next;
    if (index == 0) break;
    const FwStoreEntry& start = store.entries[index];
    const std::uint8_t marker = (link.zone_flags & DstrZoneMark::kMarked) != 0 ? 1 : 0;
    if (link.position > start.position)
      chain.push_back({start.document, index, {start.position, link.position - 1, marker}});
  }
  std::reverse(chain.begin(), chain.end());
  PutInOrder(&chain);
  return chain;
}

std::vector<Gathered> GatherLaidOut(const FwChainLayout::Chain& laid_out) {
  std::vector<Gathered> chain(laid_out.occurrences.size());
  for (std::size_t at = 0; at < chain.size(); ++at) {
    const FwChainOccurrence& link = laid_out.occurrences[at];
    chain[at] = {link.document, laid_out.links.empty() ? 0 : laid_out.links[at], {.position = link.position}};
  }
  PutInOrder(&chain);
  return chain;
}

/// Stops at the first document that does not fit, and tells how many documents the chain has in all.
std::int32_t EncodeChain(const FwAccess& access, const FwOccurrenceStore& store, std::span<const Gathered> chain,
                         bool repeats, NewList* list) {
  const bool has_aux = access.qualify.width > 0 || access.location.width > 0;
  std::vector<FwOccurrence> occurrences;
  std::vector<std::uint32_t> indexes;  ///< In the store, of `occurrences`, when they have aux values.
  std::int32_t documents = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Gathered& item = chain[i];
    if (repeats || occurrences.empty() || occurrences.back().position != item.occurrence.position) {
      occurrences.push_back(item.occurrence);
      if (has_aux) indexes.push_back(item.index);
    }
    if (i + 1 == chain.size() || chain[i + 1].document != item.document) {
      ++documents;
      if (list->writer.encode(item.document, occurrences)) {
        for (const std::uint32_t index : indexes) {
          list->qualify.copy(store.qualify_values, access.qualify.width, index, 1);
          list->location.copy(store.location_values, access.location.width, index, 1);
        }
      }
      occurrences.clear();
      indexes.clear();
    }
  }
  return documents;
}

StatusCode AppendSource(GlobalState* gsv, const FwAccess& source, bool zone, std::span<const std::uint8_t> dropped,
                        NewList* list) {
  FwCursor cursor;
  cursor.row = source.row;
  cursor.zone = zone;
  ZUM_TRY(FwCursorOpen(gsv, source, &cursor, kFwAllAux));
  // The documents that such a list lost are lost to the joined one too.
  if (!zone && FwIsCut(*source.codec, cursor.list.span())) list->cut = true;
  // A damaged list can hold documents past its index's own, which would stand in those of the next source, and so
  // give the word to documents that lack it. The merge fails instead, and keeps its sources.
  if (!cursor.entries.empty() && cursor.entries.back().document >= source.document_count) {
    return ReportError(gsv, msg::kWordMergeFailed, QDB_path(gsv, source.did), source.row);
  }
  for (const FwListEntry& entry : cursor.entries) {
    if (list->writer.is_full()) break;
    const std::uint32_t number = std::uint32_t{entry.document} + source.document_offset;
    if (BitArrayBytes(number + 1) <= dropped.size() && BitTest(dropped.data(), number)) continue;
    ZUM_TRY(list->copy(gsv, source, cursor, entry, number));
  }
  return kOk;
}

std::int32_t Remap(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, bool zone,
                   std::span<const FwDocument> new_numbers) {
  cursor->row = access.row;
  cursor->zone = zone;
  NewList list(access, *cursor, FwListWriter::Padding::kNone);
  const auto renumber = [&] {
    ZUM_TRY(FwCursorOpen(gsv, access, cursor, kFwAllAux));
    list.cut = !zone && FwIsCut(*access.codec, cursor->list.span());
    // Renumbered documents take no more room than they did.
    constexpr std::size_t kEndRoom = 4;
    list.writer.reserve(cursor->list.size() + kEndRoom);
    for (const FwListEntry& entry : cursor->entries) {
      if (entry.document >= new_numbers.size()) return FwReportDamage(gsv, access, *cursor);
      const FwDocument number = new_numbers[entry.document];
      if (number != kFwNoDocument) ZUM_TRY(list.copy(gsv, access, *cursor, entry, number));
    }
    return list.finish(gsv, cursor);
  };
  return renumber() == kOk ? list.writer.documents() : kFailed;
}

StatusCode WriteGathered(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, const FwOccurrenceStore& store,
                         const char* text, const std::vector<Gathered>& chain) {
  if (chain.empty()) return store.keep_empty ? MakeEmpty(gsv, access, cursor) : kFwNoOccurrences;

  NewList list(access, *cursor, FwListWriter::Padding::kAllowed, LimitFor(access, *cursor, store.size_limit));
  const std::int32_t documents = EncodeChain(access, store, chain, FwCodecOf(access, *cursor).repeats_positions, &list);
  if (!list.writer.is_full()) return list.finish(gsv, cursor);
  MSG_report(gsv, MessageLevel::kError, msg::kWordListTooLarge, text, chain.size(), documents, list.writer.documents());
  // Of a word that keeps no document, the list says that it was too frequent, as earlier builds left such words.
  list.cut = !cursor->zone;
  return list.writer.documents() > 0 ? list.finish(gsv, cursor) : MakeEmpty(gsv, access, cursor);
}

}  // namespace

namespace {

/// A layout of many chains is made in stretches of at most this many links, or of one chain where it has more: a
/// quarter of a large store's, so that the layout takes a part of its size, or at least as many as a store of four
/// times that has in a quarter, so that a smaller store is laid out in fewer sweeps within the room that the large one
/// takes.
std::size_t StretchLinks(std::size_t entries) {
  constexpr std::size_t kStretches = 4;
  constexpr std::size_t kFewestLinks = std::size_t{1} << 20;
  return std::max(entries / kStretches + 1, kFewestLinks);
}

}  // namespace

void FwChainLayout::Room::reserve(std::size_t entries) {
  chain_of.reserve(entries);
  const std::size_t stretch = StretchLinks(entries);
  occurrences.reserve(stretch);
  links.reserve(stretch);
}

FwChainLayout::FwChainLayout(const FwOccurrenceStore& store, std::span<const std::uint32_t> heads, Room* room)
    : room_(room != nullptr ? *room : own_room_),
      chain_of_(room_.chain_of),
      starts_(room_.starts),
      entries_(store.entries),
      keeps_links_(!store.location_values.empty() || !store.qualify_values.empty()),
      occurrences_(room_.occurrences),
      links_(room_.links) {
  find_chains(heads);
}

// Each link learns its chain from the newer one, which the sweep from the newest down has reached before it, and is
// counted to its chain once it knows it.
void FwChainLayout::find_chains(std::span<const std::uint32_t> heads) {
  chain_of_.assign(entries_.size(), 0);
  starts_.assign(heads.size() + 1, 0);
  for (std::size_t chain = 0; chain < heads.size(); ++chain) {
    if (heads[chain] != 0) chain_of_[heads[chain]] = static_cast<std::uint32_t>(chain + 1);
  }
  std::uint32_t* const chain_of = chain_of_.data();
  std::uint32_t* const starts = starts_.data();
  const FwStoreEntry* const entries = entries_.data();
  for (std::size_t index = chain_of_.size(); index-- > 1;) {
    const std::uint32_t chain = chain_of[index];
    if (chain == 0) continue;
    ++starts[chain];
    const std::uint32_t older = entries[index].next;
    if (older != 0) chain_of[older] = chain;
  }
  for (std::size_t chain = 1; chain < starts_.size(); ++chain) {
    starts_[chain] += starts_[chain - 1];
  }
}

FwChainLayout::Chain FwChainLayout::chain(std::size_t chain) {
  if (chain < first_ || chain >= end_) {
    const std::size_t most = StretchLinks(chain_of_.size());
    first_ = chain;
    end_ = chain + 1;
    while (end_ + 1 < starts_.size() && starts_[end_ + 1] - starts_[first_] <= most) {
      ++end_;
    }
    lay_out_stretch();
  }
  const std::size_t start = starts_[chain] - starts_[first_];
  const std::size_t count = starts_[chain + 1] - starts_[chain];
  return {
      std::span(occurrences_).subspan(start, count),
      keeps_links_ ? std::span<const std::uint32_t>(links_).subspan(start, count) : std::span<const std::uint32_t>()};
}

// A counting sort of the stretch's links by chain, which keeps each chain's links oldest first. Which links belong to
// the stretch cannot be foretold, so a block of them is first sifted without a branch into a byte for each, and only
// those kept are placed, found from the bytes' masks.
void FwChainLayout::lay_out_stretch() {
  const std::size_t size = starts_[end_] - starts_[first_];
  occurrences_.resize(size);
  if (keeps_links_) links_.resize(size);
  // For each chain of the stretch, where its next link goes.
  std::vector<std::uint32_t>& next = room_.next;
  next.resize(end_ - first_);
  for (std::size_t chain_in = 0; chain_in < next.size(); ++chain_in) {
    next[chain_in] = starts_[first_ + chain_in] - starts_[first_];
  }
  const std::uint32_t* const chain_of = chain_of_.data();
  const FwStoreEntry* const entries = entries_.data();
  FwChainOccurrence* const occurrences = occurrences_.data();
  std::uint32_t* const place = next.data();
  // Links of no chain (0) and of the chains before the stretch wrap around to large numbers.
  const auto before = static_cast<std::uint32_t>(first_ + 1);
  const auto chains = static_cast<std::uint32_t>(next.size());

  constexpr std::uint32_t kBlock = 1024;
  std::array<std::uint8_t, kBlock> kept{};
  const auto links = static_cast<std::uint32_t>(chain_of_.size());
  for (std::uint32_t block = 1; block < links; block += kBlock) {
    const std::uint32_t length = std::min(links - block, kBlock);
    const std::uint32_t* const chain_of_block = chain_of + block;
    if (length == kBlock) {
      for (std::uint32_t i = 0; i < kBlock; ++i) {
        kept[i] = static_cast<std::uint8_t>(chain_of_block[i] - before < chains);
      }
    } else {
      for (std::uint32_t i = 0; i < kBlock; ++i) {
        kept[i] = static_cast<std::uint8_t>(i < length && chain_of_block[i] - before < chains);
      }
    }
    // The entries of the links kept are read in the order in which they lie in the store.
    for (std::uint32_t group = 0; group < length; group += kMaskBytes) {
      for (std::uint32_t mask = BytesAtLeast(&kept[group], 1); mask != 0; mask &= mask - 1) {
        const std::uint32_t index = block + group + static_cast<std::uint32_t>(std::countr_zero(mask));
        const std::uint32_t at = place[chain_of[index] - before]++;
        const FwStoreEntry& entry = entries[index];
        occurrences[at] = {entry.position, entry.document};
        if (keeps_links_) links_[at] = index;
      }
    }
  }
}

StatusCode FwWordWrite(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, const FwOccurrenceStore& store,
                       const char* text, std::uint32_t head) {
  FwCursorRelease(cursor);
  return WriteGathered(gsv, access, cursor, store, text, GatherChain(store, head, cursor->zone));
}

struct FwWordEncoder::Scratch {
  NewList list;
  std::vector<FwOccurrence> occurrences;  ///< Of the document at hand.
  std::vector<std::uint32_t> indexes;     ///< In the store, of `occurrences`, when they have aux values.
  FwBytes empty;                          ///< The list of a word that keeps no document.
  std::unique_ptr<std::uint8_t[]> run;    ///< Of `encode_run`, kept from word to word.
  std::size_t run_room = 0;
};

FwWordEncoder::FwWordEncoder(const FwAccess& access, const FwOccurrenceStore& store)
    : access_(access),
      store_(store),
      scratch_(new Scratch{
          .list = NewList(*access.codec, access.qualify.width, access.location.width, FwListWriter::Padding::kAllowed,
                          std::min(store.size_limit, access.word_list_room)),
          .occurrences = {},
          .indexes = {},
          .empty = FwBytes(access.codec->empty_list_size, 0xFF)}) {}

FwWordEncoder::~FwWordEncoder() = default;

StatusCode FwWordEncoder::encode(GlobalState* gsv, const char* text, const FwChainLayout::Chain& chain) {
  if (chain.occurrences.empty()) {
    if (store_.keep_empty) {
      take_empty();
      return kOk;
    }
    list_ = qualify_ = location_ = {};
    return kFwNoOccurrences;
  }
  const std::size_t limit = std::min(store_.size_limit, access_.word_list_room);
  if (encode_run(chain, limit)) return kOk;
  NewList& list = scratch_->list;
  list.restart(limit);
  std::int32_t documents = 0;
  if (!encode_in_order(chain, &documents)) {
    list.restart(limit);
    documents = EncodeChain(access_, store_, GatherLaidOut(chain), access_.codec->repeats_positions, &list);
  }
  if (!list.writer.is_full()) {
    take_finished();
    return kOk;
  }
  MSG_report(gsv, MessageLevel::kError, msg::kWordListTooLarge, text, chain.occurrences.size(), documents,
             list.writer.documents());
  if (list.writer.documents() > 0) {
    list.cut = true;
    take_finished();
  } else {
    take_empty();
  }
  return kOk;
}

// A word without aux values whose occurrences ascend and whose list fits below the limit, as nearly every word's, is
// written by the codec in one go into room kept from word to word, with no check but for room within its loop. Any
// other takes the way of a document at a time, which cuts a list at its limit.
bool FwWordEncoder::encode_run(const FwChainLayout::Chain& chain, std::size_t limit) {
  const FwCodec& codec = *access_.codec;
  if (codec.encode_run == nullptr || access_.qualify.width > 0 || access_.location.width > 0) return false;
  constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  // What the list writer keeps free behind a list's end.
  const std::size_t end_room = limit != kUnlimited ? kFwCutMarkBytes : 0;
  // Where the codec runs out of this much room, the list would not fit.
  const std::size_t most = limit < kUnlimited - kFwRunBytesPerOccurrence ? limit + kFwRunBytesPerOccurrence : limit;
  std::size_t room = std::min((chain.occurrences.size() + 1) * kFwRunBytesPerOccurrence, most);
  Scratch& scratch = *scratch_;
  while (true) {
    if (scratch.run_room < room) {
      scratch.run.reset(new std::uint8_t[room]);
      scratch.run_room = room;
    }
    std::size_t size = 0;
    const FwRunResult result = codec.encode_run(chain.occurrences, scratch.run.get(), room, &size);
    if (result == FwRunResult::kWritten) {
      if (size + end_room >= limit) return false;
      list_ = {scratch.run.get(), size};
      qualify_ = location_ = {};
      return true;
    }
    if (result == FwRunResult::kOutOfOrder || room >= most) return false;
    room = room <= most / 2 ? room * 2 : most;
  }
}

// The builder's occurrences nearly always come in order, so that they are encoded as they are read; this gives up at
// the first that does not, for the way that sorts them.
bool FwWordEncoder::encode_in_order(const FwChainLayout::Chain& chain, std::int32_t* documents) {
  NewList& list = scratch_->list;
  std::vector<FwOccurrence>& occurrences = scratch_->occurrences;
  std::vector<std::uint32_t>& indexes = scratch_->indexes;
  const bool has_aux = access_.qualify.width > 0 || access_.location.width > 0;
  const bool repeats = access_.codec->repeats_positions;
  const auto end_document = [&](FwDocument document) {
    ++*documents;
    if (list.writer.encode(document, occurrences)) {
      for (const std::uint32_t index : indexes) {
        list.qualify.copy(store_.qualify_values, access_.qualify.width, index, 1);
        list.location.copy(store_.location_values, access_.location.width, index, 1);
      }
    }
    occurrences.clear();
    indexes.clear();
  };

  occurrences.clear();
  indexes.clear();
  FwDocument document = chain.occurrences.front().document;
  std::uint32_t last = 0;
  for (std::size_t at = 0; at < chain.occurrences.size(); ++at) {
    const FwChainOccurrence& link = chain.occurrences[at];
    if (link.document != document) {
      if (link.document < document) return false;
      end_document(document);
      document = link.document;
    } else if (link.position < last) {
      return false;
    }
    if (repeats || occurrences.empty() || link.position != last) {
      occurrences.push_back({.position = link.position});
      if (has_aux) indexes.push_back(chain.links.empty() ? 0 : chain.links[at]);
    }
    last = link.position;
  }
  end_document(document);
  return true;
}

void FwWordEncoder::take_finished() {
  NewList& list = scratch_->list;
  list_ = list.cut ? list.writer.finish_cut() : list.writer.finish();
  qualify_ = list.qualify.bytes();
  location_ = list.location.bytes();
}

void FwWordEncoder::take_empty() {
  list_ = scratch_->empty;
  qualify_ = location_ = {};
}

StatusCode FwWordEncoder::write(GlobalState* gsv, RecNo row, FieldId text_column, const char* text) const {
  return FwRowWrite(gsv, access_, false, row, text_column, text,
                    {.list = list_, .qualify_values = qualify_, .location_values = location_});
}

StatusCode FwWordConcat(GlobalState* gsv, const FwAccess& target, FwCursor* cursor,
                        std::span<const FwAccess* const> sources, std::size_t size_limit, const char* text,
                        std::span<const std::uint8_t> dropped) {
  const FwCodec& codec = FwCodecOf(target, *cursor);
  std::size_t bytes = 0;
  std::vector<const FwAccess*> kept;
  kept.reserve(sources.size());
  for (const FwAccess* source : sources) {
    // Positions of one format cannot be turned into those of the other.
    if (source->codec != target.codec)
      return ReportError(gsv, msg::kWordMergeFailed, QDB_path(gsv, source->did), source->row);
    const std::int32_t size = FwListSize(gsv, *source, source->row, cursor->zone);
    if (size < 0) return kFailed;
    // Such a list has lost its documents for good; those of the other sources are kept all the same.
    if (size > codec.empty_list_size) {
      bytes += static_cast<std::size_t>(size);
      kept.push_back(source);
    }
  }
  if (kept.size() < sources.size()) MSG_report(gsv, MessageLevel::kError, msg::kWordStaysDropped, text);
  if (kept.empty()) return MakeEmpty(gsv, target, cursor);

  const std::size_t needed = codec.concat_size(bytes, kept.size());
  NewList list(target, *cursor, FwListWriter::Padding::kAllowed, LimitFor(target, *cursor, size_limit));
  list.writer.reserve(needed);
  for (const FwAccess* source : kept) {
    if (list.writer.is_full()) break;
    ZUM_TRY(AppendSource(gsv, *source, cursor->zone, dropped, &list));
  }
  if (!list.writer.is_full()) return list.finish(gsv, cursor);
  MSG_report(gsv, MessageLevel::kError, msg::kMergedWordListTooLarge, text, needed, list.writer.documents());
  list.cut = !cursor->zone;
  return list.writer.documents() > 0 ? list.finish(gsv, cursor) : MakeEmpty(gsv, target, cursor);
}

StatusCode FwDeltaMap(GlobalState* gsv, HeapVector<FwDocument>* out, const std::uint8_t* deleted, std::size_t count) {
  *out = {gsv, gsv->root_heap};
  if (out->resize(count) != kOk) return ReportError(gsv, msg::kPostingsNoMemory);
  FwDocument next = 0;
  for (std::size_t document = 0; document < count; ++document) {
    (*out)[document] = BitTest(deleted, document) ? kFwNoDocument : next++;
  }
  return kOk;
}

std::int32_t FwWordRemap(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                         std::span<const FwDocument> new_numbers) {
  return Remap(gsv, access, cursor, false, new_numbers);
}

std::int32_t FwZoneRemap(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                         std::span<const FwDocument> new_numbers) {
  return Remap(gsv, access, cursor, true, new_numbers);
}

namespace {

constexpr std::array<std::uint8_t, 1> kPositionalCutMark = {0x00};
constexpr std::array<std::uint8_t, kFwCutMarkBytes> kCountedCutMark = {0xFF, 0xFF, 0x03, 0x01};

std::span<const std::uint8_t> CutMark(const FwCodec& codec) {
  if (codec.format == FwFormat::kPositional) return kPositionalCutMark;
  return kCountedCutMark;
}

}  // namespace

void FwMarkCut(const FwCodec& codec, FwBytes* list) {
  const std::span<const std::uint8_t> mark = CutMark(codec);
  list->insert(list->end(), mark.begin(), mark.end());
}

bool FwIsCut(const FwCodec& codec, std::span<const std::uint8_t> list) {
  const std::span<const std::uint8_t> mark = CutMark(codec);
  if (list.size() <= mark.size()) return false;
  const std::span<const std::uint8_t> tail = list.last(mark.size());
  if (!std::equal(tail.begin(), tail.end(), mark.begin())) return false;
  // Before the mark, the end of the last document: FF FF in a positional list, the 0 of a list of word counts.
  const std::span<const std::uint8_t> rest = list.first(list.size() - mark.size());
  if (codec.format != FwFormat::kPositional) return rest.back() == 0;
  return rest.size() >= kFwNumberBytes && LoadU16(rest.data() + rest.size() - kFwNumberBytes) == kFwNoDocument;
}

}  // namespace zum
