/*
 * Writes one node of an outline as a record line followed by tabbed option lines. OutlineNodeRead
 * loads the node, and RecordWriter chooses the shortest form that still says everything: a quoted
 * phrase, a quoted word, a bare name, or an operator with options. After that come the numbers and
 * notes that the place asks for. Text that cannot be expressed within the limits is reported
 * through not_writable instead of being cut.
 */
#include "topic/outline/lines.h"

#include <algorithm>

#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/tree.h"
#include "topic/model/words.h"
#include "topic/outline/syntax.h"

namespace zum {
namespace {

// The longest value that the configuration reader takes.
constexpr std::size_t kMaxOptionValue = 31999;

std::string Quoted(std::string_view text, char quote) {
  std::string value(1, quote);
  for (const char c : text)
    value += OutlineEscape(c, quote);
  return value + quote;
}

// Whether the node, apart from its text, is all said by a pair of quotes.
bool IsPlain(const OutlineNode& node) { return node.name.empty() && node.op.modifiers.empty(); }

class RecordWriter {
 public:
  RecordWriter(GlobalState* gsv, OutlineSink sink, const OutlineNode& node, const OutlinePlace& place)
      : gsv_(gsv), sink_(sink), node_(node), place_(place) {}

  // The phrase is tried first because it replaces both the node's own line and those of its
  // children. `*covers_children` is also true for a place that is not full, so that nothing is
  // written below a reference.
  StatusCode write(bool* covers_children) {
    std::string phrase;
    ZUM_TRY(quoted_phrase(&phrase));
    *covers_children = !phrase.empty() || !place_.full;
    ZUM_TRY(phrase.empty() ? topic_part() : record_line(phrase));
    if (place_.attributes) ZUM_TRY(numbers());
    // Outside a full record, notes appear only for marked nodes, and only along with the numbers.
    return place_.full || (place_.attributes && node_.flags.has(NodeFlag::kMarked)) ? notes() : kOk;
  }

 private:
  StatusCode not_writable() const { return TopError(gsv_, node_.id, msg::kOutlineCannotHold, true); }

  // For depth 2, negation and weight 50 this gives "** ~ 0.50 ", with the language's decimal
  // character. At depth 0 there is no prefix, and so neither weight nor negation.
  std::string line_start() const {
    if (place_.depth == 0) return "";
    std::string start = std::string(static_cast<std::size_t>(place_.depth), '*') + (place_.weight.negate ? " ~ " : " ");
    if (place_.weight.weight != kNoWeight) start += TopWeightStr(gsv_, place_.weight.weight) + ' ';
    return start;
  }

  // Stars and weight count towards the limit, so the same topic may fit at one depth and not at a
  // deeper one.
  bool fits(std::string_view topic) const { return line_start().size() + topic.size() <= kMaxOutlineLine; }
  StatusCode record_line(const std::string& topic) const {
    return fits(topic) ? sink_(line_start() + topic) : not_writable();
  }

  // The record line with the node's name, if any, and an operator, if any.
  StatusCode named_line(const std::string& op) const {
    // Name and operator each bring their own trailing blank; with both empty the line consists of
    // its start alone.
    const std::string name = node_.name.empty() ? "" : OutlineNameValue(gsv_, node_.name, op.empty()) + ' ';
    return record_line(op.empty() ? name : name + op + ' ');
  }

  static std::string option_start(const char* key) { return std::string("\t/") + key + " = "; }

  // A value that is too long for one line is continued with a backslash.
  StatusCode option(const char* key, std::string_view value) const {
    if (value.size() > kMaxOptionValue) return not_writable();
    std::string line = option_start(key) + '"';
    for (const char c : value) {
      const std::string escaped = OutlineEscape(c, '"');
      // Using >= keeps a column free for the backslash or the closing quote. With 318 characters
      // in the line, a two-character escape would reach 320, so the line is sent first with its
      // backslash. Escapes are appended whole and never split between lines.
      if (line.size() + escaped.size() >= kMaxOutlineLine) ZUM_TRY(sink_(std::exchange(line, "") + '\\'));
      line += escaped;
    }
    return sink_(line + '"');
  }

  StatusCode argument() const {
    return node_.argument != 0 ? option(outline_key::kArgument, std::to_string(node_.argument)) : kOk;
  }

