// The exported calls of document streams, and the choice of a stream's sources.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "api/documents/highlights.h"
#include "api/documents/stream_reader.h"
#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "engine/doclist/access.h"
#include "engine/highlight/highlight.h"
#include "messages/collection_work.h"
#include "storage/streams/file_stream.h"
#include "text/compound/gateway_file.h"
#include "text/documents/default_stream.h"
#include "text/documents/listed_document.h"
#include "text/documents/pipeline.h"
#include "text/filters/filter.h"

namespace zum {
namespace {

constexpr char kConverterFilter[] = "autoicf";
constexpr std::size_t kFileNameSize = 257;

// The first test relies on the kinds from ZUM_STREAM_TEXT to ZUM_STREAM_RAW having consecutive
// values; the two markup kinds are compared singly.
bool IsKind(std::int32_t kind) {
  return (kind >= ZUM_STREAM_TEXT && kind <= ZUM_STREAM_RAW) || kind == ZUM_STREAM_MARKUP ||
         kind == ZUM_STREAM_MARKUP_HITS;
}

StatusCode OpenOn(GlobalState* gsv, Dstr* source, DocId id) {
  const DstrDocRef document = {.list = SessionList(gsv), .key = static_cast<std::int32_t>(id)};
  return DstrOpen(gsv, source, &document);
}

// Names the field from which blocks can be read, or changes to a kind that has none.
StatusCode FindTextField(GlobalState* gsv, DocStreamHandle* stream, std::string* field) {
  // The default stream is opened just to learn the document's format and field, and is released on
  // return. The name is therefore copied into `field`.
  ScopedDstr source(gsv);
  ZUM_TRY(DstrDftNew(gsv, source.out()));
  ZUM_TRY(OpenOn(gsv, source.get(), stream->document));
  const char* name = nullptr;
  const DocumentFormat format = DstrDftFormat(source.get(), &name);
  *field = TextOf(name);
  // A warning and not a failure: the kind is changed below, and the document can still be read as
  // tokens.
  if (format != DocumentFormat::kCompound && field->empty()) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kDocumentWithoutField, stream->document);
  }
  // Raw reading needs just a field, while the other block kinds also need one that a converter
  // handles.
  const bool possible =
      !field->empty() && (stream->kind == ZUM_STREAM_RAW || format == DocumentFormat::kConvertedField);
  // A kind with hits keeps them and becomes ZUM_STREAM_HITS, and another becomes plain text. The
  // caller can see the change in the kind that DocStreamRead reports.
  if (!possible) stream->kind = stream->has_hits() ? ZUM_STREAM_HITS : ZUM_STREAM_TEXT;
  return kOk;
}

// Raw blocks come straight from the field. Otherwise the field names a file, and a converter
// filter stands between its source and the reader.
StatusCode OpenBlocks(GlobalState* gsv, DocStreamHandle* stream, const char* field) {
  if (stream->kind == ZUM_STREAM_RAW) {
    return DlstFieldStream(gsv, SessionList(gsv), stream->document, field, &stream->blocks, DstrFileMode::kBlocks);
  }
  std::array<char, kFileNameSize> path{};
  ZUM_TRY(DlstFieldFileName(gsv, SessionList(gsv), stream->document, field, path));
  // The filter is stored in the stream at once, so that Discard frees it if its source cannot be
  // opened.
  ZUM_TRY(DstrFilterNew(gsv, kConverterFilter, &stream->blocks));
  // This name stands for a document that a gateway serves, so the source is the gateway's stream
  // and not a file.
  if (std::string_view(path.data()) == kGatewayStreamFileName) {
    const CompAccessor document = ListedDocumentAccessor(SessionList(gsv), stream->document);
    return DstrFptlNew(gsv, document, field, &stream->blocks->upstream);
  }
  // The filter is handed the path as its input text, not the file's content. It needs a copy,
  // because `path` is gone when this function returns.
  return DstrMemNew(gsv, path.data(), DstrMemMode::kCopy, &stream->blocks->upstream);
}

// A document whose hits cannot be found, or that has none, is still worth reading as plain text.
void FindHits(GlobalState* gsv, DocStreamHandle* stream, const std::string& query) {
  // Returns no status: it changes the kind when there is nothing to mark, and OpenSources goes on
  // with whatever kind is left.
  Highlights found;
  if (query.empty() ||
      HldidWordList(gsv, SessionList(gsv), stream->document, {.field = query.c_str()}, &found) != kOk) {
    stream->kind = ZUM_STREAM_TEXT;
    return;
  }
  const ScopeGuard free_found([&] { HldidWordListFree(gsv, found.first); });
  if (found.first == nullptr) {
    stream->kind = ZUM_STREAM_TEXT;
    return;
  }
  std::vector<std::uint32_t> positions;
  for (const FwHit* hit = found.first; hit != nullptr; hit = hit->next)
    positions.push_back(hit->position);
  stream->hits = {std::move(positions), found.word_numbers};
}

