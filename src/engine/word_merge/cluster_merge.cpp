/*
 * Merges the sorted cluster columns of several word indexes into one for the merged index, reading
 * them in step. A heap of sources yields the one whose current entry has the least key and merged
 * row; `run` writes that entry, and `advance` moves on every source that stood at it. Words are
 * read from the sources just where a key changes, and `RowRemap` turns source rows into merged
 * rows, so the merge of the words must have filled it before.
 */
#include "engine/word_merge/cluster_merge.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/runtime/message.h"
#include "engine/word_merge/maintenance.h"
#include "messages/merge_progress.h"
#include "messages/merging.h"
#include "storage/database/column_values.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr RecNo kEntriesBetweenYields = 64;
constexpr RecNo kEntriesBetweenReports = 250;
constexpr RecNo kEntriesBetweenLoudReports = 20 * kEntriesBetweenReports;
constexpr std::size_t kEntriesPerWrite = 4096;
/// The entries of a source's cluster column are read this many at a time.
constexpr RecNo kEntriesPerRead = 512;

class ClusterMerge {
 public:
  ClusterMerge(GlobalState* gsv, const ClusterPass& pass, std::span<const ClusterSource> sources)
      : gsv_(gsv), pass_(pass), sources_(sources), heads_(sources.size()) {}

  StatusCode run() {
    // The room comes from the target and serves for all sources, so that equal words are stemmed
    // to the same length and get equal keys.
    stem_room_ = StemRoom(gsv_, pass_.target, pass_.target_words);
    for (std::uint32_t source = 0; source < sources_.size(); ++source)
      ZUM_TRY(advance(source));

    ClusterKey previous;
    std::uint32_t mark = 0;
    for (RecNo position = 0; !waiting_.empty(); ++position) {
      const Head& least = heads_[waiting_.front()];
      // The mark flips whenever the key changes, which is how a reader sees where a cluster ends.
      // Keys A, A, B, C are written with the mark off, off, on, off.
      if (position > 0 && compare(previous, least.key) != 0) mark ^= kQdbRunMark;
      previous = least.key;
      // Copied, like the key above, because `advance` overwrites the head to which `least` refers.
      const RecNo target_row = least.target_row;
      ZUM_TRY(put(static_cast<std::uint32_t>(target_row) | mark));

      if (pass_.verbose && position % kEntriesBetweenReports == 0) {
        const MessageLevel level =
            position % kEntriesBetweenLoudReports == 0 ? MessageLevel::kInfo : MessageLevel::kVerbose;
        MSG_report(gsv_, level, msg::kMergedClusterEntries, position + 1);
      }
      if (position % kEntriesBetweenYields == 0) ZUM_TRY(LetTasksRun(gsv_));

      // A word that several sources hold is one entry, and all of them move on.
      while (!waiting_.empty() && heads_[waiting_.front()].target_row == target_row) {
        // The source must leave the heap before `advance` changes its head, since the heap's order
        // rests on the heads of the sources in it.
        const std::uint32_t source = waiting_.front();
        std::pop_heap(waiting_.begin(), waiting_.end(), ComesLater{this});
        waiting_.pop_back();
        ZUM_TRY(advance(source));
      }
    }
    return flush();
  }

 private:
  /// A source's current entry.
  struct Head {
    ClusterKey key;
    RecNo target_row = 0;
    RecNo next = 0;         ///< The position of the entry after it.
    std::int32_t mark = 0;  ///< Of the current entry.
    /// The entries read ahead, from the position `next - taken` on.
    std::vector<std::int32_t> ahead;
    std::size_t taken = 0;
  };

  struct ComesLater {
    // The standard heap keeps its greatest element in front, so "comes later" puts the earliest
    // there. Equal keys are ordered by merged row, which brings the sources that hold the same
    // word to the front one after another.
    bool operator()(std::uint32_t a, std::uint32_t b) const {
      const Head& first = merge->heads_[a];
      const Head& second = merge->heads_[b];
      const int order = merge->compare(first.key, second.key);
      return order != 0 ? order > 0 : first.target_row > second.target_row;
    }
    const ClusterMerge* merge;
  };

  int compare(const ClusterKey& a, const ClusterKey& b) const { return CompareWords(gsv_, a.ordered(0), b.ordered(0)); }

  /// Reads the source's next entry, unless it has none left.
  StatusCode advance(std::uint32_t index) {
    const ClusterSource& source = sources_[index];
    Head& head = heads_[index];
    // A source at its end is not put back into the heap, and the merge is over when the heap is
    // empty.
    if (head.next >= source.rows) return kOk;
    if (head.taken == head.ahead.size()) ZUM_TRY(read_ahead(source, &head));
    const std::int32_t entry = head.ahead[head.taken++];
    const RecNo row = QdbEntryRecord(entry);
    // Checked before the row is used to read a word or the remap. The message names the entry's
    // position, which `next` still holds here.
    if (row < 0 || row >= source.rows) {
      return ReportFailure(gsv_, msg::kClusterColumnDamaged, QDB_path(gsv_, source.table), pass_.kind.column,
                           head.next);
    }
    // The entries of one key keep the mark of the first, so only a new key needs its word read.
    const bool same_key = head.next > 0 && (entry & kQdbRunMark) == head.mark;
    head.mark = entry & kQdbRunMark;
    ++head.next;
    if (!same_key) {
      std::array<char, kFwWordBytes> word;
      ZUM_TRY(QDBF_get_text(gsv_, source.table, source.words, row, word.data(), kFwWordBytes));
      head.key.compute(gsv_, pass_.kind.part, word.data(), stem_room_);
    }
    ZUM_TRY(pass_.remap->MrgRemapRead(source.remap_slice, row, &head.target_row));
    waiting_.push_back(index);
    std::push_heap(waiting_.begin(), waiting_.end(), ComesLater{this});
    return kOk;
  }

  StatusCode read_ahead(const ClusterSource& source, Head* head) const {
    head->ahead.clear();
    head->taken = 0;
    // The end is exclusive: a source of 1000 rows is read as 0 to 512 and then 512 to 1000.
    const RecNo end = std::min(source.rows, head->next + kEntriesPerRead);
    return QdbEachInteger(gsv_, source.table, source.clusters, head->next, end, [head](RecNo, std::int32_t entry) {
      head->ahead.push_back(entry);
      return kOk;
    });
  }

  StatusCode put(std::uint32_t entry) {
    entries_.push_back(entry);
    return entries_.size() < kEntriesPerWrite ? kOk : flush();
  }

  StatusCode flush() {
    // `written_` is the record at which the batch starts, so it moves on only after the write. The
    // last call, from `run`, writes the remainder of fewer than 4096 entries.
    ZUM_TRY(WriteClusters(gsv_, pass_.target, pass_.kind.column, entries_, written_));
    written_ += static_cast<RecNo>(entries_.size());
    entries_.clear();
    return kOk;
  }

  GlobalState* gsv_;
  // Held by reference, so the merge must not outlive the pass. `MrgClusterPass` uses it up within
  // one expression.
  const ClusterPass& pass_;
  std::span<const ClusterSource> sources_;
  std::size_t stem_room_ = kFwWordBytes;
  std::vector<Head> heads_;
  std::vector<std::uint32_t> waiting_;  ///< The sources with an entry left, as a heap.
  std::vector<std::uint32_t> entries_;  ///< Not yet written.
  RecNo written_ = 0;
};

}  // namespace

StatusCode MrgClusterPass(GlobalState* gsv, const ClusterPass& pass, std::span<const ClusterSource> sources) {
  return ClusterMerge(gsv, pass, sources).run();
}

}  // namespace zum
