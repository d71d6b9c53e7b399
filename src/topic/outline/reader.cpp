// An outline is read in two passes, so that a reference may come before its topic: the first makes and links the nodes
// that records define, the second puts the references between them.
#include "topic/outline/reader.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "storage/config/cdb.h"
#include "storage/config/check.h"
#include "storage/config/reader.h"
#include "topic/model/change_tracking.h"
#include "topic/model/editing.h"
#include "topic/model/topic_state.h"
#include "topic/outline/creation.h"

namespace zum {
namespace {

using Records = std::vector<OutlineRecord>;

// A wrong record does not stop the pass it is in. Its failure is kept in status_, which is looked
// at when the pass is over, so one run can report many problems. The second pass starts only if
// the first had none, and can therefore rely on what the first has stored in the records.
class OutlineReader {
 public:
  OutlineReader(GlobalState* gsv, OutlineTarget target, bool progress)
      : gsv_(gsv), target_(target), progress_(progress) {}

  StatusCode read(const CdbEntry& file) {
    Records records;
    report_progress(msg::kOutlinePass, 1);
    define(file, kNoTopic, &records);
    ZUM_TRY(status_);
    report_progress(msg::kOutlinePass, 2);
    resolve(nullptr, true, &records);
    ZUM_TRY(status_);

    if (!target_.set->flags.has(TopicSetFlag::kWritable)) return kOk;
    report_progress(msg::kOutlineNumbering);
    return TopNumberSet(gsv_, target_.set, -target_.largest_iid);
  }

 private:
  template <char... Kinds, typename... Args>
  void report_progress(Message<Kinds...> message, Args... args) {
    if (progress_) MSG_report(gsv_, MessageLevel::kStatus, message, args...);
  }

  bool succeeded(StatusCode status) {
    if (status != kOk) status_ = kFailed;
    return status == kOk;
  }

  // A record at the top has no parent, which counts as done. Otherwise a failed link is reported
  // and makes the whole reading fail.
  void link(TopicId parent, const OutlineRecord& record, int position) {
    if (parent == kNoTopic || TopLink(gsv_, nullptr, parent, record.node, position, &record.weight) == kOk) return;
    succeeded(otlReport(gsv_, OutlineProblem::kError, record, msg::kOutlineNotLinked));
  }

  // Works from the top down: a node is made and linked before its nested records, because they
  // need its id as their parent.
  void define(const CdbEntry& container, TopicId parent, Records* records) {
    for (const CdbEntry& entry : container.entries(OutlineKey::kTopic)) {
      // This reference survives the recursion, since deeper calls append to record.nested and not
      // to this vector. The next emplace_back here may move the records, so open_ must have
      // dropped its pointer by then, and definitions_ keeps entries of the file instead of
      // records.
      OutlineRecord& record = records->emplace_back();
      if (!succeeded(otlValues(gsv_, entry, &record)) || record.op == Operator::kNone) continue;
      if (is_open(record) || !succeeded(otlCreate(gsv_, &target_, &record))) continue;
      // A later record of the same node overwrites the entry.
      if (!record.name.empty()) definitions_[record.node] = &entry;
      link(parent, record, kLastPosition);

      open_.push_back(&record);
      define(entry, record.node, &record.nested);
      open_.pop_back();
    }
  }

  // Whether the record would define anew a topic inside which it stands, and so contain itself. That is reported.
  bool is_open(const OutlineRecord& record) {
    for (const OutlineRecord* outer : open_) {
      if (record.name.empty() || !EqualIgnoringCase(gsv_, outer->name, record.name)) continue;
      // An error report gives kFailed, so this returns true and the reading as a whole fails too.
      return !succeeded(otlReport(gsv_, OutlineProblem::kError, record, msg::kOutlineNotRedefined));
    }
    return false;
  }

  // The records of a topic that is defined again further down are not `current`: their unnamed nodes are gone.
  void resolve(const OutlineRecord* parent, bool current, Records* records) {
    // The place of the next child. With the records A, r and B, where r is a reference, the first
    // pass has linked A and B; here A moves the position to 1, and r is linked there, ahead of B.
    int position = 0;
    for (OutlineRecord& record : *records) {
      if (record.op != Operator::kNone) {
        // A named record is judged by itself, whatever encloses it: it is current if its entry was
        // the last to define the node. An unnamed one goes with its parent.
        resolve(&record, record.name.empty() ? current : definitions_[record.node] == record.entry, &record.nested);
      } else if (current) {
        const TopicOp op = parent != nullptr ? parent->op : Operator::kAccrue;
        // A reference that fails takes up no place, so the position is not advanced.
        if (!succeeded(OutlineResolve(gsv_, &target_, &record, op))) continue;
        link(parent != nullptr ? parent->node : kNoTopic, record, position);
      }
      ++position;
    }
  }

