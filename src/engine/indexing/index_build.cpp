/*
 * Builds the word index for a document table. The documents are read in passes of limited size; if
 * one pass takes them all, it is written straight into the final index, otherwise each pass
 * becomes a temporary index and these are merged. The steps depend on their order, since the
 * columns that are found decide which parts are written and in which case the filter is loaded.
 * Whatever a failed build has made is removed by the destructor of IndexBuild, while the builder
 * with its filter stays with the job after a success.
 */
#include "engine/indexing/index_build.h"

#include <string>
#include <utility>
#include <vector>

#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "engine/doclist/kinds.h"
#include "engine/indexing/document_indexer.h"
#include "engine/indexing/pass_writer.h"
#include "engine/partition/document_table.h"
#include "engine/partition/index_header.h"
#include "engine/word_merge/clusters.h"
#include "engine/word_merge/maintenance.h"
#include "engine/word_merge/word_merge.h"
#include "engine/words/samples.h"
#include "messages/index_progress.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/maintenance.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "text/documents/document_table.h"
#include "text/documents/pipeline.h"

namespace zum {

/// What outlasts a build.
struct FwiBuilder {
  WordFilter filter;
};

namespace {

constexpr std::uint32_t kDefaultOccurrencesPerPass = 200000;

// The state of one build. `ddd_` and `did_` point either to the job's own tables, which are not
// closed here, or to those held by `opened_ddd_` and `created_did_`.
class IndexBuild {
 public:
  IndexBuild(GlobalState* gsv, FwiJob& job)
      : gsv_(gsv), job_(job), opened_ddd_(gsv), created_did_(gsv), ddd_(job.ddd), did_(job.did) {}

  ~IndexBuild() {
    QDB_delete(gsv_, created_did_.release());
    // What a failed creation or close has left of it is no index either.
    if (makes_did_ && !built_) DiscardTable(gsv_, job_.did_path);
    for (const std::string& path : pass_paths_)
      DiscardTable(gsv_, path.c_str());
  }
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;

  StatusCode run() {
    ZUM_TRY(open_tables());
    MSG_report(gsv_, MessageLevel::kStatus, msg::kIndexingTable, QDB_name(gsv_, ddd_), QDB_name(gsv_, did_));
    ZUM_TRY(find_columns());
    // Needs `parts_`, so it follows find_columns. The filter must be loaded in the case in which
    // DocumentIndexer::take_word passes words on: as spelt with case clusters, otherwise in
    // capitals.
    const WordCase word_case = parts_.has(IndexPart::kCaseClusters) ? WordCase::kExact : WordCase::kFolded;
    ZUM_TRY(job_.builder->filter.load(gsv_, descriptor_of(ddd_), word_case));
    ZUM_TRY(run_passes());
    // Without any temporary indexes, the words are already in `did_` and only their samples remain
    // to be made.
    ZUM_TRY(pass_paths_.empty() ? sample_words() : merge_passes());
    ZUM_TRY(opened_ddd_.close());
    ZUM_TRY(QDB_flush(gsv_, did_));
    ZUM_TRY(created_did_.close());
    // Set only once the closing has succeeded, so a failed flush or close still gets the new index
    // removed.
    built_ = true;
    return kOk;
  }

 private:
  const char* descriptor_of(const QdbHandle* table) const { return QDB_path(gsv_, QDB_schema_owner(gsv_, table)); }

  StatusCode create_index(const char* path, const char* style_file, ScopedQdb* out,
                          QdbOpenFlags flags = QdbOpenFlag::kSequential) const {
    PathBuffer descriptor;
    ZUM_TRY(PartitionFile(gsv_, style_file, kDidExtension, &descriptor));
    return out->create(path, PathFromFile(gsv_, descriptor, path).c_str(), flags);
  }

  StatusCode open_tables() {
    if (ddd_ == nullptr) {
      ZUM_TRY(opened_ddd_.open(job_.ddd_path, kOpenSource | QdbOpenFlag::kWriteOnDemand));
      ddd_ = opened_ddd_.get();
    }
    ZUM_TRY(DlstDocCount(gsv_, ddd_, &documents_));
    // Read once, so that every pass and the merged index carry the same stamp.
    ZUM_TRY(DddStampGet(gsv_, ddd_, &ddd_stamp_));
    if (did_ == nullptr) {
      // Set before the creation, so that the destructor also clears away what a failed one leaves.
      makes_did_ = true;
      ZUM_TRY(create_index(job_.did_path, descriptor_of(ddd_), &created_did_));
      did_ = created_did_.get();
    }
    return kOk;
  }

