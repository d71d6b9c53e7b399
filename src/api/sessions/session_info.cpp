// Describing a session and its instance.
#include <algorithm>
#include <iterator>
#include <vector>

#include "api/sessions/sessions.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/drivers/driver.h"
#include "core/runtime/heap_admin.h"
#include "core/runtime/memory.h"
#include "core/runtime/message_text.h"
#include "core/tasks/task.h"
#include "storage/options/preferences.h"

namespace zum {
namespace {

using Info = ZumSessionGetInfoResult;

constexpr const char* kNoticeLines[] = {"Zum, an embeddable full-text retrieval library", kLibraryVersion};
constexpr char kInternalCharacterSet[] = "850";

// Constant data, so `LibraryInfo` can answer without an instance, and `SesGetInfo` takes its
// version and notice lines from the same place.
constexpr Info kLibraryInfo = {.size = sizeof(Info),
                               .version = ZUM_RECORD_VERSION,
                               .library_version = ZUM_RECORD_VERSION,
                               .notice_line_count = std::size(kNoticeLines),
                               .notice_lines = kNoticeLines};

using zum::ToApp;
// Fields are already what the application sees. This overload lets `List` treat them like handles,
// and the using-declaration above keeps it from hiding the others.
ZumTField ToApp(ZumTField field) { return field; }

// Lists `records`, if the application has asked.
template <typename Records, typename Item>
StatusCode List(Info* info, ZumBoolean asked, const Records& records, std::uint16_t* count, const Item** out) {
  if (asked != ZUM_YES) return kOk;
  // Sized for all records. A null result counts as failure, even if `records` is empty.
  Item* items = ResultArray<Item>(info, records.size());
  if (items == nullptr) return kFailed;
  *out = items;
  for (auto* record : records) {
    // The count has 16 bits: of 70000 records the first 65535 are listed. It also serves as the
    // index, so it must be 0 on entry, and the caller has to hand over `info` with its counts
    // cleared.
    if (*count < UINT16_MAX) items[(*count)++] = ToApp(record);
  }
  return kOk;
}

std::vector<KBHandle*> AllKnowledgeBases(const SessionHandle* session) {
  std::vector<KBHandle*> all;
  for (KBHandle* kb : session->knowledge_bases)
    all.push_back(kb);
  // The default session's knowledge bases follow the session's own. Without this return, the
  // default session would list its own twice.
  if (session == session->root->default_session) return all;
  for (KBHandle* kb : session->root->default_session->knowledge_bases)
    all.push_back(kb);
  return all;
}

template <typename Record>
std::vector<Record*> Reversed(const HandleVector<Record>& records) {
  // Copies only the pointers, so the order in the session stays as it is.
  return {records.span().rbegin(), records.span().rend()};
}

StatusCode FillLists(const SessionHandle* session, const ZumSessionGetInfoArgs& args, Info* info) {
  // The first failure ends the filling, and later lists stay as they were. `Reversed` and
  // `AllKnowledgeBases` return temporaries, which is enough because `List` copies the items out
  // before the statement ends.
  ZUM_TRY(List(info, args.all_collections, session->root->collections, &info->all_collection_count,
               &info->all_collections));
  ZUM_TRY(List(info, args.collections, session->collections, &info->collection_count, &info->collections));
  ZUM_TRY(List(info, args.default_collections, session->default_collections, &info->default_collection_count,
               &info->default_collections));
  ZUM_TRY(List(info, args.searches, session->searches, &info->search_count, &info->searches));
  ZUM_TRY(List(info, args.parsers, session->parsers, &info->parser_count, &info->parsers));
  ZUM_TRY(List(info, args.fields, Reversed(session->fields), &info->field_count, &info->fields));
  ZUM_TRY(List(info, args.all_kbs, AllKnowledgeBases(session), &info->all_kb_count, &info->all_kbs));
  ZUM_TRY(List(info, args.kbs, session->knowledge_bases, &info->kb_count, &info->kbs));
  return List(info, args.default_kbs, session->default_knowledge_bases, &info->default_kb_count, &info->default_kbs);
}

StatusCode FillTexts(const SessionHandle* session, Info* info) {
  const RootObject* root = session->root;
  const CMap* map = session->character_map;
  ZUM_TRY(ResultExport(info, root->installation, &info->installation));
  // Without a topic set, `info->topic_set` is left untouched.
  if (root->topic_set != nullptr) ZUM_TRY(ResultExport(info, root->topic_set->directory.c_str(), &info->topic_set));
  ZUM_TRY(ResultExport(info, root->data_path, &info->data_path));
  ZUM_TRY(ResultExport(info, root->log_name, &info->log_file));
  ZUM_TRY(ResultExport(info, PREF_get(root->gsv, "datefmt").text, &info->date_format));
  ZUM_TRY(ResultExport(info, PREF_get(root->gsv, "date_export").text, &info->date_export_format));
  ZUM_TRY(ResultExport(info, session->application_name, &info->application_name));
  ZUM_TRY(ResultExport(info, session->security_query, &info->security_query));
  // A session without a map of its own works in the internal character set, so that name is given.
  return ResultExport(info, map != nullptr ? map->specification : kInternalCharacterSet, &info->character_map);
}

}  // namespace

const ZumSessionGetInfoResult* LibraryInfo() { return &kLibraryInfo; }

StatusCode SesGetInfo(SessionHandle* session, const ZumSessionGetInfoArgs& args, ZumSessionGetInfoResult* info) {
  GlobalState* gsv = SesGlobalState(session);
  info->library_version = kLibraryInfo.library_version;
  // `notice_lines` has three outcomes: yes returns the lines, `ZUM_REPORT_MEMORY` has memory and
  // heap statistics reported and returns no lines, and any other value does neither.
  if (args.notice_lines == ZUM_YES) {
    info->notice_line_count = kLibraryInfo.notice_line_count;
    info->notice_lines = kLibraryInfo.notice_lines;
  } else if (args.notice_lines == ZUM_REPORT_MEMORY) {
    MEM_report_allocs(gsv);
    HEAP_stats(gsv, nullptr);
  }
  // Passed on as the timer gives it: 0 means that work is due now, and `kNoTimer` that none is
  // scheduled.
  info->next_service = TASK_next_timer(gsv);
  info->debug = gsv->debug.bits();
  info->output_levels = session->root->output_levels;
  info->log_levels = session->root->log_levels;
  info->session = session;
  info->user_data = session->user_data;
  info->default_parser = session->default_parser;
  info->security_level = session->security_level;
  info->notice_mask = session->notice_mask;
  // Texts and lists come last because they can fail; the plain members are set by then.
  ZUM_TRY(FillTexts(session, info));
  return FillLists(session, args, info);
}

}  // namespace zum
