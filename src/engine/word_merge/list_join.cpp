/*
 * Builds one merged posting list as raw bytes, with the qualify and location values that belong to
 * it. `join` checks the size of each source's list, reads the lists, lays their document bodies
 * end to end under new numbers and appends the values in the same order; `write` then stores the
 * result in the target. The buffers outlive a call, so `write` has to follow a `join` that
 * answered `kJoined`, before the next one. Long buffers are given back after a write, and when a
 * join is declined once reading has begun.
 */
#include "engine/word_merge/list_join.h"

#include <cstring>

#include "core/base/bytes.h"
#include "engine/postings/cursor.h"
#include "engine/postings/framing.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

/// The most that a document adds to its body in either format.
constexpr std::size_t kFramingBytes = 4;
constexpr std::size_t kListEndBytes = 2;
/// Buffers longer than this are given back after each word.
constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

bool HasValues(const FwAuxField& field) { return field.id >= 0 && field.width > 0; }

FieldId ListColumn(const FwAccess& access, bool zone) { return zone ? access.zone_postings : access.postings; }

}  // namespace

std::uint8_t* ListJoin::Bytes::resize(std::size_t size) {
  if (size > room_) {
    data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    room_ = size;
  }
  size_ = size;
  return data_.get();
}

void ListJoin::Bytes::trim() {
  if (room_ <= kKeptRoom) return;
  data_.reset();
  size_ = 0;
  room_ = 0;
}

bool ListJoin::ReadValue(GlobalState* gsv, QdbHandle* did, FieldId column, RecNo row, Bytes* into) {
  const std::int32_t size = QDBF_size(gsv, did, column, row);
  // Emptied before anything can fail, so that an earlier word's value is not taken for this one's.
  // A size of 0 is a good, empty value, a negative one a failure.
  into->resize(0);
  if (size <= 0) return size == 0;
  return QDBF_read_huge(gsv, did, column, row, into->resize(static_cast<std::size_t>(size)), size) == kOk;
}

bool ListJoin::read(GlobalState* gsv, const FwAccess& target, bool zone, const Source& source, Read* into) {
  const FwAccess& access = *source.access;
  const FwCodec& codec = zone ? FwWctZones : *target.codec;
  into->entries.clear();
  if (!ReadValue(gsv, access.did, ListColumn(access, zone), access.row, &into->list)) return false;
  // Every aux value that the source has is read, as a cursor on the list reads them.
  if (!zone) {
    into->qualify.resize(0);
    into->location.resize(0);
    if (HasValues(access.qualify) && !ReadValue(gsv, access.did, access.qualify.id, access.row, &into->qualify)) {
      return false;
    }
    if (HasValues(access.location) && !ReadValue(gsv, access.did, access.location.id, access.row, &into->location)) {
      return false;
    }
  }
  // A list cut short is joined document by document, which marks the joined list so.
  if (!zone && FwIsCut(codec, into->list.span())) return false;
  if (!codec.scan(into->list.span(), &into->entries) || into->entries.empty()) return false;
  // Looking at the last entry is enough while documents ascend. With 10 documents the numbers run
  // from 0 to 9; a 10 would land, once the offset is added, on the next source's first document.
  if (into->entries.back().document >= source.documents) return false;
  if (zone) return true;
  // The last entry gives the number of occurrences: one that starts at occurrence 7 and has 3
  // makes 10. With values 2 bytes wide `join_values` copies 20 bytes, so a shorter value is
  // refused here.
  const FwListEntry& last = into->entries.back();
  const std::size_t occurrences = std::size_t{last.first_occurrence} + last.occurrences;
  return into->qualify.size() >= occurrences * target.qualify.width &&
         into->location.size() >= occurrences * target.location.width;
}

ListJoin::Outcome ListJoin::join(GlobalState* gsv, const FwAccess& target, bool zone, std::span<const Source> sources,
                                 std::size_t limit) {
  // The vector never shrinks, so reads past `sources.size()` may be left from an earlier word, and
  // the loops that join go by the number of sources.
  if (reads_.size() < sources.size()) reads_.resize(sources.size());
  const FwCodec& codec = zone ? FwWctZones : *target.codec;
  // The sizes first, then each list with its aux values: the table's cache sees the reads that a join document by
  // document makes, in its order, so that what it keeps and writes back when is the same, and so are the target's
  // bytes.
  for (const Source& source : sources) {
    const std::int32_t size = QDBF_size(gsv, source.access->did, ListColumn(*source.access, zone), source.access->row);
    if (source.access->codec != target.codec || size <= codec.empty_list_size) return Outcome::kDeclined;
  }
  // Adds up the bodies, the framing of each document and the end mark, so that `put_documents` can
  // write without checking for room.
  std::size_t bound = kListEndBytes;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!read(gsv, target, zone, sources[i], &reads_[i])) {
      trim();
      return Outcome::kDeclined;
    }
    for (const FwListEntry& entry : reads_[i].entries) {
      bound += entry.size + kFramingBytes;
    }
  }
  const std::size_t size = put_documents(target, zone, sources, bound);
  if (size + codec.end_size >= limit) {
    trim();
    return Outcome::kDeclined;
  }
  if (target.codec->format == FwFormat::kPositional && !zone) {
    // In the room that the bound kept for it.
    StoreU16(list_.resize(size + kFwNumberBytes) + size, kFwNoDocument);
  }
  join_values(zone, target.qualify, &Read::qualify, &qualify_, sources.size());
  join_values(zone, target.location, &Read::location, &location_, sources.size());
  return Outcome::kJoined;
}

