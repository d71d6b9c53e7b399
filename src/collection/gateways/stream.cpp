/*
 * Reads documents or fields through a gateway's stream methods. Opening exports the key to the
 * session's character set, starts the gateway's stream and links the record into the table's list.
 * Each read takes one item, converts its texts to the internal character set and hands it out in a
 * list of one. Detaching ends the gateway's side while the record lives on, so a reader can still
 * close it after its table has gone.
 */
#include "collection/gateways/stream.h"

#include <string>
#include <utility>

#include "collection/gateways/methods.h"
#include "collection/handles/records.h"
#include "core/base/scope_guard.h"
#include "core/drivers/registry.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/gateways.h"
#include "text/item_streams/item_reader.h"

namespace zum {

// Its reader holds on to the items between calls, so it gets copies: the gateway's own go with a table that is closed.
struct PtlStream {
  void* gateway_stream = nullptr;
  PtlTable* table = nullptr;  ///< Null once it is detached.
  PtlStream* next = nullptr;
  // A copy, because the gateway is given its address when the stream is made and the caller's own
  // may end sooner.
  PtlDocContext context{};

  ItemReader source;
  PtlStreamItems items = SizedRecord<PtlStreamItems>();
  // The list in items points at this, and its texts point into the two strings below, so an item
  // holds good only until the next read or the close.
  PtlStreamItem item{};
  std::string text;
  // Apart from text because a field item needs its name and its text at the same time.
  std::string name;
};

namespace {

// Makes the texts of the stream's item its own, in the internal character set.
class ItemImport {
 public:
  ItemImport(GlobalState* gsv, PtlStream* stream)
      : gsv_(gsv), map_(stream->table->session->character_map), stream_(stream) {}

  StatusCode run() {
    auto& value = stream_->item.value;
    const int type = stream_->item.type;
    switch (type) {
      case ZUM_ITEM_BLOCK:
        return counted(&value.block.text, &value.block.length);
      case ZUM_ITEM_HIT:
        return counted(&value.hit.text, &value.hit.length);
      case ZUM_ITEM_WORD_RECORD:
        return terminated(&value.word.text, &stream_->text);
      case ZUM_ITEM_ZONE:
        return terminated(&value.zone.name, &stream_->name);
      case ZUM_ITEM_FIELD:
        ZUM_TRY(terminated(&value.field.name, &stream_->name));
        // A length of 0 marks a terminated text, and the length then stays 0.
        return value.field.length != 0 ? counted(&value.field.text, &value.field.length)
                                       : terminated(&value.field.text, &stream_->text);
      default:
        break;
    }
    // The range relies on the numeric order of the item types: a type placed between paragraph and
    // markup is taken to keep its text in value.text. Other types pass unchanged.
    const bool has_text = type == ZUM_ITEM_LINE || (type >= ZUM_ITEM_PARAGRAPH && type <= ZUM_ITEM_MARKUP);
    return has_text ? terminated(&value.text, &stream_->text) : kOk;
  }

 private:
  StatusCode import(std::string_view text, std::string* own, const char** out) {
    if (map_ == nullptr) {
      own->assign(text);
    } else {
      ZUM_TRY(ConvertText(gsv_, map_, MapDirection::kImport, text, own));
    }
    *out = own->c_str();
    return kOk;
  }

  StatusCode terminated(const char** text, std::string* own) {
    return *text != nullptr ? import(*text, own, text) : kOk;
  }

  StatusCode counted(const char** text, std::size_t* length) {
    if (*text == nullptr) return kOk;
    // Conversion can change the number of bytes, so the length is set again from the result: 5
    // bytes that become 7 give 7.
    ZUM_TRY(import({*text, *length}, &stream_->text, text));
    *length = stream_->text.size();
    return kOk;
  }

  GlobalState* gsv_;
  CMap* map_;
  PtlStream* stream_;
};

}  // namespace

StatusCode PtlStreamOpen(GlobalState* gsv, PtlTable* table, const PtlStreamNewArgs& request, PtlStream** out) {
  *out = nullptr;
  const PtlSession* session = table->session;
  std::string key;
  ZUM_TRY(ConvertText(gsv, session->character_map, MapDirection::kExport, TextOf(request.key), &key));
  auto* stream = HeapNew<PtlStream>(gsv, gsv->root_heap);
  if (stream == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  ScopeGuard undo([&] { HeapDelete(gsv, gsv->root_heap, stream); });

  PtlStreamNewArgs args = request;
  args.gateway_session = session->gateway_session;
  args.key = key.c_str();
  if (request.context != nullptr) args.context = &(stream->context = *request.context);
  // Called before the record is linked, so on failure the guard only has to delete memory, with no
  // list entry to undo. The arguments are a copy, which leaves the caller's request as it was.
  ZUM_TRY(CallRequired(gsv, session, method::kStreamNew, table->gateway_table, &stream->gateway_stream, &args));

  undo.dismiss();
  stream->table = table;
  stream->next = std::exchange(table->streams, stream);
  stream->items.item_size = sizeof(PtlStreamItem);
  stream->items.items = &stream->item;
  *out = stream;
  return kOk;
}

StatusCode PtlStreamRead(GlobalState* gsv, PtlStream* stream, PtlStreamItems** out) {
  *out = nullptr;
  // Both the refill and the import go through the table, so a detached stream has to stop here.
  if (stream->table == nullptr) return ReportFailure(gsv, msg::kGatewayClosed);
  const auto refill = [&](PtlStreamItems** items) {
    return CallRequired(gsv, stream->table->session, method::kStreamRead, stream->gateway_stream, items);
  };
  const StatusCode status = stream->source.take(gsv, refill, &stream->item);
  // The end is no failure: it skips the import, which would have no item to convert, and is
  // answered with kOk and an item count of 0.
  if (status != kEnd && (status != kOk || ItemImport(gsv, stream).run() != kOk)) return kFailed;
  stream->items.item_count = status == kEnd ? 0 : 1;
  *out = &stream->items;
  return kOk;
}

StatusCode DetachStream(GlobalState* gsv, PtlStream* stream) {
  // Clearing the table first makes a second call do nothing, so PtlStreamClose on a detached
  // stream only frees the record and the gateway's stream is freed once.
  PtlTable* table = std::exchange(stream->table, nullptr);
  if (table == nullptr) return kOk;
  UnlinkRecord(&table->streams, stream);
  return CallOptional(gsv, table->session, method::kStreamFree, stream->gateway_stream);
}

StatusCode PtlStreamClose(GlobalState* gsv, PtlStream* stream) {
  const StatusCode status = DetachStream(gsv, stream);
  HeapDelete(gsv, gsv->root_heap, stream);
  return status;
}

}  // namespace zum
