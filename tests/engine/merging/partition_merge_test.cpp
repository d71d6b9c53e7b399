/*
 * Tests the merging of index partitions from end to end, and the word and document merges on their
 * own. Tests of the whole merge build small partitions with PartitionBuilder and merge them
 * through the fixture's merge() into `target`; several then compare what ReadIndex finds there
 * with one partition built from the same documents. Others damage a source or make file operations
 * fail through the platform's fault seam, and check the status, the message and the files that are
 * left. The fixture's tests run once for each of two position formats. Every merge() replaces
 * `target`, so checks on a result must come before the next merge.
 */
#include "engine/merging/partition_merge.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

#include <gmock/gmock.h>

#include "core/base/bytes.h"
#include "engine/merging/document_merge.h"
#include "engine/partition/document_table.h"
#include "engine/partition/index_header.h"
#include "engine/postings/access.h"
#include "engine/postings/cursor.h"
#include "engine/postings/framing.h"
#include "engine/word_merge/word_merge.h"
#include "messages/merging.h"
#include "messages/word_index.h"
#include "platform/fault_seam.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "support/faults.h"
#include "support/index_contents.h"
#include "support/temp_dir.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using Lists = IndexContents::Lists;
using Paths = std::vector<std::string>;

std::vector<const char*> NamesOf(const Paths& paths) {
  // The pointers borrow from `paths`, which must outlive the result and stay unchanged.
  std::vector<const char*> names;
  for (const std::string& path : paths)
    names.push_back(path.c_str());
  return names;
}

/// Notes the files that are opened and removed in a directory, and may refuse to open them.
class FilesIn final : platform::FaultInjector {
 public:
  explicit FilesIn(std::string directory, bool refuse_opens = false)
      : directory_(std::move(directory)), refuse_opens_(refuse_opens) {
    // Takes the place of the current injector and keeps that one to pass operations on to. The
    // destructor puts it back, so injectors that overlap have to go in the reverse order of their
    // making. The seam holds this object's address, so a copy would not be the one installed.
    outer_ = platform::seam.injector.exchange(this);
  }
  ~FilesIn() { platform::seam.injector = outer_; }
  FilesIn(const FilesIn&) = delete;
  FilesIn& operator=(const FilesIn&) = delete;

  Paths opened;
  Paths removed;

 private:
  // A path counts as inside when its text begins with the directory's name. A refused open is
  // still noted in `opened`, and its error is returned before the outer injector is asked.
  int before(Operation operation, const char* path) override {
    if (path != nullptr && std::string_view(path).starts_with(directory_)) {
      if (operation == Operation::kRemove) removed.emplace_back(path);
      if (operation == Operation::kOpen) {
        opened.emplace_back(path);
        if (refuse_opens_) return EACCES;
      }
    }
    return outer_ != nullptr ? outer_->before(operation, path) : 0;
  }

  const std::string directory_;
  const bool refuse_opens_;
  FaultInjector* outer_;
};

class PartitionMerge : public ::testing::TestWithParam<PositionFormat> {
 protected:
  StatusCode merge(const Paths& sources, PmrgArgs args = {}) {
    const std::vector<const char*> names = NamesOf(sources);
    // The path is copied into the member first, since args.target_path is then pointed at it and
    // later checks read `target`. Without a path from the caller, the merge gets a new one.
    // `names` and the strings of `sources` have to live until PmrgRun returns.
    target = args.target_path != nullptr ? args.target_path : builder.new_path();
    args.target_path = target.c_str();
    args.style_base = PartitionBuilder::kStyleBase;
    args.sources = names;
    return PmrgRun(gsv, args);
  }

  // Bit n of `deleted`, counted from the lowest, stands for row n of the source: 0b01010 drops the
  // second and the fourth of five documents.
  StatusCode squeeze(const std::string& source, std::vector<std::uint8_t> deleted) {
    return merge({source}, {.squeeze = true, .deleted = deleted});
  }

  /// Of the target, joined by '|'.
  std::string column(const char* name) { return DocumentColumn(gsv, target, name); }

  // A run is a first id and a count: {{1, 2}, {4, 1}} stands for the ids 1, 2 and 4.
  DocIdRuns ids() {
    ScopedQdb ddd(gsv);
    DocIdRuns runs;
    EXPECT_EQ(ddd.open((target + ".ddd").c_str()), kOk);
    EXPECT_EQ(DocIdRunsRead(gsv, ddd.get(), kDocIdRunsField, 0, &runs), kOk);
    return runs;
  }

