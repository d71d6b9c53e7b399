#include "storage/lexer/date_lexers.h"

#include <span>
#include <string_view>

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/lexer.h"
#include "storage/lexer/record.h"

namespace zum {
namespace {

template <typename Token>
struct Rule {
  const char* pattern;
  Token token;
};

// The keywords of an output format, each spelt out, so that a name's token is also found by comparing it with each.
constexpr Rule<DateFormatToken> kFormatRules[] = {
    {"AM", DateFormatToken::kAm},     {"ANNO", DateFormatToken::kAnno}, {"AP", DateFormatToken::kAp},
    {"DAY", DateFormatToken::kDay},   {"DD", DateFormatToken::kDd},     {"DDD", DateFormatToken::kDdd},
    {"DY", DateFormatToken::kDy},     {"GMT", DateFormatToken::kGmt},   {"HH", DateFormatToken::kHh12},
    {"HH12", DateFormatToken::kHh12}, {"HH24", DateFormatToken::kHh24}, {"MI", DateFormatToken::kMi},
    {"MM", DateFormatToken::kMm},     {"MON", DateFormatToken::kMon},   {"MONTH", DateFormatToken::kMonth},
    {"Q", DateFormatToken::kQ},       {"SS", DateFormatToken::kSs},     {"W", DateFormatToken::kW},
    {"YY", DateFormatToken::kYy},     {"YYYY", DateFormatToken::kYyyy}, {"M0", DateFormatToken::kM0},
    {"D0", DateFormatToken::kD0},
};
// What a format's lexer gives any other byte but a newline.
constexpr Rule<DateFormatToken> kOtherFormatRule = {".", DateFormatToken::kOther};

// Beyond A to Z, the letters are those of code page 850.
constexpr const char* kWordPattern =
    R"([A-Z\x80-\x9B\x9D\xA0-\xA5\xB5-\xB7\xC6-\xC7\xD0-\xD4\xD6-\xD8\xE0-\xE2\xE4-\xE5\xE7-\xED]+)";

constexpr Rule<DateInputToken> kInputRules[] = {
    {"AM|PM", DateInputToken::kAmPm},
    {"Z", DateInputToken::kZulu},
    {"[0-9]+", DateInputToken::kNumber},
    {kWordPattern, DateInputToken::kWord},
    {"[0-9]+:[0-9]+(:[0-9]+)?", DateInputToken::kTime},
    {R"([^0-9A-Z][+\-][0-9][0-9][0-9][0-9])", DateInputToken::kZoneOffset},
    {R"(\n)", DateInputToken::kNewline},
    {".", DateInputToken::kOther},
};

template <typename Token>
Lexer* CompileBuiltIn(GlobalState* gsv, std::span<const Rule<Token>> rules,
                      std::span<const Rule<Token>> last_rules = {}) {
  ScopedLexer lexer(gsv);
  if (lexer.get() == nullptr) {
    ReportError(gsv, msg::kLexOutOfMemory);
    return nullptr;
  }
  for (const std::span<const Rule<Token>> some : {rules, last_rules}) {
    for (const Rule<Token>& rule : some) {
      if (LEX_add_token(gsv, lexer.get(), rule.pattern, ToNumber(rule.token)) != kOk) return nullptr;
    }
  }
  if (LEX_compile(gsv, lexer.get()) != kOk) return nullptr;
  lexer.get()->built_in = true;
  return lexer.release();
}

}  // namespace

Lexer* UTL_date_format_lexer(GlobalState* gsv) {
  if (gsv->date_format_lexer == nullptr) {
    gsv->date_format_lexer = CompileBuiltIn<DateFormatToken>(gsv, kFormatRules, std::span(&kOtherFormatRule, 1));
  }
  return gsv->date_format_lexer;
}

DateFormatToken UTL_date_format_token(std::string_view name) {
  // The longest keyword wins, as in the lexer; a name that begins with none is another byte.
  DateFormatToken found = DateFormatToken::kOther;
  std::size_t longest = 0;
  for (const Rule<DateFormatToken>& rule : kFormatRules) {
    const std::string_view keyword = rule.pattern;
    if (keyword.size() > longest && name.starts_with(keyword)) {
      found = rule.token;
      longest = keyword.size();
    }
  }
  return found;
}

Lexer* UTL_date_input_lexer(GlobalState* gsv) {
  if (gsv->date_input_lexer == nullptr) gsv->date_input_lexer = CompileBuiltIn<DateInputToken>(gsv, kInputRules);
  return gsv->date_input_lexer;
}

}  // namespace zum