std::size_t ListJoin::put_documents(const FwAccess& target, bool zone, std::span<const Source> sources,
                                    std::size_t bound) {
  const bool positional = target.codec->format == FwFormat::kPositional && !zone;
  std::uint8_t* const start = list_.resize(bound);
  std::uint8_t* out = start;
  // Carries over from source to source: with offsets 0 and 10, document 3 of the first and 2 of
  // the second become 3 and 12, stored as the differences 3 and 9. Sources out of order would make
  // the unsigned difference wrap.
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::uint8_t* const bytes = reads_[i].list.span().data();
    const std::uint32_t offset = sources[i].access->document_offset;
    for (const FwListEntry& entry : reads_[i].entries) {
      const std::uint32_t number = entry.document + offset;
      if (positional) {
        StoreU16(out, static_cast<FwDocument>(number));
        out += kFwNumberBytes;
      } else {
        out = FwPutCountedNumber(out, number - last);
      }
      std::memcpy(out, bytes + entry.offset, entry.size);
      out += entry.size;
      if (positional) {
        // The next number takes two bytes and must not straddle two segments. That would happen
        // with the end mark on a segment's last byte but one, so a step goes there instead; the
        // end mark then closes the segment and the number starts the next.
        if ((static_cast<std::size_t>(out - start) + kFwNumberBytes) % kFwSegmentBytes == 0) *out++ = kFwParagraphStep;
        *out++ = kFwDocumentEnd;
      } else {
        *out++ = 0;
      }
      last = number;
    }
  }
  list_.resize(static_cast<std::size_t>(out - start));
  return list_.size();
}

void ListJoin::join_values(bool zone, const FwAuxField& wanted, Bytes Read::*values, Bytes* joined,
                           std::size_t sources) {
  std::size_t occurrences = 0;
  for (std::size_t i = 0; i < sources; ++i) {
    const FwListEntry& last = reads_[i].entries.back();
    occurrences += std::size_t{last.first_occurrence} + last.occurrences;
  }
  std::uint8_t* to = joined->resize(zone ? 0 : occurrences * wanted.width);
  if (zone || wanted.width == 0) return;
  for (std::size_t i = 0; i < sources; ++i) {
    const FwListEntry& last = reads_[i].entries.back();
    const std::size_t count = (std::size_t{last.first_occurrence} + last.occurrences) * wanted.width;
    // A source without occurrences may have a null buffer, which `memcpy` must not be given even
    // for 0 bytes.
    if (count == 0) continue;
    std::memcpy(to, (reads_[i].*values).span().data(), count);
    to += count;
  }
}

StatusCode ListJoin::write(GlobalState* gsv, const FwAccess& target, bool zone, RecNo row) {
  const auto store = [&](FieldId column, const Bytes& value) {
    // An empty buffer may have no block behind it, so an empty value is written from a literal
    // instead of a null pointer.
    const void* bytes = value.size() == 0 ? static_cast<const void*>("") : value.span().data();
    return QDBF_write_huge(gsv, target.did, column, row, bytes, static_cast<std::int32_t>(value.size()));
  };
  StatusCode status = store(ListColumn(target, zone), list_);
  if (status == kOk && !zone && HasValues(target.qualify)) status = store(target.qualify.id, qualify_);
  if (status == kOk && !zone && HasValues(target.location)) status = store(target.location.id, location_);
  trim();
  return status;
}

void ListJoin::trim() {
  for (Read& read : reads_) {
    read.list.trim();
    read.qualify.trim();
    read.location.trim();
    if (read.entries.capacity() * sizeof(FwListEntry) > kKeptRoom) std::vector<FwListEntry>().swap(read.entries);
  }
  list_.trim();
  qualify_.trim();
  location_.trim();
}

}  // namespace zum
