// Runs lexers over test inputs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/lexer/lexer.h"

namespace zum::test {

using Token = std::pair<int, std::string>;
using Tokens = std::vector<Token>;

/// In an input, these bytes stand for a zone mark and for a failure of the source.
inline constexpr char kZoneByte = '\x01';
inline constexpr char kFailureByte = '\x02';

/// The tokens up to the end or the first error, which is given with an empty text. The input is fed in blocks that are
/// freed as early as a source may; a `block_size` of 0 feeds single characters.
inline Tokens Lex(GlobalState* gsv, Lexer* lexer, std::string_view input, std::size_t block_size = 4096) {
  std::vector<char> block;
  const auto source = [&](std::string_view* out) -> int {
    block = std::vector<char>();
    if (input.empty()) return kEnd;
    const std::size_t size = std::min({block_size, input.size(), input.find(kZoneByte), input.find(kFailureByte)});
    const std::string_view taken = input.substr(0, std::max<std::size_t>(size, 1));
    input.remove_prefix(taken.size());
    if (taken[0] == kZoneByte) return kTokenZone;
    if (taken[0] == kFailureByte) return kFailed;
    if (size == 0) return static_cast<unsigned char>(taken[0]);
    block.assign(taken.begin(), taken.end());
    *out = {block.data(), block.size()};
    return kTokenBlock;
  };

  EXPECT_EQ(LEX_reset(gsv, lexer), kOk);
  Tokens tokens;
  std::string_view text;
  for (int token = 0; token >= 0 && (token = LEX_match(gsv, lexer, source, &text)) != kEnd;) {
    EXPECT_EQ(text.data()[text.size()], '\0');
    tokens.emplace_back(token, text);
  }
  return tokens;
}

/// Compiles the patterns with the tokens 1, 2 and so on.
inline void Compile(GlobalState* gsv, Lexer* lexer, const std::vector<std::string>& patterns) {
  std::int16_t token = 0;
  for (const std::string& pattern : patterns) {
    ASSERT_EQ(LEX_add_token(gsv, lexer, pattern.c_str(), ++token), kOk) << pattern;
  }
  ASSERT_EQ(LEX_compile(gsv, lexer), kOk);
}

}  // namespace zum::test
