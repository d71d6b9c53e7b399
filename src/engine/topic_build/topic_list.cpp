/*
 * Compiles the indexed topics of a set into programs and runs them over a partition to store their
 * results. `XidNew` gathers the topics with `Collect`, compiles them in `Fill` and keeps them in
 * an `XidList`, which `XidBuild` reads without changing, so that one list can serve many
 * partitions. `XidBuild` first makes room in the topic index, then evaluates every program with
 * one shared `RetPart`.
 */
#include "engine/topic_build/topic_list.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "engine/evaluation/evaluation.h"
#include "messages/programs.h"
#include "messages/topic_index_progress.h"
#include "messages/topic_indexes.h"
#include "storage/database/fields.h"
#include "topic/model/attributes.h"
#include "topic/model/topic_set.h"
#include "topic/model/tree.h"
#include "topic/programs/program.h"
#include "topic/text/topic_text.h"

namespace zum {

struct XidList {
  std::uint32_t max_iid = 0;
  HeapVector<EvalProgram*> programs;
};

namespace {

using enum MessageLevel;

constexpr std::size_t kTopicsPerNotice = 25;
constexpr std::size_t kNoticeTextSize = 48;

StatusCode Collect(GlobalState* gsv, TopicSet* set, HeapVector<TopicId>* topics) {
  // Shared by the walks from all the roots, so a topic that hangs below several parents is
  // collected and compiled once.
  std::unordered_set<TopicId> visited;
  const auto visit = [&](TopicId id) -> StatusCode {
    if (!visited.insert(id).second) return kSkipNeighbours;
    // The IID is judged as a signed 16-bit number: 40000 becomes -25536 and counts as none. Such a
    // topic is not listed, but the walk goes on to its children.
    if (static_cast<std::int16_t>(TopAttr(gsv, id, TopicAttr::kIid)) <= 0) return kOk;
    // Skipping after a hit keeps the walk from the topics below, whose results are stored when
    // this one is evaluated.
    return topics->push_back(id) == kOk ? kSkipNeighbours : ReportFailure(gsv, msg::kTopicListOutOfMemory);
  };
  return TopForEach(gsv, set, TopicSetInfo::kNameCount, [&](TopicId id) {
    // A named topic with a parent is not a root and starts no walk of its own.
    return TopAttr(gsv, id, TopicAttr::kFirstParent) == kNoTopic ? TopWalk(gsv, id, Chain::kChildren, visit) : kOk;
  });
}

StatusCode Fill(GlobalState* gsv, TopicSet* set, XidList* list) {
  const bool verbose = MessageLevelIsOn(gsv, kVerbose);
  std::uint32_t named = 0;
  ZUM_TRY(TopGetInfo(gsv, set, TopicSetInfo::kNameCount, &named));
  ZUM_TRY(TopGetInfo(gsv, set, TopicSetInfo::kMaxIid, &list->max_iid));
  if (verbose) {
    MSG_report(gsv, kInfo, msg::kXidCollecting);
    MSG_report(gsv, kInfo, msg::kXidNamedTopics, named);
  }
  HeapVector<TopicId> topics(gsv, gsv->root_heap);
  ZUM_TRY(Collect(gsv, set, &topics));
  if (verbose) {
    MSG_report(gsv, kInfo, msg::kXidCollected, topics.size());
    MSG_report(gsv, kInfo, msg::kXidCompiling);
  }

  list->programs = {gsv, gsv->root_heap};
  // The list gets its full length before the first program is compiled, so after a failure midway
  // `XidFree` finds every program made so far in its slot.
  if (list->programs.resize(topics.size()) != kOk) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  for (std::size_t i = 0; i < topics.size(); ++i)
    ZUM_TRY(EvprogNew(gsv, &list->programs[i], topics[i]));
  return kOk;
}

/// Empty for a topic that a user would not recognise.
std::string Label(GlobalState* gsv, const EvalProgram& program) {
  if (const char* name = TopAttrStr(gsv, program.topic, TopicAttr::kName)) return name;
  std::string text;
  const bool telling = TpopHasText(program.op) || program.op.code == Operator::kPhrase;
  return telling && TvalToStr(gsv, program.topic, &text, kNoticeTextSize, nullptr, true) >= kOk ? text : "";
}

StatusCode Evaluate(GlobalState* gsv, RetPart* part, const EvalProgram& program) {
  // The kind of result decides the buffer: hit bits go to the candidates, score bytes to the
  // scores. Both belong to the part that all programs share, so the previous topic's results are
  // wiped first.
  const bool bits = TpopScoreKind(program.op) == ScoreKind::kHitBit;
  const std::span<std::uint8_t> output = bits ? part->candidates.span() : part->scores.span();
  std::fill(output.begin(), output.end(), 0);
  return EvPartNode(gsv, program,
                    {.part = part,
                     .output = output,
                     .store_mode = StoreMode::kBuild,
                     .kind = bits ? ScoreKind::kHitBit : ScoreKind::kScoreByte});
}

StatusCode EvaluateAll(GlobalState* gsv, RetPart* part, const XidList& list) {
  StatusCode status = kOk;
  bool notice_due = false;
  std::size_t ordinal = 0;
  for (const EvalProgram* program : list.programs) {
    if (Evaluate(gsv, part, *program) != kOk) status = kFailed;
    // The increment must stand on the left of `||`, or topics would go uncounted while a notice is
    // due. If topic 25 has no label, the notice stays due and topic 26 is tried; the next regular
    // one is due at 50.
    notice_due = ++ordinal % kTopicsPerNotice == 0 || notice_due;
    if (!notice_due || !MessageLevelIsOn(gsv, kInfo)) continue;
    const std::string label = Label(gsv, *program);
    notice_due = label.empty();
    if (!notice_due) MSG_report(gsv, kStatus, msg::kXidProgress, ordinal, list.programs.size(), program->iid, label);
  }
  return status;
}

}  // namespace

StatusCode XidNew(GlobalState* gsv, XidBuildArgs* build) {
  build->list = HeapNew<XidList>(gsv, gsv->root_heap);
  if (build->list == nullptr) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  if (Fill(gsv, build->set, build->list) == kOk) return kOk;
  // Also clears `build->list`, so the caller can neither use nor free the partial list again.
  XidFree(gsv, build);
  return kFailed;
}

void XidFree(GlobalState* gsv, XidBuildArgs* build) {
  if (build->list == nullptr) return;
  for (EvalProgram* program : build->list->programs)
    EvprogFree(gsv, program);
  HeapDelete(gsv, gsv->root_heap, std::exchange(build->list, nullptr));
}

StatusCode XidBuild(GlobalState* gsv, const XidBuildArgs& build) {
  Partition* partition = build.partition;
  if (MessageLevelIsOn(gsv, kInfo)) MSG_report(gsv, kStatus, msg::kXidBuilding, partition->name);
  TopicIndexReader columns;
  ZUM_TRY(XidReaderOpen(gsv, &columns, partition->sid));
  // The stamp column must reach the highest IID of the set before any topic's result is stored.
  if (QDBF_grow(gsv, partition->sid, columns.stamp, static_cast<std::int32_t>(build.list->max_iid)) != kOk) {
    return kFailed;
  }

  RetPart* part = nullptr;
  ZUM_TRY(RetPartNew(gsv, &part, nullptr, partition));
  const bool built = RetPartOpenTable(gsv, part, PrtTable::kSid) == kOk && EvaluateAll(gsv, part, *build.list) == kOk;
  // The part is freed first in the condition, so that this happens after a failed build too. A
  // failure to free it fails the build as well.
  return RetPartFree(gsv, part) == kOk && built ? kOk : kFailed;
}

}  // namespace zum
