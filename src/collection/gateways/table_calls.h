// What can be asked of a gateway's table. Keys and values are in the internal character set on this side.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "collection/gateways/gateway.h"

namespace zum {

using PtlTexts = std::span<const char* const>;

/// Copies of the values of each key's fields, key by key. A gateway may answer for fewer keys than were asked.
[[nodiscard]] StatusCode PtlTableRead(GlobalState* gsv, PtlTable* table, PtlTexts keys, PtlTexts fields,
                                      std::vector<std::string>* out);

/// `values` are in the same order.
[[nodiscard]] StatusCode PtlTableUpdate(GlobalState* gsv, PtlTable* table, PtlTexts keys, PtlTexts fields,
                                        PtlTexts values);

/// `exists` has a byte for each key.
[[nodiscard]] StatusCode PtlTableExist(GlobalState* gsv, PtlTable* table, PtlTexts keys,
                                       std::span<std::uint8_t> exists);

[[nodiscard]] StatusCode PtlTableDelete(GlobalState* gsv, PtlTable* table, PtlTexts keys);

// These convert nothing. A null result needs no freeing.
[[nodiscard]] StatusCode PtlTableFind(GlobalState* gsv, PtlTable* table, const PtlTableFindArgs& request,
                                      PtlTableFindResult** out);
StatusCode PtlTableFindFree(GlobalState* gsv, PtlTable* table, PtlTableFindResult* result);
/// A positive answer, without a result, tells that there is nothing to show.
[[nodiscard]] StatusCode PtlTableBrowse(GlobalState* gsv, PtlTable* table, const PtlTableBrowseArgs& request,
                                        PtlTableBrowseResult** out);
StatusCode PtlTableBrowseFree(GlobalState* gsv, PtlTable* table, PtlTableBrowseResult* result);

}  // namespace zum