  static TestDocument Titled(const char* text) { return {text, {{"TITLE", text}}}; }

  /// Lets `edit` change the first list of the partition's word index as it is read, and writes it back.
  void RewriteFirstList(const std::string& partition, const std::function<void(const FwAccess&, FwCursor*)>& edit) {
    // An ASSERT that fails here leaves just this function, so callers test HasFatalFailure before
    // they go on.
    ScopedQdb did(gsv);
    ASSERT_EQ(did.open((partition + ".did").c_str(), QdbOpenFlag::kUpdate), kOk);
    FwAccess access;
    ASSERT_EQ(FwOpen(gsv, &access, did.get(), nullptr, FwUse::kWrite), kOk);
    FwCursor cursor;
    ASSERT_EQ(FwCursorOpen(gsv, access, &cursor, kFwAllAux), kOk);
    edit(access, &cursor);
    // A failed assertion in `edit` returns from `edit` alone. Without this line a list changed
    // halfway would be written back.
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(FwCursorWrite(gsv, access, cursor, 0), kOk);
  }

  // The order of these members matters: `gsv` is taken from `state`, and `builder` is given
  // `state` and `dir`, so those have to be made first.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  // The directory's name would be a pattern, were it taken for one.
  PartitionBuilder builder{state, dir / "c*", {.format = GetParam(), .fields = "varwidth: TITLE dti", .html = true}};
  std::string target;
};

INSTANTIATE_TEST_SUITE_P(, PartitionMerge,
                         testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const auto& run) {
                           return run.param == PositionFormat::kWordCount ? "WordCounts" : "Positions";
                         });

TEST_P(PartitionMerge, GivesWhatOneBuildOfAllDocumentsGives) {
  std::mt19937 random(11);
  std::vector<TestDocument> all;
  Paths sources;
  // The parts hold 20, 1, 1, 9 and 30 documents, 61 in all, which is why the ids must form the
  // single run {1, 61}. The part with the empty text adds a document that has no words.
  for (const auto& pages :
       {RandomPages(&random, 20), {""}, {"lone"}, RandomPages(&random, 9), RandomPages(&random, 30)}) {
    sources.push_back(builder.build(pages));
    all.insert(all.end(), pages.begin(), pages.end());
  }
  const IndexContents expected = ReadIndex(state, builder.build(all));
  for (const bool packed : {false, true}) {
    ASSERT_EQ(merge(sources, {.verbose = true, .pack_tables = packed}), kOk) << state.text();
    ExpectSameIndex(ReadIndex(state, target), expected);
    EXPECT_EQ(ids(), (DocIdRuns{{1, 61}}));
  }
}

TEST_P(PartitionMerge, ManyWordsClusterAsInOneBuild) {
  // More words than the merge moves through memory at a time, in runs of case, stem and sound of many lengths.
  constexpr std::array kStarts = {"walk", "Walk", "WALK", "smith", "smyth", "b"};
  constexpr std::array kEndings = {"", "s", "ed", "ing"};
  // Start, middle and ending each follow from the number. For 7 the start is kStarts[1], the rest
  // of 1 gives 'b' and the ending is kEndings[2], which makes "Walkbed"; 3 has no middle and gives
  // "smiths".
  const auto word = [&](int i) {
    std::string text = kStarts[i % kStarts.size()];
    for (int rest = i / 7; rest > 0; rest /= 26)
      text += static_cast<char>('a' + rest % 26);
    return text + kEndings[i / 3 % kEndings.size()];
  };
  const auto pages = [&](int first, int count) {
    std::vector<TestDocument> documents;
    for (int page = first; page < first + count; page += 100) {
      std::string text;
      for (int i = page; i < std::min(page + 100, first + count); ++i)
        text.append(word(i)).append(" ");
      documents.emplace_back(text);
    }
    return documents;
  };
  Paths sources;
  std::vector<TestDocument> all;
  // The sources cover the numbers 0 to 3999, 3000 to 6999 and 1500 to 5499. The overlaps give
  // words that two or all three sources hold, so their lists have to be joined and not just
  // copied.
  for (const int first : {0, 3000, 1500}) {
    const std::vector<TestDocument> part = pages(first, 4000);
    sources.push_back(builder.build(part));
    all.insert(all.end(), part.begin(), part.end());
  }
  const IndexContents expected = ReadIndex(state, builder.build(all));
  ASSERT_GT(expected.words.size(), 5000U);
  ASSERT_EQ(merge(sources), kOk) << state.text();
  ExpectSameIndex(ReadIndex(state, target), expected);
}