  GlobalState* gsv_;
  OutlineTarget target_;
  bool progress_;
  StatusCode status_ = kOk;
  // The records that enclose the one being defined, outermost first.
  std::vector<const OutlineRecord*> open_;
  std::unordered_map<TopicId, const CdbEntry*> definitions_;  // The last record of each named node.
};

// Can turn *holds to false but not back to true, so the caller starts with true and passes the
// same flag for each stamp. If the file has 7 and the set 8, the flag falls, and a match of the
// other stamp does not restore it.
StatusCode TakeStamp(GlobalState* gsv, TopicSet* set, TopicSetInfo item, const CdbEntry* entry, bool compare,
                     bool* holds) {
  if (entry == nullptr) {
    *holds = false;
    return kOk;
  }
  const auto stamp = static_cast<std::uint32_t>(entry->number());
  // A stamp of zero is not stored, so the set keeps its own.
  if (!compare) return stamp != 0 ? TopSetInfo(gsv, set, item, stamp) : kOk;
  std::uint32_t own = 0;
  ZUM_TRY(TopGetInfo(gsv, set, item, &own));
  *holds = *holds && own == stamp;
  return kOk;
}

// Lets the file's operators be read by the names that its writer had for them.
StatusCode UseOperatorNames(GlobalState* gsv, const CdbEntry& file) {
  ZUM_TRY(TpopLoadNames(gsv));
  TpopUseCanonicalNames(gsv);
  for (const CdbEntry& entry : file.entries(OutlineKey::kOperatorName)) {
    const std::string_view names = entry.text();
    // The first blank divides the two names, so the display name may hold blanks itself: "And Und
    // auch" gives "And" and "Und auch". An entry without a blank is passed over.
    const std::size_t blank = names.find(' ');
    if (blank == std::string_view::npos) continue;
    TpopSetDisplayName(gsv, std::string(names.substr(0, blank)).c_str(), entry.text() + blank + 1);
  }
  return kOk;
}

StatusCode ReadOutline(GlobalState* gsv, TopicSet* set, const char* path, const OutlineReading& how) {
  // Owns the entries to which the reader's records point, so it must outlive the reader.
  ScopedCdb file(gsv);
  if (how.progress) MSG_report(gsv, MessageLevel::kStatus, msg::kOutlineReading, path);
  ZUM_TRY(file.create(path));
  ZUM_TRY(CDB_read(gsv, file.get(), path, kAnyFileKind, {}, CDB_READ_OUTLINE));
  ZUM_TRY(CDB_check(gsv, file.get(), OutlineSchema()));
  if (how.progress) MSG_report(gsv, MessageLevel::kStatus, msg::kOutlineRead, path);

  OutlineTarget target{.set = set, .use_ids = how.stamps_hold != nullptr};
  if (how.stamps_hold != nullptr) {
    for (const auto& [item, key] : {std::pair{TopicSetInfo::kMajorStamp, OutlineKey::kMajorStamp},
                                    {TopicSetInfo::kMinorStamp, OutlineKey::kMinorStamp}}) {
      ZUM_TRY(TakeStamp(gsv, set, item, file->first(key), how.compare_stamps, &target.use_ids));
    }
    *how.stamps_hold = target.use_ids;
  }

  // Stands before the names are changed, so that they are cleared on a failure as well.
  const ScopeGuard restore_names([gsv] { TpopClearDisplayNames(gsv); });
  ZUM_TRY(UseOperatorNames(gsv, *file.get()));
  // An outline without topics is no error, but the set is not numbered then.
  if (file->first(OutlineKey::kTopic) == nullptr) return kOk;
  return OutlineReader(gsv, target, how.progress).read(*file.get());
}

}  // namespace

StatusCode OtlParse(GlobalState* gsv, TopicSet* set, const char* path, const OutlineReading& how) {
  set = TopDefaultSet(gsv, set);
  return set != nullptr && ReadOutline(gsv, set, path, how) == kOk ? kOk : kFailed;
}

}  // namespace zum
