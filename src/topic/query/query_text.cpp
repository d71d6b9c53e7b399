/*
 * Puts a query through the lexer alone, without the grammar, either to respell its operators in
 * canonical form or to collect its words. Both jobs hand `ForEachToken` a visitor, which is called
 * for each token up to and including the end. `PqCanonical` gathers the new text in a `Rewrite`,
 * which moves the caller's positions along with it; `PqTermList` gathers runs of adjacent words.
 * The results lie on the root heap and go back through the matching free function.
 */
#include "topic/query/query_text.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "topic/query/lexer.h"
#include "topic/query/nodes.h"

namespace zum {
namespace {

// Longer words are cut to this. The limit holds for each word, not for the run that it joins.
constexpr std::size_t kMaxTermWord = 255;

// The tokens that are respelled. Others, such as plain words, are copied as they stand in the
// source, with the blanks around them.
constexpr PqToken kRewrittenTokens[] = {PQ_WORDOP, PQ_FIELD,  PQ_FIELDOP,  PQ_THROUGH,  PQ_MANY, PQ_NOT,
                                        PQ_CASE,   PQ_OR,     PQ_ACCRUE,   PQ_ANY,      PQ_AND,  PQ_ALL,
                                        PQ_NEAR,   PQ_PHRASE, PQ_SENTENCE, PQ_PARAGRAPH};

// Each call has a fresh parser, so a null `config` means the defaults of `ParserConfig`. Spans can
// be looked up only during the visit, while that parser lives. On a lexing error the visitor has
// already seen the tokens before it, so callers must discard what they gathered.
StatusCode ForEachToken(GlobalState* gsv, const ParserConfig* config, std::string_view text,
                        FunctionRef<void(const PqParse&, PqToken, const PqTokenValue&)> visit) try {
  ScopedParser parser(gsv);
  ZUM_TRY(parser.create());
  ZUM_TRY(PqParseLoad(gsv, parser.get(), config, text));
  for (;;) {
    PqTokenValue value;
    const PqToken token = PqLex(gsv, parser.get(), &value);
    if (token == PQ_ERROR) return kFailed;
    visit(*parser.get(), token, value);
    // Tested after the visit, so that a visitor can finish its work on `PQ_END`.
    if (token == PQ_END) return kOk;
  }
} catch (const PqUnwind&) {
  return kFailed;
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kQueryOutOfMemory);
}

/// Modifiers and distance go inside the one pair of brackets, as in "<ORDER-NEAR/5>", so that it stays one token.
std::string CanonicalName(GlobalState* gsv, const PqTokenValue& token) {
  std::string name = TpopToStr(gsv, token.op);
  // In "<ORDER><NEAR>" the seam at 6 becomes a hyphen, which gives "<ORDER-NEAR>"; an argument of
  // 5 then goes in at 11, before the last bracket.
  for (std::size_t seam = name.find("><"); seam != std::string::npos; seam = name.find("><"))
    name.replace(seam, 2, "-");
  if (token.argument != 0) name.insert(name.size() - 1, "/" + std::to_string(token.argument));
  for (char& c : name)
    c = ToUpper(gsv, c);
  return name;
}

/// The canonical text as far as it has got, and the positions that go with it.
class Rewrite {
 public:
  Rewrite(GlobalState* gsv, std::string_view source, std::span<const std::int32_t> positions)
      : gsv_(gsv), source_(source), positions_(positions.begin(), positions.end()) {}

  // Spans must come in ascending order, and the replacement must not be empty. Positions count in
  // the new text followed by the uncopied rest of the source. Take "a and b" with position 6: the
  // old word ends at 5, "<AND>" makes the text 7 long, so the growth is 2 and the position becomes
  // 8, still on the b.
  void replace(PqSpan span, std::string_view replacement) {
    copy_to(span.start);
    const auto old_end = static_cast<std::int32_t>(text_.size() + span.length);
    copied_ = span.end();
    // Without a blank, word characters that meet at either edge would be read as one word.
    if (!text_.empty() && run_together(text_.back(), replacement.front())) text_ += ' ';
    text_ += replacement;
    if (copied_ < source_.size() && run_together(replacement.back(), source_[copied_])) text_ += ' ';

    const std::int64_t growth = static_cast<std::int64_t>(text_.size()) - old_end;
    // A position before the end of the replaced token stays put, even inside it. The growth
    // includes added blanks and may be negative.
    for (std::int32_t& position : positions_) {
      if (position >= old_end) position = static_cast<std::int32_t>(position + growth);
    }
  }