  StatusCode find_columns() {
    if (QDBN_find_field(gsv_, did_, kFwWordField) < 0) return ReportError(gsv_, msg::kIndexColumnMissing, kFwWordField);
    ZUM_TRY(FwOpen(gsv_, &access_, did_, nullptr, FwUse::kWrite));
    parts_ = WithoutMissingClusters(gsv_, did_, kWordIndexParts);
    // Zones need both their column and their postings. With the part cleared, the indexer passes
    // over zone marks.
    if (FwColumnState(gsv_, did_, kFwZoneField) < 0 || access_.zone_postings < 0) parts_.clear(IndexPart::kZones);
    return kOk;
  }

  StatusCode run_passes() {
    // Declared first and so destroyed last, after the table that allocates from it.
    const ScopedHeap heap(gsv_, "FWI");
    if (!heap) return ReportError(gsv_, msg::kIndexOutOfMemory);
    OccurrenceTable table(gsv_, heap.get());
    // 0 asks for the default.
    const std::uint32_t asked = job_.occurrences_per_pass;
    ZUM_TRY(table.allocate(asked != 0 ? asked : kDefaultOccurrencesPerPass, access_));

    Dlst* list = PtlXgenListNew(gsv_, ddd_, documents_, job_.collection);
    if (list == nullptr) return ReportError(gsv_, msg::kIndexOutOfMemory);
    const ScopeGuard free_list([&] { DlstFree(gsv_, list); });
    // It holds on to the last document that it has read, so it must not outlive the list or the table.
    ScopedDstr pipeline(gsv_);
    if (LexpipeNew(gsv_, pipeline.out()) != kOk) return ReportError(gsv_, msg::kIndexPipelineFailed);

    DocumentIndexer indexer(gsv_, {.job = &job_,
                                   .ddd = ddd_,
                                   .index = &access_,
                                   .parts = parts_,
                                   .list = list,
                                   .documents = documents_,
                                   .pipeline = pipeline.get(),
                                   .filter = &job_.builder->filter,
                                   .table = &table});
    // The passes lay out their words' chains in one room, which goes before the passes are merged.
    FwChainLayout::Room room;
    room.reserve(std::size_t{table.capacity()} + 1);
    std::uint16_t next = 0;
    // Runs at least once, so a table without documents still gets its index: there `count` and
    // `documents_` are both 0, and the final index is written directly. The loop ends because
    // FwiIndexDoc gives up a document that is too large for an empty table, instead of stopping at
    // it again.
    do {
      const std::uint16_t first = next;
      ZUM_TRY(indexer.FwiIndexDoc(&next));
      const auto count = static_cast<std::uint16_t>(next - first);
      // The two are equal only if the first pass took everything. Of 300 documents, passes of 200
      // and 100 both differ from 300, so both go to temporary indexes, and the final one is left
      // to the merge.
      ZUM_TRY(count == documents_ ? write_index(table, did_, count, parts_, &room)
                                  : write_temporary_index(table, count, &room));
    } while (next < documents_);
    job_.documents_left_out += indexer.left_out();
    return indexer.complete_document_table();
  }

  StatusCode write_index(const OccurrenceTable& table, QdbHandle* did, std::uint16_t count, IndexParts parts,
                         FwChainLayout::Room* room) const {
    ZUM_TRY(FwDocCountSet(gsv_, did, count));
    ZUM_TRY(FwDddStampSet(gsv_, did, ddd_stamp_));
    ZUM_TRY(FwDidStampSet(gsv_, did, DT_now(gsv_)));
    return WritePass(gsv_, table, did, parts, ListSizeLimit(job_.list_size_limit), room);
  }

  bool has_temporary_directory() const {
    return job_.temporary_directory != nullptr && *job_.temporary_directory != '\0';
  }