TEST_P(PartitionMerge, KeepsTheFieldsWithTheirDocumentsAndMarksTheSources) {
  // Static, because the progress callback below is a lambda without captures. It is emptied first,
  // or the run for the second format would still hold the percents of the first.
  static std::vector<int> percents;
  percents.clear();
  const Paths parts = {builder.build({Titled("a"), "b"}), builder.build({"c"}), builder.build({Titled("d")})};
  ASSERT_EQ(merge({parts[0], parts[2]},
                  {.mark_sources = true,
                   .progress = [](GlobalState*, CollectionHandle*, int percent) { percents.push_back(percent); }}),
            kOk);
  EXPECT_THAT(percents, ElementsAre(5, 50, 90));
  EXPECT_EQ(column("TITLE"), "a||d");
  // Ids 1 and 2 come from the first part, 3 belongs to the part left out, and 4 to the last. The
  // merge keeps ids, so the gap stays.
  EXPECT_EQ(ids(), (DocIdRuns{{1, 2}, {4, 1}}));
  EXPECT_TRUE(std::filesystem::exists(parts[2] + ".mrg") && !std::filesystem::exists(parts[1] + ".mrg"));

  ScopedQdb ddd(gsv);
  ScopedQdb did(gsv);
  ASSERT_EQ(ddd.open((target + ".ddd").c_str()), kOk);
  ASSERT_EQ(did.open((target + ".did").c_str()), kOk);
  RecNo row = 0;
  const std::string key = dir / "c*/docs/4.txt";
  EXPECT_EQ(QDB_find_value(gsv, ddd.get(), QDBN_field_id(gsv, ddd.get(), "ZumPtlKey"), key.c_str(), nullptr, &row),
            kOk);
  // Rows count from 0, so the document with id 4 is the third row of the target.
  EXPECT_EQ(row, 2);
  // The two stamps start out different, so that reads that set neither cannot make them look
  // equal.
  std::uint32_t stamp = 0;
  std::uint32_t indexed_stamp = 1;
  EXPECT_EQ(DddStampGet(gsv, ddd.get(), &stamp), kOk);
  EXPECT_EQ(FwDddStampGet(gsv, did.get(), &indexed_stamp), kOk);
  EXPECT_EQ(stamp, indexed_stamp);
}

TEST_P(PartitionMerge, ASqueezeDropsDocumentsWithTheirIdsAndZones) {
  const std::string source =
      builder.build({Titled("a"), "<h1>lost</h1> a", Titled("<cite>b</cite>"), "lost", Titled("a b")});
  const std::string other = builder.build({"lost b"});
  IndexContents expected = ReadIndex(state, builder.build({"a", "<cite>b</cite>", "a b"}));
  ASSERT_EQ(squeeze(source, {0b01010}), kOk) << state.text();
  const IndexContents index = ReadIndex(state, target);
  // The squeeze keeps a word whose documents are all gone and leaves it an empty list. The
  // reference build never met "lost", so the word is added by hand; for the same reason the
  // clusters are compared with those of the source.
  expected.words["lost"] = "";
  EXPECT_EQ(index.words, expected.words);
  EXPECT_EQ(index.zones, expected.zones);
  EXPECT_EQ(index.lengths, expected.lengths);
  EXPECT_EQ(index.clusters, ReadIndex(state, source).clusters);
  EXPECT_EQ(column("TITLE"), "a|<cite>b</cite>|a b");
  EXPECT_EQ(column("_DOCID"), "1|3|5");
  EXPECT_EQ(ids(), (DocIdRuns{{1, 1}, {3, 1}, {5, 1}}));

  // The word that the squeeze has emptied keeps the documents of other partitions.
  ASSERT_EQ(merge({target, other}), kOk);
  // The squeezed target comes first with three documents, numbered 0 to 2, so the document "lost
  // b" becomes number 3.
  EXPECT_THAT(ReadIndex(state, target).words.at("lost"), testing::StartsWith("3:"));

  // Deleting all five documents ends with a status of its own and no target table, while an empty
  // set of deletions is answered with a message code.
  EXPECT_EQ(squeeze(source, {0b11111}), kPmrgNothingLeft);
  EXPECT_FALSE(std::filesystem::exists(target + ".ddd"));
  EXPECT_EQ(squeeze(source, {}), msg::kSqueezeNoDeletions);
}

