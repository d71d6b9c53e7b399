/*
 * Writes topics as outline lines, through a sink or into a file. A header with stamps and renamed
 * operators comes first, then a walk down from the top nodes writes each node and its children one
 * level deeper. An array of marks shared by the whole run records what is still owed of each node,
 * so a named topic is written out once and appears elsewhere as a reference. When only changes are
 * wanted, a separate pass sets the marks before anything is written. The file variant runs the
 * same code into a temporary file and moves it into place at the end.
 */
#include "topic/outline/writer.h"

#include <string>
#include <vector>

#include "core/base/scope_guard.h"
#include "core/values/operator_names.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/output.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/node_values.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"
#include "topic/outline/lines.h"
#include "topic/outline/syntax.h"

namespace zum {
namespace {

// What is still to be written of a node.
enum class Mark : std::uint8_t { kUnseen = 0, kNothing = 1, kAll = 2, kNumbers = 3 };

class OutlineWriter {
 public:
  OutlineWriter(GlobalState* gsv, TopicSet* set, OutlineSink sink, OutlineOptions options)
      : gsv_(gsv),
        set_(set),
        sink_(sink),
        stamps_(options.has(OutlineOption::kStamps)),
        changes_only_(options.has(OutlineOption::kChangesOnly)) {}
  ~OutlineWriter() { TopTempFree(gsv_, marks_); }
  // A copy would free the same marks a second time.
  OutlineWriter(const OutlineWriter&) = delete;
  OutlineWriter& operator=(const OutlineWriter&) = delete;

  // The header must come first, since it loads the operator names and its lines tell the reader
  // how to read the rest.
  StatusCode write(TopicId topic) {
    ZUM_TRY(TopTempNew(gsv_, &marks_, set_, sizeof(Mark)));
    ZUM_TRY(header());
    if (changes_only_) return changes(topic);
    if (topic != kNoTopic) return topPrintTopic(topic, {}, 0);
    return TopForEach(gsv_, set_, TopicSetInfo::kNodeRows, [this](TopicId id) {
      TopicId parent_link = kNoTopic;
      ZUM_TRY(TopGetInt(gsv_, id, TopicAttr::kFirstParent, &parent_link));
      // A node that has a parent is reached from there, so here only roots are begun.
      return parent_link == kNoTopic ? topPrintTopic(id, {}, 0) : kOk;
    });
  }

 private:
  Mark mark(TopicId id) const { return static_cast<Mark>(TopTempGet(gsv_, marks_, id)); }
  StatusCode set_mark(TopicId id, Mark value) { return TopTempSet(gsv_, marks_, id, ToNumber(value)); }

  StatusCode stamp(const char* key, TopicSetInfo item) {
    std::uint32_t value = 0;
    ZUM_TRY(TopGetInfo(gsv_, set_, item, &value));
    return sink_(std::string("\t/") + key + " = " + std::to_string(value));
  }

  StatusCode header() {
    ZUM_TRY(TpopLoadNames(gsv_));
    ZUM_TRY(sink_("$control: 1"));
    if (stamps_) ZUM_TRY(stamp(outline_key::kMajorStamp, TopicSetInfo::kMajorStamp));
    if (stamps_) ZUM_TRY(stamp(outline_key::kMinorStamp, TopicSetInfo::kMinorStamp));
    ZUM_TRY(sink_(""));

    const char* canonical = nullptr;
    const char* display = nullptr;
    for (std::size_t position = 0; TpopNextRenamed(gsv_, &position, &canonical, &display) == kOk;) {
      // The reader divides at the first blank, so the canonical name must not contain one.
      ZUM_TRY(sink_(std::string("  /") + outline_key::kOperatorName + " = '" + canonical + ' ' + display + '\''));
    }
    return kOk;
  }

  // The marks must be complete before the first line is written. The second loop then gives each
  // marked topic a record at the top, while named topics met below others appear there as
  // references and keep their marks.
  StatusCode changes(TopicId topic) {
    const auto mark_topic = [this](TopicId id) { return topPrintMark(id); };
    ZUM_TRY(topic != kNoTopic ? TopWalk(gsv_, topic, Chain::kChildren, mark_topic)
                              : TopForEach(gsv_, set_, TopicSetInfo::kNameCount, mark_topic));
    return TopForEach(gsv_, set_, TopicSetInfo::kNodeRows,
                      [this](TopicId id) { return mark(id) > Mark::kNothing ? topPrintTopic(id, {}, 0) : kOk; });
  }

  // A named topic has changed when it has, or one of the unnamed nodes that make it up.
  StatusCode topPrintMark(TopicId topic) {
    OutlineNode top;
    ZUM_TRY(OutlineNodeRead(gsv_, topic, &top));
    if (top.name.empty()) return kOk;

    const StatusCode changed = TopWalk(gsv_, topic, Chain::kChildren, [&](TopicId id) {
      std::string name;
      std::uint32_t origin = 0;
      ZUM_TRY(TopGetString(gsv_, id, TopicAttr::kName, &name));
      // Another named topic below answers for its own changes and must not count for this one.
      if (id != topic && !name.empty()) return kSkipNeighbours;
      ZUM_TRY(TopGetInt(gsv_, id, TopicAttr::kStamp2, &origin));
      return origin != 0 ? kEnd : kOk;
    });
    // Tested before ZUM_TRY, because kEnd is here the sign of a change and not a failure.
    if (changed == kEnd) return set_mark(topic, Mark::kAll);
    ZUM_TRY(changed);

    std::uint32_t revision = 0;
    ZUM_TRY(TopGetInt(gsv_, topic, TopicAttr::kStamp, &revision));
    // Looks at the sign of the low 16 bits: a revision of 32768 becomes -32768 and counts, 32767
    // does not.
    const bool own_numbers = static_cast<std::int16_t>(revision) < 0 ||
                             top.flags.has(NodeFlag::kAlwaysNumbered | NodeFlag::kNeverNumbered | NodeFlag::kMarked);
    // Without stamps there are no numbers to write, so such a topic is left out.
    return set_mark(topic, own_numbers && stamps_ ? Mark::kNumbers : Mark::kNothing);
  }