  StatusCode write_temporary_index(const OccurrenceTable& table, std::uint16_t count, FwChainLayout::Room* room) {
    PathBuffer path;
    ZUM_TRY(has_temporary_directory() ? IO_tmpname_in(gsv_, job_.temporary_directory, &path)
                                      : IO_tmpname_beside(gsv_, QDB_path(gsv_, did_), &path));
    // Noted before anything is created under it, so the destructor discards the path whichever of
    // the next steps fails.
    pass_paths_.emplace_back(path);
    ScopedQdb did(gsv_);
    // Declared after `did`, so it runs before that one's own destructor and takes the handle from
    // it.
    const ScopeGuard delete_unfinished([&] { QDB_delete(gsv_, did.release()); });
    // A pass lives only until the merge has read it, so it is never synced to the disk.
    ZUM_TRY(create_index(path.c_str(), job_.descriptor != nullptr ? job_.descriptor : descriptor_of(did_), &did,
                         QdbOpenFlag::kSequential | QdbOpenFlag::kScratch));
    // The merge makes the clusters of all words from those of the passes.
    ZUM_TRY(write_index(table, did.get(), count, WithoutMissingClusters(gsv_, did.get(), parts_), room));
    return did.close();
  }

  StatusCode sample_words() const {
    MSG_report(gsv_, MessageLevel::kInfo, msg::kSamplingWords);
    return FwIndexBuild(gsv_, did_, parts_.has(IndexPart::kStemClusters));
  }

  StatusCode merge_passes() const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingPasses);
    std::vector<const char*> sources;
    sources.reserve(pass_paths_.size());
    // The pointers borrow from the strings in `pass_paths_`, which must not change until the merge
    // is over.
    for (const std::string& path : pass_paths_)
      sources.push_back(path.c_str());
    // Kept in a variable because the merge is given only a pointer into it. Without a temporary
    // directory, the merge works beside the index, as the passes did.
    const std::string directory(PathDirectoryPart(QDB_path(gsv_, did_)));
    return MrgRun(gsv_,
                  {.target = did_,
                   .sources = sources,
                   .temporary_directory = has_temporary_directory() ? job_.temporary_directory : directory.c_str(),
                   .delete_sources = true,
                   .list_size_limit = job_.list_size_limit,
                   .ddd_stamp = ddd_stamp_,
                   .did_stamp = DT_now(gsv_),
                   .options = parts_.without(IndexPart::kWordCounts)});
  }

  GlobalState* gsv_;
  FwiJob& job_;
  ScopedQdb opened_ddd_;
  ScopedQdb created_did_;
  QdbHandle* ddd_;
  QdbHandle* did_;
  std::uint16_t documents_ = 0;
  std::uint32_t ddd_stamp_ = 0;
  FwAccess access_;
  IndexParts parts_;
  // Added to by each temporary pass, and the sign in `run` that a merge is needed.
  std::vector<std::string> pass_paths_;
  bool makes_did_ = false;
  bool built_ = false;
};

}  // namespace

StatusCode FwiNew(GlobalState* gsv, FwiJob* job) {
  // Refuses a job that has a builder already, since replacing it would lose the filter that it
  // owns.
  if (job->builder != nullptr) return kFailed;
  job->builder = HeapNew<FwiBuilder>(gsv, gsv->root_heap);
  return job->builder != nullptr ? kOk : ReportFailure(gsv, msg::kIndexOutOfMemory);
}

StatusCode FwiFree(GlobalState* gsv, FwiJob* job) {
  // The filter is freed while the builder that holds it still exists. The exchange then leaves
  // null in the job, so FwiNew accepts it again.
  if (job->builder != nullptr) job->builder->filter.free(gsv);
  HeapDelete(gsv, gsv->root_heap, std::exchange(job->builder, nullptr));
  return kOk;
}

StatusCode FwiBuild(GlobalState* gsv, FwiJob* job) {
  if (job->builder == nullptr) ZUM_TRY(FwiNew(gsv, job));
  // Frees the builder on any failure, even one that the caller had made beforehand. After a
  // success it stays with the job for a further build, until FwiFree.
  ScopeGuard free_builder([&] { FwiFree(gsv, job); });
  // The temporary IndexBuild is destroyed at the end of this condition, so its tables and files
  // are dealt with before the builder can be freed.
  if (IndexBuild(gsv, *job).run() != kOk) return kFailed;
  free_builder.dismiss();
  return kOk;
}

}  // namespace zum