TEST_P(PartitionMerge, InPlaceTheOldTablesAreKept) {
  const Paths sources = {builder.build({"a"}), builder.build({"b"})};
  // The target is also the first source, so its old tables end up under the name _pmerge_ to leave
  // their place to the new ones. It gets no .mrg file although mark_sources is set, as that mark
  // would then stand beside the merged result.
  ASSERT_EQ(merge(sources, {.target_path = sources[0].c_str(), .mark_sources = true}), kOk) << state.text();
  EXPECT_THAT(ReadIndex(state, target).order, ElementsAre("a", "b"));
  EXPECT_THAT(ReadIndex(state, dir / "c*/parts/_pmerge_").order, ElementsAre("a"));
  EXPECT_FALSE(std::filesystem::exists(target + ".mrg"));
}

// A merge in place gives the target's name to its new tables before it packs them, and from then on the partition list
// names them: their bytes must be on the disk by then.
TEST_P(PartitionMerge, InPlaceTheNewTablesAreSyncedBeforeTheyTakeTheTargetsName) {
  /// Notes the files that are synced before the target's own tables are first renamed.
  class SyncsBeforeRename final : platform::FaultInjector {
   public:
    explicit SyncsBeforeRename(std::string target) : target_(std::move(target)) {
      outer_ = platform::seam.injector.exchange(this);
    }
    ~SyncsBeforeRename() { platform::seam.injector = outer_; }
    SyncsBeforeRename(const SyncsBeforeRename&) = delete;
    SyncsBeforeRename& operator=(const SyncsBeforeRename&) = delete;

    std::set<std::string> synced;  ///< By extension.
    bool renamed = false;

   private:
    int before(Operation operation, const char* path) override {
      // The first rename of the target's .ddd ends the noting for good, so a flush that comes
      // after the name is given up does not count.
      if (operation == Operation::kRename && path != nullptr && path == target_) renamed = true;
      if (operation == Operation::kFlush && path != nullptr && !renamed) {
        synced.insert(std::filesystem::path(path).extension());
      }
      return outer_ != nullptr ? outer_->before(operation, path) : 0;
    }

    const std::string target_;
    FaultInjector* outer_;
  };

  const Paths sources = {builder.build({"a"}), builder.build({"b"})};
  // Made after the builds, so that their flushes are not taken for those of the merge.
  SyncsBeforeRename syncs(sources[0] + ".ddd");
  ASSERT_EQ(merge(sources, {.target_path = sources[0].c_str(), .pack_tables = true}), kOk) << state.text();
  EXPECT_TRUE(syncs.renamed);
  EXPECT_TRUE(syncs.synced.contains(".ddd"));
  EXPECT_TRUE(syncs.synced.contains(".did"));
  EXPECT_THAT(ReadIndex(state, target).order, ElementsAre("a", "b"));
}

TEST_P(PartitionMerge, ASecurityCopyArchivesTheLiveDocumentsOnly) {
  const std::string large(40000, ' ');
  const Paths sources = {builder.build({Titled("one"), {"secret", {{"TITLE", "secret"}, {"_SECURITY", "0x80000000"}}}}),
                         builder.build({large + "two"})};
  ASSERT_EQ(merge(sources, {.security_copy = true}), kOk) << state.text();
  // The archive holds the texts of the live documents one after another. "one" takes 3 bytes, so
  // the last document begins at 3 and has 40000 + 3 bytes. The secret one keeps its row, but with
  // no title, no file name and zeros for place and size.
  EXPECT_EQ(dir.read("c*/parts/00000003.arc"), "one" + large + "two");
  EXPECT_EQ(column("TITLE"), "one||");
  EXPECT_EQ(column("DOC_FN"), "00000003.arc||00000003.arc");
  EXPECT_EQ(column("DOC_OF"), "0|0|3");
  EXPECT_EQ(column("DOC_SZ"), "3|0|40003");
}