  StatusCode topic_part() const {
    // A reference shows just the name, whatever the operator.
    if (!node_.name.empty() && !place_.full) return named_line("");
    if (TpopIsFieldOp(node_.op)) return field_test();
    return TpopIsWord(node_.op) ? word() : inner_node();
  }

  StatusCode field_test() const {
    FieldTest test;
    TopFieldSplit(node_.text, &test);
    const std::string start = test.name + ' ' + TpopToStr(gsv_, node_.op) + ' ';
    // Runs the text through OutlineSplitDefinition, the function that creation uses for reading,
    // and demands the same name, operator and value.
    const auto reads_back = [&](const std::string& definition) {
      const auto read = OutlineSplitDefinition(gsv_, definition);
      return read && read->name == test.name && read->op == node_.op && read->value == test.value;
    };
    // Backquotes are left out only if the value has no blank and the bare form reads back
    // correctly. The quoted form is then tested as well, since a value may defeat both.
    const bool bare = std::none_of(test.value.begin(), test.value.end(), TopIsBlank) && reads_back(start + test.value);
    const std::string definition = bare ? start + test.value : start + '`' + test.value + '`';
    if (!reads_back(definition)) return not_writable();
    // The line names the general Field operator; the actual comparison stands inside the
    // definition option.
    ZUM_TRY(named_line(TpopToStr(gsv_, Operator::kField)));
    return option(outline_key::kDefinition, definition);
  }

  // The word in its operator's quotes; empty when that would not be read back as the same node.
  std::string quoted_word() const {
    const char quote = TopQuoteChar(node_.op);
    if (!IsPlain(node_) || quote == '\0' || node_.text.empty()) return "";
    if (std::any_of(node_.text.begin(), node_.text.end(), TopIsBlank)) return "";
    // Word and Stem texts can be escaped inside their quotes. Soundex gets no escapes here, so its
    // text must be bare or the long form is used.
    if (node_.op != Operator::kSoundex) return Quoted(node_.text, quote);
    return OutlineIsBare(gsv_, node_.text) ? TopQuote(node_.text, node_.op) : "";
  }

  StatusCode word() const {
    // The fit is tested with the trailing blank that is about to be written. A word too long for
    // the line moves to an option, which may be continued over several lines.
    if (const std::string quoted = quoted_word(); !quoted.empty() && fits(quoted + ' ')) {
      ZUM_TRY(record_line(quoted + ' '));
    } else {
      ZUM_TRY(named_line(TpopToStr(gsv_, node_.op)));
      ZUM_TRY(option(outline_key::kWordText, node_.text));
    }
    return argument();
  }

  StatusCode has_written_child(bool* answer) const {
    *answer = false;
    // Stops at the first child that is not void. Void children do not count because they are left
    // out of the outline.
    for (auto link = node_.links.begin(); link != node_.links.end() && !*answer; ++link) {
      OutlineNode child;
      ZUM_TRY(OutlineNodeRead(gsv_, TopAttr(gsv_, *link, TopicAttr::kChild), &child));
      *answer = !child.is_void();
    }
    return kOk;
  }

  StatusCode inner_node() const {
    // Accrue goes without saying only where children tell it from a reference.
    bool implied = false;
    // With no written child below it, a line without an operator would look like a reference, so
    // Accrue is then spelled out.
    if (node_.op == Operator::kAccrue) ZUM_TRY(has_written_child(&implied));
    ZUM_TRY(named_line(implied ? "" : TpopToStr(gsv_, node_.op, node_.argument)));
    if (node_.op.code == Operator::kIn) ZUM_TRY(option(outline_key::kZones, node_.text));
    // Near has its argument passed to TpopToStr for the record line, so no option repeats it.
    return node_.op == Operator::kNear ? kOk : argument();
  }

  // The word that a link leads to, if a quoted phrase can say all about both.
  StatusCode phrase_word(TopicId link, OutlineNode* word, bool* plain) const {
    // The default LinkWeight means no negation, no weight and no second weight; a link with any of
    // these needs a line of its own.
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv_, link, &weight));
    ZUM_TRY(OutlineNodeRead(gsv_, TopAttr(gsv_, link, TopicAttr::kChild), word));
    *plain = weight == LinkWeight() && word->name.empty() && word->argument == 0 && !word->text.empty() &&
             (word->op == Operator::kWord || word->op == Operator::kStem) &&
             word->text.find_first_of(kPhraseSeparators) == std::string::npos;
    // A phrase line has no room for notes on single words, so one note is enough to rule it out.
    for (const OutlineNote& note : kOutlineNotes) {
      std::string text;
      ZUM_TRY(TopGetString(gsv_, word->id, note.attribute, &text));
      *plain = *plain && text.empty();
    }
    return kOk;
  }

