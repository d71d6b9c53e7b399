/*
 * Keeps a collection's word list open and in step with the newest generation on disk. AstNew sets
 * the paths first; AstWordListOpen can then be called before each use, since it reopens only when
 * the path or the stamp of the newest file differs. Closing returns the record to the state of
 * having no list.
 */
#include "collection/assists/assist_record.h"

#include <utility>

#include "core/base/global_state.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/revisions.h"

namespace zum {

StatusCode AstNew(GlobalState* gsv, CollectionHandle* collection) {
  AssistRecord& assists = collection->assists;
  ZUM_TRY(PathConcat(gsv, {collection->path, "/assists"}, &assists.directory));
  ZUM_TRY(PathConcat(gsv, {assists.directory, "/", kWordListPattern}, &assists.word_list_path));
  ZUM_TRY(PathConcat(gsv, {assists.directory, "/temp.", kWordListExtension}, &assists.word_list_temp_path));
  return PathConcat(gsv, {assists.directory, "/", kAboutPattern}, &assists.about_path);
}

void AstFree(GlobalState* gsv, CollectionHandle* collection) {
  AstWordListClose(gsv, collection);
  AbtFieldsFree(gsv, &collection->assists.about_fields);
}

void AbtFieldsFree(GlobalState* gsv, HeapVector<AboutField>* fields) {
  for (const AboutField& field : *fields) {
    for (const char* text : {field.name, field.external_name, field.value})
      HEAP_free(gsv, gsv->root_heap, text);
  }
  fields->reset();
}

StatusCode AstWordListOpen(GlobalState* gsv, CollectionHandle* collection) {
  AssistRecord& assists = collection->assists;
  PathBuffer newest;
  ZUM_TRY(ResolveGeneration(gsv, assists.directory, kWordListExtension, &newest));
  // The stamp is taken before the file is opened, so a change made in between shows as a
  // difference at the next call.
  const FileStamp stamp = !UTL_rev_missing(newest) ? StampOfFile(newest.c_str()) : kNoFileStamp;
  if (assists.word_list != nullptr && newest.view() == assists.word_list_path.view() &&
      stamp == assists.word_list_stamp) {
    return kOk;
  }
  AstWordListClose(gsv, collection);
  assists.word_list_path = newest;
  if (stamp == kNoFileStamp) return kOk;

  ScopedQdb list(gsv);
  if (list.open(newest.c_str()) != kOk) return kFailed;
  const FieldId words = QDBN_field_id(gsv, list.get(), "FWWORD");
  const std::int32_t count = words >= 0 ? QDBF_count(gsv, list.get(), words) : 0;
  // The record is filled only after this last check, so a failure leaves it closed and the next
  // call tries again.
  if (count <= 0) return kFailed;

  // An answer below kNoField is raised to it, because ChooseSources tests for a missing column by
  // comparing with that one value.
  const auto optional_field = [&](const char* name) {
    return std::max(QDBN_find_field(gsv, list.get(), name), kNoField);
  };
  assists.FWWORD = words;
  assists.CASEDEX = optional_field("CASEDEX");
  assists.STEMDEX = optional_field("STEMDEX");
  assists.SOUNDEX = optional_field("SOUNDEX");
  assists.word_count = count;
  assists.word_list_stamp = stamp;
  // Release hands the table to the record; otherwise the ScopedQdb would close it on return.
  assists.word_list = list.release();
  return kOk;
}

// A table or field id copied from the record earlier must not be used after this.
void AstWordListClose(GlobalState* gsv, CollectionHandle* collection) {
  AssistRecord& assists = collection->assists;
  QDB_close(gsv, std::exchange(assists.word_list, nullptr));
  assists.word_list_stamp = kNoFileStamp;
  assists.word_count = 0;
  assists.FWWORD = assists.CASEDEX = assists.STEMDEX = assists.SOUNDEX = kNoField;
}

}  // namespace zum