TEST_P(PartitionMerge, AFailureLeavesNothingOfTheTarget) {
  const Paths sources = {builder.build({"a b", "<h1>c</h1>"}), builder.build({"b d"})};
  ASSERT_EQ(merge(sources), kOk);
  const IndexContents expected = ReadIndex(state, target);
  // A merge under a fault may end in two ways. It fails, which nothing but the fault may cause,
  // and leaves no tables at the target; or it succeeds in spite of the fault and must then give
  // the full index.
  const auto attempt = [&](const ScopedFault& fault) {
    if (merge(sources) != kOk) {
      EXPECT_TRUE(fault.struck());
      EXPECT_FALSE(std::filesystem::exists(target + ".ddd") || std::filesystem::exists(target + ".did"));
    } else if (fault.struck()) {
      ExpectSameIndex(ReadIndex(state, target), expected);
    }
    state.clear_messages();
  };
  EXPECT_GT(FailEach({Operation::kWrite}, attempt), 0);
  EXPECT_EQ(merge({sources[0], dir / "c*/parts/missing"}), kFailed);
}

TEST_P(PartitionMerge, TheRowRemapIsATemporaryFileThatGoesWithTheMerge) {
  std::mt19937 random(5);
  std::vector<TestDocument> all;
  Paths sources;
  for (const auto& pages : {RandomPages(&random, 12), RandomPages(&random, 7)}) {
    sources.push_back(builder.build(pages));
    all.insert(all.end(), pages.begin(), pages.end());
  }
  const IndexContents expected = ReadIndex(state, builder.build(all));
  const std::string scratch = dir / "scratch";
  std::filesystem::create_directory(scratch);
  const auto scratch_is_empty = [&] { return std::filesystem::is_empty(scratch); };
  {
    const FilesIn files(scratch);
    ASSERT_EQ(merge(sources, {.temporary_directory = scratch.c_str()}), kOk) << state.text();
    // An empty directory alone would also be found if the file had been made elsewhere, hence the
    // check that one file was opened here and that the same path was removed.
    ASSERT_EQ(files.opened.size(), 1U);
    EXPECT_EQ(files.removed, files.opened);
    EXPECT_TRUE(scratch_is_empty());
  }
  ExpectSameIndex(ReadIndex(state, target), expected);

  {
    const FilesIn files(scratch, true);
    EXPECT_EQ(merge(sources, {.temporary_directory = scratch.c_str()}), kFailed);
    EXPECT_TRUE(state.reported(msg::kRemapFileUnusable)) << state.text();
  }
  EXPECT_FALSE(std::filesystem::exists(target + ".did"));

  // Only the word indexes, which are few, so that each of their transfers can fail in turn.
  const Paths few = {builder.build({"a b c"}), builder.build({"b d"})};
  const std::vector<const char*> names = NamesOf(few);
  ScopedQdb did(gsv);
  // The target is made once, ahead of the faults, so that they strike the merge and not the making
  // of its target.
  ASSERT_EQ(did.create((dir / "c*/parts/merged.did").c_str(), "../style/style.did"), kOk);
  int transfers_failed = 0;
  const auto attempt = [&](const ScopedFault& fault) {
    state.clear_messages();
    const StatusCode status = MrgRun(gsv, {.target = did.get(),
                                           .sources = names,
                                           .source_extension = "did",
                                           .temporary_directory = scratch.c_str(),
                                           .empty_target = true});
    EXPECT_TRUE(scratch_is_empty());
    // A fault may also strike a read or write other than a transfer of the remap. Such an attempt
    // has to leave the scratch directory empty, and the checks below do not apply to it.
    if (!state.reported(msg::kRemapTransferFailed)) return;
    ++transfers_failed;
    EXPECT_TRUE(fault.struck());
    EXPECT_EQ(status, kFailed);
    EXPECT_TRUE(std::filesystem::exists(few[0] + ".did") && std::filesystem::exists(few[1] + ".did"));
  };
  EXPECT_GT(FailEach({Operation::kRead, Operation::kWrite}, attempt), 0);
  // Without this the test would pass even if no fault ever reached the remap file, as the checks
  // at the end of `attempt` would have been skipped.
  EXPECT_GT(transfers_failed, 0);
}