  // A Phrase of plain words in one pair of quotes; nothing for any other node.
  StatusCode quoted_phrase(std::string* phrase) const {
    // A record with numbers is excluded because numbers() writes those of this node alone, and the
    // words would lose theirs.
    if (node_.op != Operator::kPhrase || !IsPlain(node_) || node_.argument != 0 || place_.attributes) return kOk;
    // One quoted word would be read back as a plain leaf, and more than `kMaxPhraseWords` would be
    // refused on reading.
    if (node_.links.size() < 2 || node_.links.size() > kMaxPhraseWords) return kOk;
    std::string words;
    TopicOp op;
    for (const TopicId link : node_.links) {
      OutlineNode word;
      bool plain = false;
      ZUM_TRY(phrase_word(link, &word, &plain));
      // One pair of quotes stands for one operator, so Word and Stem cannot be mixed. While
      // `words` is empty there is no earlier operator to compare.
      if (!plain || (!words.empty() && word.op != op)) return kOk;
      words += (words.empty() ? "" : " ") + word.text;
      op = word.op;
    }
    // The words new and york become "new york" under Word and 'new york' under Stem. If that is
    // too long, `*phrase` stays empty and the ordinary form is used.
    if (const std::string quoted = Quoted(words, TopQuoteChar(op)); fits(quoted)) *phrase = quoted;
    return kOk;
  }

  StatusCode numbers() const {
    if (node_.flags.has(NodeFlag::kAlwaysNumbered | NodeFlag::kNeverNumbered)) {
      ZUM_TRY(sink_(option_start(outline_key::kIndexed) + (node_.flags.has(NodeFlag::kAlwaysNumbered) ? '1' : '0')));
    }
    std::string ids;
    for (const TopicAttr attribute : {TopicAttr::kIid, TopicAttr::kStamp, TopicAttr::kStamp2}) {
      std::uint32_t value = 0;
      ZUM_TRY(TopGetInt(gsv_, node_.id, attribute, &value));
      // Written as signed 16-bit numbers, so 65535 appears as -1, in keeping with the %hd of the
      // reader. Zeros are written too, because the reader tells the three numbers apart by
      // position.
      ids += (ids.empty() ? "" : " ") + std::to_string(static_cast<std::int16_t>(value));
    }
    return option(outline_key::kIds, ids);
  }

  StatusCode notes() const {
    for (const OutlineNote& note : kOutlineNotes) {
      std::string text;
      ZUM_TRY(TopGetString(gsv_, node_.id, note.attribute, &text));
      if (!text.empty()) ZUM_TRY(option(note.key, text));
    }
    return kOk;
  }

  GlobalState* gsv_;
  OutlineSink sink_;
  // Node and place are held by reference and must outlive the writer; OutlineWriteRecord uses it
  // as a temporary within one call.
  const OutlineNode& node_;
  const OutlinePlace& place_;
};

}  // namespace

StatusCode OutlineNodeRead(GlobalState* gsv, TopicId id, OutlineNode* node) {
  // A link without a child ends here as a failure. The argument is read before `*node` is reset,
  // so a failure up to that point leaves the caller's node untouched, while a later one leaves it
  // partly filled.
  if (id == kNoTopic) return kFailed;
  std::uint32_t argument = 0;
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kOpArg, &argument));
  *node = {};
  node->id = id;
  node->argument = static_cast<std::int32_t>(argument);
  ZUM_TRY(TopGetOp(gsv, id, &node->op));
  ZUM_TRY(TopGetFlags(gsv, id, &node->flags));
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kName, &node->name));
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &node->text));
  return TopLinks(gsv, id, Chain::kChildren, &node->links);
}

StatusCode OutlineWriteRecord(GlobalState* gsv, OutlineSink sink, const OutlineNode& node, const OutlinePlace& place,
                              bool* covers_children) {
  return RecordWriter(gsv, sink, node, place).write(covers_children);
}

}  // namespace zum