  // A topic marked kNumbers gets its numbers at the top but not its content. When the whole set is
  // written, a named topic under two parents is full below the first and a reference below the
  // second.
  void decide_extent(const OutlineNode& node, OutlinePlace* place) const {
    const bool named = !node.name.empty();
    if (changes_only_) {
      place->full = !named || (place->depth == 0 && mark(node.id) != Mark::kNumbers);
      place->attributes = stamps_ && (!named || place->depth == 0);
      return;
    }
    // The reader finds a name or a leaf again, but an unnamed inner node has to be repeated.
    place->full = mark(node.id) != Mark::kNothing || (!named && !TpopHasText(node.op));
    place->attributes = place->full && stamps_;
  }

  // `nesting` counts the nodes above this one, written or not.
  StatusCode topPrintTopic(TopicId id, OutlinePlace place, int nesting) {
    // The depth in `place` cannot serve for this limit, as it stays at 0 while unnamed nodes at
    // the top are passed over.
    if (nesting > kMaxTopicDepth) return TopError(gsv_, id, msg::kTopicTooDeep, true, kMaxTopicDepth);
    OutlineNode node;
    ZUM_TRY(OutlineNodeRead(gsv_, id, &node));
    // An unnamed node at the top that is no word gets no record; its children are written at the
    // top in its stead.
    if (place.depth == 0 && node.name.empty() && !TpopIsWord(node.op)) return children(node, 0, nesting);
    if (node.is_void() || (place.depth == 0 && mark(id) == Mark::kNothing)) return kOk;

    decide_extent(node, &place);
    // Marked before the children are visited, so that meeting the node again further down does not
    // write it out anew.
    if (place.full || place.attributes) ZUM_TRY(set_mark(id, Mark::kNothing));
    bool covers_children = false;
    ZUM_TRY(OutlineWriteRecord(gsv_, sink_, node, place, &covers_children));
    // Some records already stand for the children as well, and these must not be written twice.
    return covers_children ? kOk : children(node, place.depth + 1, nesting);
  }

  StatusCode children(const OutlineNode& node, int depth, int nesting) {
    for (const TopicId link : node.links) {
      OutlinePlace place;
      place.depth = depth;
      TopicId child = kNoTopic;
      ZUM_TRY(TopGetWeight(gsv_, link, &place.weight));
      ZUM_TRY(TopGetInt(gsv_, link, TopicAttr::kChild, &child));
      ZUM_TRY(topPrintTopic(child, place, nesting + 1));
    }
    return kOk;
  }

  GlobalState* gsv_;
  TopicSet* set_;
  OutlineSink sink_;
  bool stamps_;
  bool changes_only_;
  TopTempArray* marks_ = nullptr;
};

}  // namespace

StatusCode TopPrint(GlobalState* gsv, TopicSet* set, TopicId topic, OutlineSink sink, OutlineOptions options) {
  // A given topic decides the set, and the argument is then ignored.
  set = topic != kNoTopic ? TopSetOf(gsv, topic) : TopDefaultSet(gsv, set);
  if (set == nullptr) return kFailed;
  if (topic != kNoTopic && TopAttrStr(gsv, topic, TopicAttr::kName) == nullptr) {
    TopError(gsv, topic, msg::kTopicHasNoName, false);
    return kFailed;
  }
  return OutlineWriter(gsv, set, sink, options).write(topic) == kOk ? kOk : kFailed;
}

StatusCode TopPrint(GlobalState* gsv, TopicSet* set, TopicId topic, const char* path, OutlineOptions options) {
  PathBuffer temporary;
  ZUM_TRY(IO_tmpname_beside(gsv, path, &temporary));
  ScopeGuard remove([&] { (void)IO_unlink(gsv, temporary.c_str()); });
  OutputStream* stream = nullptr;
  ZUM_TRY(OSTR_open_file(gsv, temporary.c_str(), {}, &stream));
  // Declared after `remove` and so run before it: the stream is closed by the time the temporary
  // file is deleted.
  const ScopeGuard close([&] { OSTR_close(gsv, stream); });

  const auto write_line = [&](std::string_view line) { return OSTR_puts(gsv, stream, line); };
  ZUM_TRY(TopPrint(gsv, set, topic, write_line, options));
  // Closed by hand so that an error on closing is noticed before the rename replaces the older
  // file. The exchange keeps the guard from closing the same stream again.
  ZUM_TRY(OSTR_close(gsv, std::exchange(stream, nullptr)));
  ZUM_TRY(IO_rename(gsv, temporary.c_str(), path));
  // From here on the temporary name no longer exists, so there is nothing to delete.
  remove.dismiss();
  return kOk;
}

}  // namespace zum