// The order matters, as each step may change the kind that the next one asks about. Hits come
// first because FindTextField chooses its substitute by them, and tokens come last, when the kind
// is final.
StatusCode OpenSources(GlobalState* gsv, DocStreamHandle* stream, const char* query) {
  if (stream->has_hits()) {
    // A null query is an error, but an empty one just turns the stream into plain text.
    if (query == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
    FindHits(gsv, stream, query);
  }
  std::string field;
  if (stream->has_blocks()) ZUM_TRY(FindTextField(gsv, stream, &field));
  // Asked a second time because FindTextField may have changed the kind to one without blocks.
  if (stream->has_blocks() && OpenBlocks(gsv, stream, field.c_str()) != kOk) return kFailed;
  if (!stream->has_tokens()) return kOk;
  ZUM_TRY(LexpipeNew(gsv, &stream->tokens));
  return OpenOn(gsv, stream->tokens, stream->document);
}

// Also undoes a failed opening, when the stream has not yet joined the session's list and may lack
// one or both sources. The record itself goes last, as the steps before it read from it.
void Discard(GlobalState* gsv, DocStreamHandle* stream) {
  stream->going = true;
  stream->session->streams.remove(stream);
  DstrFree(gsv, stream->tokens);
  DstrFree(gsv, stream->blocks);
  ObjFree(gsv, stream);
}

StatusCode DocStreamFree(GlobalState* gsv, DocStreamHandle* stream) {
  // Within a callback a call further down the stack may still be using the stream, so its release
  // is put off.
  if (InCallback(gsv)) return SysDeferFree(stream);
  Discard(gsv, stream);
  return kOk;
}

StatusCode DocStreamOpen(GlobalState* gsv, SessionHandle* session, const ZumDocStreamNewArgs& args, ZumDocStream* out) {
  HitSubject subject = {args.search, args.position, args.document, args.query};
  // Resolved before the kind is checked, so a bad search or document is reported ahead of a bad
  // kind.
  ZUM_TRY(ResolveSubject(gsv, &subject));
  if (!IsKind(args.kind)) return ZUM_ERROR_BAD_ARGUMENT;
  auto* stream = ObjNew<DocStreamHandle, DocStreamFree>(gsv, session);
  if (stream == nullptr) return kFailed;
  // Covers the sources too, however far their opening got.
  ScopeGuard undo([&] { Discard(gsv, stream); });
  stream->search = args.search;
  stream->kind = args.kind;
  stream->document = subject.document;
  ZUM_TRY(OpenSources(gsv, stream, subject.query));

  undo.dismiss();
  // The stream joins the session and reaches the caller after the last step that can fail.
  session->streams.push_front(stream);
  *out = stream;
  return kOk;
}

StatusCode DocStreamRead(GlobalState* gsv, DocStreamHandle* stream, std::int32_t limit,
                         ZumDocStreamReadResult* result) {
  result->session = stream->session;
  result->stream = stream;
  result->search = stream->search;
  result->kind = stream->kind;
  result->document = stream->document;
  result->item_size = sizeof(PtlStreamItem);
  // ZUM_READ_NOTHING returns the description above without items, and other negative limits are
  // refused. A limit of 0 means the default size.
  if (limit < 0) return limit == ZUM_READ_NOTHING ? ZUM_OK : ZUM_ERROR_BAD_ARGUMENT;
  return ReadStreamItems(gsv, stream, limit != 0 ? limit : ZUM_DEFAULT_READ_SIZE, result);
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumDocStreamNew(ZumSession session, ZumDocStream* out, const ZumDocStreamNewArgs* args) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return DocStreamOpen(gsv, record, *args, out); });
}

ZumStatus ZumDocStreamFree(ZumDocStream stream) { return ApiCall(stream, DocStreamFree); }

ZumStatus ZumDocStreamRead(ZumDocStream stream, const ZumDocStreamReadArgs* args, ZumDocStreamReadResult** out) {
  ZUM_TRY(RequireOutput(out));
  ZUM_TRY(CheckRecord(args));
  return ApiCall(stream, [&](GlobalState* gsv, DocStreamHandle* record) -> StatusCode {
    // The stream keeps the search as a mere handle, which the application may have closed since,
    // so it is checked at each read.
    if (record->search != nullptr) ZUM_TRY(CheckHandle(record->search));
    // The result is made for the session and not for the stream it was read from.
    NewResult<ZumDocStreamReadResult> result(gsv, record->session);
    const StatusCode status = result ? DocStreamRead(gsv, record, args->max_characters, result.get()) : kFailed;
    return Deliver(gsv, *args, status, &result, out);
  });
}

ZumStatus ZumDocStreamReadFree(ZumDocStreamReadResult* result) { return ApiFreeResult(result); }
