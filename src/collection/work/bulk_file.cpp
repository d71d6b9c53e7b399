#include "collection/work/bulk_file.h"

#include <algorithm>

#include "collection/handles/session.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "storage/files/finder.h"
#include "storage/streams/file_stream.h"

namespace zum {

bool OpenBulkFile(GlobalState* gsv, const CollectionHandle* collection, WorkBatch* batch, ScopedDstr* stream,
                  MetaReader* reader) {
  batch->extra = 0;
  reader->source = batch->items.front().c_str();
  reader->charmap = collection->session != nullptr ? collection->session->character_map : nullptr;
  // A negative offset would ask the stream to delete the file.
  const std::int32_t start = std::max(batch->bulk.start, 0);
  PathBuffer path;
  if (IO_findfile(gsv, collection->path.c_str(), reader->source, IO_FIND_NEAR, &path) == kOk &&
      DstrFileOpen(gsv, path.c_str(), DstrFileMode::kLines, start, kNoStreamLimit, stream->out()) == kOk) {
    return true;
  }
  ReportError(gsv, msg::kBulkFileUnread, reader->source);
  GiveUpBulkFile(batch);
  batch->bulk.delete_file = false;  // It may be there, and hold what nobody has read.
  return false;
}

}  // namespace zum
