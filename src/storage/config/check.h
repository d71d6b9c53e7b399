// Checking entries against a schema: parsing their values, dropping duplicates and adding defaults.
#pragma once

#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

struct CDB;

/// Checks the top-level entries, after writing the usage text if the file asked for one. Entries that no row names
/// stay invalid, and those that are valid already are not parsed again.
[[nodiscard]] StatusCode CDB_check(GlobalState* gsv, CDB* cdb, CdbSchema keywords);
[[nodiscard]] StatusCode CDB_check_list(GlobalState* gsv, CDB* cdb, CdbEntry* container, CdbSchema keywords);
/// Checks one entry, and those nested in it, against one row.
[[nodiscard]] StatusCode CDB_check_entry(GlobalState* gsv, CDB* cdb, CdbEntry* entry, const CdbKeyword& keyword);
/// Checks the entry against the row of its name. Fails without a report when there is none.
[[nodiscard]] StatusCode CDB_check_one(GlobalState* gsv, CDB* cdb, CdbEntry* entry, CdbSchema keywords);

/// The row of that name, in any case, or null. Continuations are not followed.
const CdbKeyword* CdbFindRow(GlobalState* gsv, CdbSchema keywords, const char* name);

/// Warns of every entry that no row has accepted, and tells whether there was one.
bool CDB_warn_unused(GlobalState* gsv, const CdbEntry* container);

}  // namespace zum
