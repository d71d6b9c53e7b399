// Word lists of the kind that assisted words expand through: a thesaurus, or a list of typing errors.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zum {
struct GlobalState;
}

namespace zum::test {

/// Writes the table `dir`/`name`, with a variable-width column of each name and the stamp column THDSTAMP, one record
/// a row. The caller holds the instance's `ApiLock` where other threads may use it.
void WriteWordList(GlobalState* gsv, const TempDir& dir, const std::string& name,
                   const std::vector<const char*>& columns, const std::vector<std::vector<std::string>>& records);

}  // namespace zum::test
