#pragma once

// Topic sets that are kept in a record database: one file for each set, laid out by zum10.std or zum10.utd.

#include <cstdint>

#include "topic/model/topic_set.h"

namespace zum {

struct QdbHandle;

/// Opens the set, or with `TopicSetFlag::kCreate` makes an empty one. `flags` say whether it is a system or a user set.
/// A null path gives a set without a file, which is empty and stays so. Opening for update runs `TdbSweep`.
[[nodiscard]] StatusCode TdbOpen(GlobalState* gsv, TopicSet** out, const char* path, TopicSetFlags flags, bool report);

/// Writes the set's changes to its file, and with `with_backup` the set as an outline beside it.
[[nodiscard]] StatusCode TdbSave(GlobalState* gsv, TopicSet* set, bool with_backup);

/// The set is gone even after a failure. A null set is ignored.
StatusCode TdbClose(GlobalState* gsv, TopicSet* set);

/// Makes a user set, open for tracked changes, as a copy of the system set. A failure leaves no file at `user_path`.
[[nodiscard]] StatusCode TdbCreateUser(GlobalState* gsv, TopicSet** out, TopicSet* system_set, const char* user_path);

/// Null for an overlay and for a set without a file.
QdbHandle* TdbTable(GlobalState* gsv, const TopicSet* set);

/// Removes every node that has neither a name nor a parent, with all that only it keeps alive.
[[nodiscard]] StatusCode TdbSweep(GlobalState* gsv, TopicSet* set);

/// The integer in record 0 of a field; 0 when the field has no records.
[[nodiscard]] StatusCode TdbReadInfoInt(GlobalState* gsv, QdbHandle* table, const char* field, std::uint32_t* value);

/// Writes the set (null for the default set) to its outline backup: all of a system set, the changes of a user set.
[[nodiscard]] StatusCode TopDumpSet(GlobalState* gsv, TopicSet* set);

}  // namespace zum
