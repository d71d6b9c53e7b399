// The field operators applied to values of each type: does the field's `value` stand to `operand` as `op` says?
// Not inverts the answer, except that an operator which a type does not serve is always false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/status.h"
#include "core/dates/date.h"
#include "core/values/operator.h"

namespace zum {

struct GlobalState;
struct Qfloat;

/// Collates in the session's language, without regard to case unless `op` carries Case.
bool TPOP_compare_text(GlobalState* gsv, TopicOp op, std::string_view value, std::string_view operand);

bool TPOP_compare_signed(TopicOp op, std::int32_t value, std::int32_t operand);
/// Serves `Operator::kSecurity` too, with the document's protection as value and the user's clearance as operand.
bool TPOP_compare_unsigned(TopicOp op, std::uint32_t value, std::uint32_t operand);
bool TPOP_compare_float(TopicOp op, const Qfloat& value, const Qfloat& operand);

/// With `high`, the operand is the whole span from `low` up to, but without, `high`.
bool TPOP_compare_range(TopicOp op, std::uint32_t value, std::uint32_t low, std::optional<std::uint32_t> high);

// An operand at local midnight stands for its whole day.
bool TPOP_compare_date(GlobalState* gsv, TopicOp op, DATE value, DATE operand);
bool TPOP_compare_xdate(GlobalState* gsv, TopicOp op, XDATE value, XDATE operand);

/// Whether `clearance` opens a document. A protection of 0 is open to all and one with bit 31 to nobody; one with group
/// bits (8 to 23) needs one of those groups; any other needs at least its level (the low byte).
bool TPOP_security_test(std::uint32_t clearance, std::uint32_t protection);

/// Cuts a text such as `title Starts 'new york'` into a field name, a field operator and a value without its quotes.
/// The value is ended in place and points into `text`. Fails, without a message, when a part is missing or the name
/// and its NUL need more than `name_size`: a name cut to fit would test another field.
[[nodiscard]] StatusCode TPOP_split(GlobalState* gsv, char* text, char* name, std::size_t name_size, TopicOp* op,
                                    char** value);

}  // namespace zum
