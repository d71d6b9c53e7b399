/*
 * Keeps a sequence of 32-bit values in separately allocated blocks, so that growth at one end
 * touches only the chunk there. Adding takes two steps: ARRX_reserve makes the room and counts the
 * new entries at once, then ARRX_put fills them one by one through `fill_room`. Access by index
 * finds its chunk by binary search over the `first` fields, which Renumber brings up to date after
 * a reserve or a delete.
 */
#include "core/containers/chunk_array.h"

#include <algorithm>
#include <limits>
#include <span>

#include "core/base/global_state.h"
#include "core/runtime/heap_vector.h"

namespace zum {

struct ChunkArray {
  // A block of `capacity` places, of which `count` are in use from `offset` on. No chunk stays empty.
  struct Chunk {
    std::uint32_t* block = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    std::uint32_t first = 0;  // The index of its first entry in the whole array.

    std::uint32_t* entries() const { return block + offset; }
    std::uint32_t spare(ArrayEnd end) const { return end == ArrayEnd::kFront ? offset : capacity - offset - count; }
  };

  std::uint32_t total = 0;
  HeapVector<Chunk> chunks;
  // The reserved entries not yet filled. It points into a block, so whatever moves or removes
  // entries must clear it.
  std::span<std::uint32_t> fill_room;
};

namespace {

using Chunk = ChunkArray::Chunk;

// Only a single reservation makes a larger chunk.
constexpr std::uint32_t kChunkEntries = 512;

// Finds the last chunk whose `first` is not above `index`. With chunks that start at 0, 512 and
// 700, index 600 gives chunk 1. The index must be below `total`, since a larger one would also
// land in the last chunk.
std::size_t ChunkOf(const ChunkArray* array, std::uint32_t index) {
  const Chunk* after = std::partition_point(array->chunks.begin(), array->chunks.end(),
                                            [&](const Chunk& chunk) { return chunk.first <= index; });
  return after - array->chunks.begin() - 1;
}

std::uint32_t& EntryOf(const ChunkArray* array, std::uint32_t index) {
  const Chunk& chunk = array->chunks[ChunkOf(array, index)];
  return chunk.entries()[index - chunk.first];
}

// Follows a change in the counts of the chunks from `place` on.
void Renumber(ChunkArray* array, std::size_t place) {
  array->total = place == 0 ? 0 : array->chunks[place - 1].first + array->chunks[place - 1].count;
  for (Chunk& chunk : array->chunks.span().subspan(place)) {
    chunk.first = array->total;
    array->total += chunk.count;
  }
}

void DropChunk(GlobalState* gsv, ChunkArray* array, std::size_t place) {
  HEAP_free_huge(gsv, gsv->root_heap, array->chunks[place].block);
  array->chunks.erase(place);
}

// Gives a chunk room for `count` more entries at one end, and as much again for later while it is small.
StatusCode Widen(GlobalState* gsv, Chunk* chunk, std::uint32_t count, ArrayEnd end) {
  const std::uint32_t needed = chunk->count + count;
  // Twice the need up to 512 entries, and exactly the need from there on: 150 entries get a block
  // of 300, 400 get 512, and 2000 get 2000.
  const std::uint32_t capacity = needed < kChunkEntries ? std::min(2 * needed, kChunkEntries) : needed;
  auto* block = HeapNewArray<std::uint32_t>(gsv, gsv->root_heap, capacity);
  if (block == nullptr) return kFailed;
  // All the spare room goes to the end that grows: 100 entries in a block of 300 start at offset
  // 200 for the front and at 0 for the back.
  const std::uint32_t offset = end == ArrayEnd::kFront ? capacity - chunk->count : 0;
  std::copy_n(chunk->entries(), chunk->count, block + offset);
  HEAP_free_huge(gsv, gsv->root_heap, chunk->block);
  *chunk = {.block = block, .capacity = capacity, .offset = offset, .count = chunk->count};
  return kOk;
}

}  // namespace

StatusCode ARRX_new(GlobalState* gsv, ChunkArray** out) {
  *out = HeapNew<ChunkArray>(gsv, gsv->root_heap);
  if (*out == nullptr) return kFailed;
  (*out)->chunks = {gsv, gsv->root_heap};
  return kOk;
}

void ARRX_free(GlobalState* gsv, ChunkArray* array) {
  if (array == nullptr) return;
  ARRX_truncate(gsv, array, 0);
  HeapDelete(gsv, gsv->root_heap, array);
}

std::uint32_t ARRX_count(const ChunkArray* array) { return array->total; }

std::uint32_t ARRX_get(const ChunkArray* array, std::uint32_t index) {
  return index < array->total ? EntryOf(array, index) : 0;
}

StatusCode ARRX_set(ChunkArray* array, std::uint32_t index, std::uint32_t value) {
  if (index >= array->total) return kFailed;
  EntryOf(array, index) = value;
  return kOk;
}

StatusCode ARRX_reserve(GlobalState* gsv, ChunkArray* array, std::uint32_t count, ArrayEnd end) {
  array->fill_room = {};
  if (count == 0) return kOk;
  if (count > std::numeric_limits<std::uint32_t>::max() - array->total) return kFailed;

  auto& chunks = array->chunks;
  const bool front = end == ArrayEnd::kFront;
  // Entries that would take the end chunk past 512 go to a new chunk, so the existing ones are not
  // copied for them.
  if (chunks.empty() || (front ? chunks[0] : chunks.back()).count + count > kChunkEntries) {
    ZUM_TRY(chunks.insert(front ? 0 : chunks.size(), {}));
  }
  const std::size_t place = front ? 0 : chunks.size() - 1;
  Chunk& chunk = chunks[place];
  if (chunk.spare(end) < count && Widen(gsv, &chunk, count, end) != kOk) {
    // Only a chunk inserted just above is empty here. It goes again, since no chunk may stay
    // empty.
    if (chunk.count == 0) DropChunk(gsv, array, place);
    return kFailed;
  }

  if (front) chunk.offset -= count;
  // Front entries are filled from the lowest index up: after a reserve of 3, the puts land at 0, 1
  // and 2.
  array->fill_room = {chunk.entries() + (front ? 0 : chunk.count), count};
  chunk.count += count;
  Renumber(array, place);
  return kOk;
}

StatusCode ARRX_put(ChunkArray* array, std::uint32_t value) {
  if (array->fill_room.empty()) return kFailed;
  array->fill_room.front() = value;
  array->fill_room = array->fill_room.subspan(1);
  return kOk;
}

StatusCode ARRX_delete(GlobalState* gsv, ChunkArray* array, std::uint32_t index) {
  if (index >= array->total) return kFailed;
  array->fill_room = {};
  const std::size_t place = ChunkOf(array, index);
  Chunk& chunk = array->chunks[place];
  std::uint32_t* entry = chunk.entries() + (index - chunk.first);
  std::copy(entry + 1, chunk.entries() + chunk.count, entry);
  if (--chunk.count == 0) DropChunk(gsv, array, place);
  // After a drop, `place` is the chunk that followed or the end of the list, and Renumber takes
  // both.
  Renumber(array, place);
  return kOk;
}

void ARRX_truncate(GlobalState* gsv, ChunkArray* array, std::uint32_t count) {
  if (count >= array->total) return;
  array->fill_room = {};
  auto& chunks = array->chunks;
  // Cutting to 600 with chunks that start at 0, 512 and 700 drops the third and leaves 88 entries
  // in the second.
  while (!chunks.empty() && chunks.back().first >= count) {
    DropChunk(gsv, array, chunks.size() - 1);
  }
  if (!chunks.empty()) chunks.back().count = count - chunks.back().first;
  array->total = count;
}

}  // namespace zum
