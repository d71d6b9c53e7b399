#pragma once

// What the writer and the reader of outlines agree on. An outline is a configuration file whose records have no names:
//
//     $control: 1
//         /topic-major-id = 7
//         /topic-minor-id = 2
//     Animals                      a topic without an operator is Accrue if it has children, and else a reference
//         /annotation = "Pets"
//     * 0.50 'dog'                 one star for each level; then negation, weight, name or quoted word, operator
//     * ~ <Field>
//         /definition = "title = `big cat`"
//     * `c\x23` <Or>               a name that would be read as something else stands in backquotes, with escapes

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "topic/model/field_nodes.h"

namespace zum {

namespace outline_key {
inline constexpr char kMajorStamp[] = "topic-major-id";
inline constexpr char kMinorStamp[] = "topic-minor-id";
inline constexpr char kOperatorName[] = "opname";
inline constexpr char kDefinition[] = "definition";
inline constexpr char kIds[] = "ids";
inline constexpr char kIndexed[] = "indexed";
inline constexpr char kWordText[] = "wordtext";
inline constexpr char kZones[] = "zonespec";
inline constexpr char kArgument[] = "wordclass";
inline constexpr char kAnnotation[] = "annotation";
inline constexpr char kAuthor[] = "author";
inline constexpr char kDate[] = "date";
}  // namespace outline_key

struct OutlineNote {
  const char* key;
  TopicAttr attribute;
};
inline constexpr OutlineNote kOutlineNotes[] = {{outline_key::kAnnotation, TopicAttr::kAnnotation},
                                                {outline_key::kAuthor, TopicAttr::kAuthor},
                                                {outline_key::kDate, TopicAttr::kDate}};

/// A quoted phrase is split at these, into at most so many words.
inline constexpr std::string_view kPhraseSeparators = " \t\n\r'\"@";
inline constexpr std::size_t kMaxPhraseWords = 32;

/// Whether an unquoted value negates its record.
bool otlIsNotMark(GlobalState* gsv, const std::string& value);
/// The weight that an unquoted value gives, bare or in square brackets, or `kMalformedWeight`.
int otlWeight(GlobalState* gsv, std::string_view value);
/// The operator that a value names; none for Topic, which no node may have.
TopicOp OutlineOperator(GlobalState* gsv, const std::string& value, std::int32_t* distance = nullptr);

/// Whether the text survives as an unquoted value.
bool OutlineIsBare(const GlobalState* gsv, std::string_view text);
/// A character as it is written between two of `quote`.
std::string OutlineEscape(char c, char quote);

/// A name as a value of a record line, on which it stands `alone` or before an operator.
std::string OutlineNameValue(GlobalState* gsv, const std::string& name, bool alone);
/// The name that an unquoted value stands for.
std::string OutlineNameOf(const std::string& value);

/// Reads the value of a `definition` option.
std::optional<FieldTest> OutlineSplitDefinition(GlobalState* gsv, std::string definition);

}  // namespace zum
