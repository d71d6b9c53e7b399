#include "storage/languages/character_table.h"

#include <algorithm>

#include "core/runtime/message.h"

namespace zum {

StatusCode ReadCharacterTable(GlobalState* gsv, const CdbEntry& table, Message<'d'> overrun, ByteTable* out) {
  *out = {};
  std::int64_t position = 0;
  for (const CdbEntry& run : table.entries(kCharacterRunKey)) {
    if (run.number(1) != 0) position = run.number(1);
    const std::string_view bytes = run.value(2).counted();
    if (position < 0 || position + std::ssize(bytes) > std::ssize(*out))
      return ReportFailure(gsv, overrun, out->size());
    std::copy(bytes.begin(), bytes.end(), out->begin() + position);
    position += std::ssize(bytes);
  }
  return kOk;
}

}  // namespace zum