TEST_P(PartitionMerge, AClusterEntryThatNamesNoWordFailsTheMerge) {
  const Paths sources = {builder.build({"a b c"}), builder.build({"b d"})};
  {
    // The inner scope closes the table before the merge opens it. This source has the two words
    // "b" and "d", in rows 0 and 1, so an entry of 7 points at no word.
    ScopedQdb did(gsv);
    ASSERT_EQ(did.open((sources[1] + ".did").c_str(), QdbOpenFlag::kUpdate), kOk);
    ASSERT_EQ(QDBN_set_int(gsv, did.get(), "STEMDEX", 1, 7), kOk);
  }
  EXPECT_EQ(merge(sources), kFailed);
  EXPECT_TRUE(state.reported(msg::kClusterColumnDamaged)) << state.text();
  EXPECT_FALSE(std::filesystem::exists(target + ".did"));
}

TEST_P(PartitionMerge, AListWhoseDocumentsRunPastItsSourceFailsTheMerge) {
  // The word "a", which the first source holds in its one document, is said to be in a second one as well, which is the
  // first document of the next source: one that lacks the word, and one that holds it, in its second document, after
  // the place that the damaged list takes.
  for (const std::vector<TestDocument>& next : {std::vector<TestDocument>{"b d"}, {"x", "a d"}}) {
    SCOPED_TRACE(next.size());
    state.clear_messages();
    const Paths sources = {builder.build({"a b c"}), builder.build(next)};
    RewriteFirstList(sources[0], [&](const FwAccess& access, FwCursor* cursor) {
      ASSERT_EQ(cursor->entries.size(), 1U);
      // The list's first byte gives the number of its first document, 0 here. After the change to
      // 1, FwCursorStart reads the list again, and the check on the entry shows that the damage
      // took effect before the list is written back.
      ASSERT_EQ(cursor->list[0], 0);
      cursor->list[0] = 1;
      ASSERT_EQ(FwCursorStart(gsv, access, cursor), kOk);
      ASSERT_EQ(cursor->entries.front().document, 1);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(merge(sources), kFailed);
    EXPECT_TRUE(state.reported(msg::kWordMergeFailed)) << state.text();
    EXPECT_FALSE(std::filesystem::exists(target + ".did"));
    EXPECT_TRUE(std::filesystem::exists(sources[0] + ".did"));
    if (std::filesystem::exists(target + ".did")) {
      // Where it is made, the merged index must not give "a" to the second document, "x" or "b d".
      const std::string a = ReadIndex(state, target).words["a"];
      EXPECT_FALSE(a.starts_with("1:") || a.find(" 1:") != std::string::npos) << "a wrong match: " << a;
    }
  }
}

// Within its source's own documents, a damaged list that names one twice, or out of order, is not read as a list at
// all.
TEST_P(PartitionMerge, AListWhoseDocumentsRepeatFailsTheMerge) {
  const Paths sources = {builder.build({"a b", "a c"}), builder.build({"a d"})};
  // The second document of "a" is said to be its first again.
  RewriteFirstList(sources[0], [](const FwAccess& access, FwCursor* cursor) {
    ASSERT_EQ(cursor->entries.size(), 2U);
    const bool positional = access.codec->format == FwFormat::kPositional;
    // Its number stands right before its occurrences: two bytes, or in the word-count format the difference 1.
    std::uint8_t* number = &cursor->list[cursor->entries[1].offset - (positional ? kFwNumberBytes : 1)];
    // Makes sure that the byte found is the number before it is overwritten. It is 1 in both
    // formats: document 1 stands with its low byte first in one, and differs from document 0 by 1
    // in the other.
    ASSERT_EQ(number[0], 1);
    number[0] = 0;
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(merge(sources), kFailed);
  EXPECT_TRUE(state.reported(msg::kPostingsDamaged)) << state.text();
  EXPECT_FALSE(std::filesystem::exists(target + ".did"));
  EXPECT_TRUE(std::filesystem::exists(sources[0] + ".did"));
}

TEST_P(PartitionMerge, ASpanningListTellsWhereEachWordIs) {
  // Uses up one path first, so that the second source has to be listed with part number 3, which
  // its place in the merge alone would not give.
  builder.new_path();
  const Paths sources = {builder.build({"x y"}), builder.build({"a b c x"})};
  const std::vector<const char*> names = NamesOf(sources);
  for (const std::size_t count : {2, 1}) {
    ScopedQdb list(gsv);
    ASSERT_EQ(list.create((dir / "c*/parts/words.wld").c_str(), "../style/style.wld"), kOk);
    ASSERT_EQ(MrgRun(gsv, {.target = list.get(),
                           .sources = std::span(names).first(count),
                           .source_extension = "did",
                           .options = kSpanningListParts}),
              kOk);
    // The sources hold "x", "y" and "a", "b", "c", "x". As "x" is shared, two sources give 5 words
    // and not 6, and the first source alone gives 2.
    EXPECT_EQ(QDBN_count(gsv, list.get(), "CASEDEX"), count == 2 ? 5 : 2);
    EXPECT_EQ(QDBN_count(gsv, list.get(), "PARTNUM"), count == 2 ? 2 : 0);
    if (count == 1) break;
    std::array<std::uint8_t, 8> span{};
    std::int32_t number = 0;
    // In the order a, b, c, x, y, row 3 is "x", the one word that both sources hold.
    EXPECT_EQ(QDBN_read(gsv, list.get(), "FWSPAN", 3, span.data(), span.size()), kOk);
    EXPECT_THAT(span, ElementsAre(0, 0, 0, 1, 3, 0, 0, 2));
    EXPECT_EQ(QDBN_get_int(gsv, list.get(), "PARTNUM", 1, &number), kOk);
    EXPECT_EQ(number, 3);
  }
}

TEST_P(PartitionMerge, AWordMergeNeedsATargetAndSourcesThatOpen) {
  const Paths sources = {builder.build({"a b"}), builder.build({""})};
  ScopedQdb did(gsv);
  ASSERT_EQ(did.create((dir / "c*/parts/merged.did").c_str(), "../style/style.did"), kOk);
  const std::string missing = sources[0] + "-missing";
  const std::vector<const char*> present = NamesOf(sources);
  const std::vector<const char*> with_missing = {present[0], missing.c_str()};
  struct Case {
    QdbHandle* target;
    std::span<const char* const> names;
    StatusCode status;
    MessageCode reported;
  };
  // The case that succeeds has to stand last, because delete_sources then removes the sources that
  // the others name.
  for (const Case& c : {Case{nullptr, present, kFailed, msg::kWordMergeNoTarget},
                        Case{did.get(), {}, kFailed, msg::kWordMergeNoSources},
                        Case{did.get(), with_missing, kFailed, msg::kWordMergeSourceUnusable},
                        Case{did.get(), present, kOk, msg::kWordMergeSourceEmpty}}) {
    state.clear_messages();
    EXPECT_EQ(MrgRun(gsv, {.target = c.target,
                           .sources = c.names,
                           .source_extension = "did",
                           .empty_target = true,
                           .delete_sources = true}),
              c.status);
    EXPECT_TRUE(state.reported(c.reported)) << state.text();
    // The sources go only with a merge that succeeds.
    EXPECT_EQ(std::filesystem::exists(sources[0] + ".did"), c.status != kOk);
  }
  // The words "a" and "b" of the first source; the source with the empty text is reported but adds
  // none, and the failed cases before it left none behind.
  EXPECT_EQ(QDBN_count(gsv, did.get(), "FWWORD"), 2);
}

TEST(DocumentMerge, RefusesMoreDocumentsThanAPartitionHolds) {
  const TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  dir.write("d.def",
            "$control: 1\ndescriptor:\n* data-table: doc\n** fixwidth: _DOCID 4 unsigned-integer\n"
            "* data-table: one\n/num-records = 1\n/max-records = 1\n** fixwidth: _DDDSTAMP 4 unsigned-integer\n"
            "** varwidth: _PARTDESC onv\n");
  ScopedQdb source(gsv);
  ASSERT_EQ(source.create((dir / "s.ddd").c_str(), "./d.def"), kOk) << state.text();
  // Both sources are the same table, so the merge counts its rows twice: 2 * 32760 = 65520
  // documents are accepted, and 2 * 32761 = 65522 are refused.
  const std::array sources = {source.get(), source.get()};
  for (const std::int32_t count : {32760, 32761}) {
    ScopedQdb target(gsv);
    ASSERT_EQ(QDBF_grow(gsv, source.get(), QDBN_field_id(gsv, source.get(), "_DOCID"), count), kOk);
    ASSERT_EQ(target.create((dir / "t.ddd").c_str(), "./d.def"), kOk);
    EXPECT_EQ(DmrgRun(gsv, {.target = target.get(), .source_tables = sources}), count == 32760 ? kOk : kFailed);
  }
  EXPECT_TRUE(state.reported(msg::kMergeTooManyDocuments));
}

}  // namespace
}  // namespace zum::test