  void copy_to(std::size_t end) {
    text_ += source_.substr(copied_, end - copied_);
    copied_ = end;
  }

  const std::string& text() const { return text_; }
  const std::vector<std::int32_t>& positions() const { return positions_; }

 private:
  bool run_together(char left, char right) const { return PqIsWordChar(gsv_, left) && PqIsWordChar(gsv_, right); }

  GlobalState* gsv_;
  std::string_view source_;
  std::size_t copied_ = 0;
  std::string text_;
  std::vector<std::int32_t> positions_;
};

}  // namespace

// After a failure `*out` is a copy of the unchanged text, or null if even that could not be made,
// and `positions` are as they were. The caller frees `*out` in either case.
StatusCode PqCanonical(GlobalState* gsv, const ParserConfig* config, std::string_view text, char** out,
                       std::span<std::int32_t> positions, PqEscapeTest escape_test, void* escape_data) {
  const ScopedSilence silence(gsv);
  // Filled inside the `try`, as copying the positions may throw, but declared here because the
  // result is read after it.
  std::optional<Rewrite> rewrite;
  StatusCode status = kFailed;
  try {
    rewrite.emplace(gsv, text, positions);
    status = ForEachToken(gsv, config, text, [&](const PqParse&, PqToken token, const auto& value) {
      // Whatever follows the last respelled token is still uncopied at this point.
      if (token == PQ_END) rewrite->copy_to(text.size());
      if (std::count(std::begin(kRewrittenTokens), std::end(kRewrittenTokens), token) == 0 || value.op == kNotEqual)
        return;
      // The escape is just two bytes, with no room for modifiers or a distance, so an operator
      // that has either is spelled out.
      const bool escapes = escape_test != nullptr && value.op.modifiers.empty() && value.argument == 0 &&
                           escape_test(gsv, escape_data, value.op);
      rewrite->replace(value.span, escapes ? std::string{kOperatorEscape, static_cast<char>(value.op.code)}
                                           : CanonicalName(gsv, value));
    });
  } catch (const std::bad_alloc&) {
    status = kFailed;
  }

  *out = PqStrdup(gsv, gsv->root_heap, status == kOk ? rewrite->text() : text);
  if (status != kOk || *out == nullptr) return kFailed;
  std::copy(rewrite->positions().begin(), rewrite->positions().end(), positions.begin());
  return kOk;
}

void PqCanonicalFree(GlobalState* gsv, char* text) { HEAP_free_huge(gsv, gsv->root_heap, text); }

StatusCode PqTermList(GlobalState* gsv, const ParserConfig* config, std::string_view text, char*** terms, int* count) {
  *terms = nullptr;
  *count = 0;
  std::vector<std::string> runs;
  bool in_run = false;
  // The tokens word, word, operator, word give two terms, the first with one blank between its
  // words. Any token other than a word ends the run.
  ZUM_TRY(ForEachToken(gsv, config, text, [&](const PqParse& parser, PqToken token, const PqTokenValue& value) {
    if (token == PQ_WORD) {
      std::string& run = in_run ? runs.back().append(" ") : runs.emplace_back();
      run += parser.view(value.span).substr(0, kMaxTermWord);
    }
    in_run = token == PQ_WORD;
  }));
  // A query without words is a success, with a null list and a count of 0.
  if (runs.empty()) return kOk;

  char** copies = HeapNewArray<char*>(gsv, gsv->root_heap, runs.size());
  if (copies == nullptr) return ReportFailure(gsv, msg::kQueryOutOfMemory);
  int copied = 0;
  // `copied` rises only after a copy has succeeded, so this frees just the entries that were
  // filled, then the array.
  ScopeGuard undo([&] { PqTermListFree(gsv, copies, copied); });
  for (const std::string& run : runs) {
    copies[copied] = PqStrdup(gsv, gsv->root_heap, run);
    if (copies[copied] == nullptr) return kFailed;
    ++copied;
  }
  undo.dismiss();
  *terms = copies;
  *count = copied;
  return kOk;
}

// `count` has to be the one that came with the list. The texts go before the array, which holds
// their addresses.
void PqTermListFree(GlobalState* gsv, char** terms, int count) {
  if (terms == nullptr) return;
  while (count > 0)
    HEAP_free_huge(gsv, gsv->root_heap, terms[--count]);
  HEAP_free_huge(gsv, gsv->root_heap, terms);
}

}  // namespace zum
