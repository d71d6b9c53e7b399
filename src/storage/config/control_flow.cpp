// Conditionals and loops.
#include <algorithm>

#include "core/base/characters.h"
#include "core/strings/strings.h"
#include "messages/configuration.h"
#include "storage/config/reader_state.h"

namespace zum {
namespace {

using Branch = CdbConditional::Branch;

constexpr std::size_t kConditionalLimit = 16;
constexpr std::size_t kMostLoopWords = 32;

enum class Step { kOpen, kAlternative, kElse, kClose };
enum class Test { kNone, kComparison, kDefined, kUndefined };

struct ConditionalDirective {
  const char* name;
  Step step;
  Test test;
};

constexpr ConditionalDirective kConditionals[] = {
    {"IF", Step::kOpen, Test::kComparison},
    {"IFDEF", Step::kOpen, Test::kDefined},
    {"IFNDEF", Step::kOpen, Test::kUndefined},
    {"ELIF", Step::kAlternative, Test::kComparison},
    {"ELIFDEF", Step::kAlternative, Test::kDefined},
    {"ELIFNDEF", Step::kAlternative, Test::kUndefined},
    {"ELSE", Step::kElse, Test::kNone},
    {"ENDIF", Step::kClose, Test::kNone},
};

void CheckValueCount(CdbReader* reader, const CdbLine& line, Test test) {
  const std::size_t count = line.values.size();
  if (test == Test::kNone) {
    if (count != 0) cdbError(reader, msg::kConfigDirectiveTakesNone, line.name);
  } else if (test == Test::kComparison) {
    if (count != 3) cdbError(reader, msg::kConfigComparisonValues, line.name);
  } else if (count != 1) {
    cdbError(reader, msg::kConfigDirectiveValueCount, line.name);
  }
}

bool Compare(CdbReader* reader, const char* left, std::string_view op, const char* right) {
  const int order = Strcmp(reader->gsv, left, right);
  if (op == "=") return order == 0;
  if (op == "!=") return order != 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  if (op == ">=") return order >= 0;
  cdbError(reader, msg::kConfigUnknownComparison, op);
}

bool Holds(CdbReader* reader, const CdbLine& line, Test test) {
  if (test == Test::kNone) return true;
  if (test == Test::kComparison) return Compare(reader, line.text(0), line.text(1), line.text(2));
  return (CdbFindSymbol(reader, line.text(0)) != nullptr) == (test == Test::kDefined);
}

// What becomes of a conditional at the start of one of its branches.
Branch EnterBranch(CdbReader* reader, const CdbLine& line, Test test, Branch before) {
  if (before == Branch::kRead) return Branch::kAlreadyTaken;
  return before == Branch::kNoneTakenYet && Holds(reader, line, test) ? Branch::kRead : before;
}

void RunConditional(CdbReader* reader, const CdbLine& line, const ConditionalDirective& directive) {
  CheckValueCount(reader, line, directive.test);
  std::vector<CdbConditional>& open = reader->conditionals;
  if (directive.step == Step::kOpen) {
    if (open.size() + 1 == kConditionalLimit) cdbError(reader, msg::kConfigConditionsTooDeep, kConditionalLimit);
    open.push_back({reader->skipping() ? Branch::kInsideSkipped : Branch::kNoneTakenYet});
  } else if (open.empty() || (open.back().else_seen && directive.step != Step::kClose)) {
    cdbError(reader, msg::kConfigConditionMisplaced, line.name);
  }

  if (directive.step == Step::kClose) {
    open.pop_back();
  } else {
    open.back() = {EnterBranch(reader, line, directive.test, open.back().branch), directive.step == Step::kElse};
  }
}

// Follows the characters of a loop body to the $DONE that matches its $FOR.
class LoopEndFinder {
 public:
  static constexpr std::string_view kOpening = "$FOR";
  static constexpr std::string_view kClosing = "$DONE";

  explicit LoopEndFinder(GlobalState* gsv) : gsv_(gsv) {}

  /// Tells whether `c` is the last letter of that $DONE.
  bool ends_with(int c) {
    if (c == '\n') {
      line_start_.clear();
      return false;
    }
    if (line_start_.size() == kClosing.size() || (line_start_.empty() && IsSpace(gsv_, c))) return false;
    line_start_.push_back(static_cast<char>(c));
    if (EqualIgnoringCase(gsv_, line_start_, kOpening)) ++open_loops_;
    return EqualIgnoringCase(gsv_, line_start_, kClosing) && --open_loops_ == 0;
  }

 private:
  GlobalState* gsv_;
  std::string line_start_;
  int open_loops_ = 1;
};

// The body is kept unmapped, because it goes through the character map each time it is run.
std::string ReadLoopBody(CdbReader* reader, std::int32_t start_line) {
  LoopEndFinder finder(reader->gsv);
  std::string body;
  for (;;) {
    const int c = CdbGetUnmapped(reader);
    if (c == kEnd) cdbError(reader, msg::kConfigUnexpectedEnd);
    body.push_back(static_cast<char>(c));
    if (finder.ends_with(CdbMapCharacter(*reader, c))) break;
    if (body.size() > kCdbTextLimit) {
      reader->input().line = start_line;
      reader->input().after_newline = false;
      cdbError(reader, msg::kConfigLoopTooLong);
    }
  }
  body.resize(body.size() - LoopEndFinder::kClosing.size());
  return body;
}

}  // namespace

bool cdbCondition(CdbReader* reader, const CdbLine& directive) {
  for (const ConditionalDirective& conditional : kConditionals) {
    if (EqualIgnoringCase(reader->gsv, directive.name, conditional.name)) {
      RunConditional(reader, directive, conditional);
      return true;
    }
  }
  return reader->skipping();
}

void cdbForLoop(CdbReader* reader, const std::string& variable, std::string list) {
  const std::int32_t start_line = reader->input().line;
  std::string body = ReadLoopBody(reader, start_line);

  std::array<char*, kMostLoopWords + 1> words{};
  const int count = std::max(UTL_argv(reader->gsv, list.data(), words), 0);

  // A name of its own tells the loop's entries from those that stand on a line by themselves.
  const CdbInput& outer = reader->input();
  const char* name = CdbKeepText(reader, outer.name);
  CdbInput& input = reader->inputs.emplace_back(reader->gsv);
  input.origin = outer.origin;
  input.name = name;
  input.path = outer.path;
  input.loop = CdbLoop{start_line, 0, {words.begin(), words.begin() + count}, variable, std::move(body)};
}

}  // namespace zum
