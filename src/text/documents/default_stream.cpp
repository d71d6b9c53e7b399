/*
 * Picks, for each document opened, where its text comes from, puts a matching stream upstream and
 * passes that stream's items on. Open drops the stream of the document before, tries the sources
 * in order and records its choice in `source`, which DstrDftFormat reads later. The parsed
 * description is kept from one document to the next, so neighbours that share it need only one
 * parse. An upstream built over it borrows those elements, so they may be freed only after that
 * upstream has gone.
 */
#include "text/documents/default_stream.h"

#include "core/base/global_state.h"
#include "core/doclist/doc_list_services.h"
#include "core/runtime/heap.h"
#include "storage/channels/channel_layer.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "storage/streams/file_stream.h"
#include "text/compound/compound_stream.h"
#include "text/documents/document_table.h"
#include "text/documents/listed_document.h"

namespace zum {
namespace {

enum class Source { kDoc, kCompoundField, kDescription };

/// The upstream stream supplies the current document, and goes when that ends.
struct DefaultStream : Dstr {
  // Keeps its value when the document ends, so DstrDftFormat still answers after the last item.
  Source source = Source::kDoc;
  PathBuffer description;  ///< The file that `elements` come from; empty when none is held.
  PathBuffer missing;      ///< The description that was last looked for and not found.
  CompElement* elements = nullptr;
};

DefaultStream* Self(Dstr* stream) { return static_cast<DefaultStream*>(stream); }

StatusCode CloseDocument(GlobalState* gsv, Dstr* stream) {
  // The member is null before the stream is freed, so a second close, such as the one in Open
  // after Next has met the end, does not pass on the old pointer.
  return DstrFree(gsv, std::exchange(stream->upstream, nullptr));
}

/// The path of the document's description, which need not exist; empty when the document asks for none.
StatusCode NameDescription(GlobalState* gsv, const DstrDocRef& document, bool has_format, PathBuffer* out) {
  PathBuffer format;
  if (has_format) {
    ZUM_TRY(ReadPathField(gsv, document.list, document.key, kFormatField, &format));
    // The field is there but empty: `out` stays as the caller gave it, which in OpenDocument is
    // empty, and the text field is used.
    if (format.empty()) return kOk;
  }
  PathBuffer style;
  ZUM_TRY(ReadPathField(gsv, document.list, document.key, kStyleField, &style));
  // Without a format field the name comes from the style: "styles/news" gives "news", and then
  // "news.dft".
  if (!has_format) ZUM_TRY(PathAssign(gsv, IO_stem(style), &format));
  ZUM_TRY(IO_set_extension(gsv, &format, "dft", OldExtension::kKeep));
  return IO_findfile(gsv, style.c_str(), format.c_str(), IO_FIND_JOIN, out);
}

/// Holds the description of that path if there is one, and else none. Within a run of documents, one that was missing
/// is not looked for again.
StatusCode HoldDescription(GlobalState* gsv, DefaultStream* self, const PathBuffer& path, DocRefFlags flags) {
  // `description` is set only after a successful read, so an equal path means that `elements`
  // belong to it. After a failed read it is empty, and the next document tries again.
  if (self->description.view() == path.view()) return kOk;
  self->description.clear();
  CompFree(gsv, &self->elements);
  // Outside a run the file is looked for again, so one created in the meantime is found.
  if (flags.has(DocRefFlag::kSameRun) && self->missing.view() == path.view()) return kOk;
  self->missing.clear();
  // A missing file is no failure: `description` stays empty, which sends the caller to the text
  // field.
  if (!IO_file_exists(gsv, path.c_str())) return PathAssign(gsv, path.view(), &self->missing);
  ZUM_TRY(CompReadDft(gsv, path.c_str(), &self->elements));
  self->description = path;
  return kOk;
}

StatusCode OpenDocument(GlobalState* gsv, DefaultStream* self, const DstrDocRef& document) {
  const DocListServices& lists = *gsv->doc_list_services;
  const auto format_type = QdbType::from_bits(lists.field_type(gsv, document.list, document.key, kFormatField, false));
  // A compound field settles the matter before any style or description is read.
  if (format_type.kind == QdbStorageKind::kCompound) {
    self->source = Source::kCompoundField;
    return lists.field_stream(gsv, document.list, document.key, kFormatField, DstrFileMode::kBytes, &self->upstream);
  }

  PathBuffer path;
  ZUM_TRY(NameDescription(gsv, document, format_type.bits() != 0, &path));
  if (!path.empty()) ZUM_TRY(HoldDescription(gsv, self, path, document.flags));
  if (path.empty() || self->description.empty()) {
    // Reached only on the way to the text field; the other two sources leave the list unmarked.
    if (document.flags.has(DocRefFlag::kMarkList)) lists.mark_list(gsv, document.list);
    return lists.field_stream(gsv, document.list, document.key, kTextField, DstrFileMode::kLines, &self->upstream);
  }

  self->source = Source::kDescription;
  Dlst* list = nullptr;
  std::uint32_t entry = 0;
  ZUM_TRY(lists.result_to_base(gsv, document.list, document.key, &list, &entry));
  // The elements stay with this stream, since the next document may use them too.
  return DstrComNew(gsv, self->elements, CompOwnership::kBorrow, ListedDocumentAccessor(list, entry), &self->upstream);
}

StatusCode Open(GlobalState* gsv, Dstr* stream, const DstrDocRef* document) {
  DefaultStream* self = Self(stream);
  // This comes before OpenDocument because HoldDescription may free elements that the old upstream
  // still borrows.
  CloseDocument(gsv, self);
  self->source = Source::kDoc;
  if (CheckListedDocument(gsv, document) == kOk && OpenDocument(gsv, self, *document) == kOk) return kOk;
  CloseDocument(gsv, self);
  return kFailed;
}

int Next(GlobalState* gsv, Dstr* stream) {
  const int item = DstrPassNext(gsv, stream);
  // An end and a failure both finish the document. The value is cleared because it may point into
  // the upstream, which goes next.
  if (item < 0) {
    stream->value = nullptr;
    CloseDocument(gsv, stream);
  }
  return item;
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  DefaultStream* self = Self(stream);
  // The upstream goes before the elements that it may have borrowed.
  const StatusCode status = CloseDocument(gsv, self);
  CompFree(gsv, &self->elements);
  HeapDelete(gsv, gsv->root_heap, self);
  return status;
}

}  // namespace

StatusCode DstrDftNew(GlobalState* gsv, Dstr** out) {
  auto* self = HeapNew<DefaultStream>(gsv, gsv->root_heap);
  *out = self;
  if (self == nullptr) return kFailed;
  self->type = DstrType::kDefaultDocument;
  self->open = Open;
  self->free = Free;
  self->next = Next;
  self->next_span = DstrPassSpan;
  return kOk;
}

DocumentFormat DstrDftFormat(const Dstr* stream, const char** field) {
  const auto* self = static_cast<const DefaultStream*>(stream);
  const auto answer = [field](DocumentFormat format, const char* name) {
    if (field != nullptr) *field = name;
    return format;
  };
  if (self->source == Source::kDoc) return answer(DocumentFormat::kPlainField, kTextField);

  // Stays null for a compound field, which thus gets the same answer as a description of several
  // parts.
  const CompElement* only = self->source == Source::kDescription ? self->elements : nullptr;
  if (only == nullptr || only->next != nullptr || only->kind != CompKind::kField) {
    return answer(DocumentFormat::kCompound, nullptr);
  }
  if (only->filter == nullptr) return answer(DocumentFormat::kPlainField, only->text);
  // The match is exact, so "auto" with options behind it counts as a filtered field.
  const bool converted = std::string_view(only->filter) == "auto";
  return answer(converted ? DocumentFormat::kConvertedField : DocumentFormat::kFilteredField, only->text);
}

}  // namespace zum
