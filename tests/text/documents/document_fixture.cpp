/*
 * Serves document-list calls from an in-memory FakeList, so that the document pipeline can be
 * driven without a database. The fixture's constructor hangs kServices on the global state, and
 * from then on a list handle that reaches these callbacks is cast back to the FakeList behind it.
 * Field requests go through FieldOf by name alone; the entry number is ignored, since the list
 * stands for one document.
 */
#include "document_fixture.h"

#include <filesystem>

#include "core/streams/memory_stream.h"
#include "core/strings/strings.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/file_stream.h"

namespace zum::test {
namespace {

// Undoes the cast of FakeList::handle(), so it is valid just for pointers made there and never for
// null.
FakeList& ListOf(Dlst* list) { return *reinterpret_cast<FakeList*>(list); }

const FakeList::Field* FieldOf(Dlst* list, const char* name) {
  if (list == nullptr) return nullptr;
  const auto found = ListOf(list).fields.find(name);
  return found != ListOf(list).fields.end() ? &found->second : nullptr;
}

StatusCode CopyValue(GlobalState* gsv, Dlst* list, std::uint32_t, const char* name, std::span<char> out) {
  const FakeList::Field* field = FieldOf(list, name);
  if (field != nullptr) STR_copy(gsv, out.data(), field->value, out.size());
  return field != nullptr ? kOk : kFailed;
}

StatusCode OpenValue(GlobalState* gsv, Dlst* list, std::uint32_t, const char* name, DstrFileMode mode, Dstr** out) {
  const FakeList::Field* field = FieldOf(list, name);
  if (field == nullptr) return kFailed;
  *out = field->stream;
  // A ready stream wins over the value. Otherwise a dispatch field opens the file its value names,
  // and the other kinds are read from memory.
  if (field->stream != nullptr) return kOk;
  if (field->kind == QdbStorageKind::kDispatch) return DstrFileOpen(gsv, field->value.c_str(), mode, out);
  return DstrMemNew(gsv, field->value, DstrMemMode::kCopy, out);
}

/// The session's own lists are all null.
const DocListServices kServices = {
    .kind_slot = [](GlobalState*, DlstKindId) -> Dlst* { return nullptr; },
    .kind_of = [](GlobalState*, Dlst* list) { return ListOf(list).kind; },
    .to_doc_id = [](GlobalState*, Dlst*, std::uint32_t) { return 0U; },
    .result_to_base =
        [](GlobalState*, Dlst* list, std::uint32_t entry, Dlst** base, std::uint32_t* base_entry) {
          *base = list;
          *base_entry = entry;
          return kOk;
        },
    .mark_list = [](GlobalState*, Dlst* list) { ListOf(list).marked = true; },
    .field_type =
        [](GlobalState*, Dlst* list, std::uint32_t, const char* name, bool) {
          const FakeList::Field* field = FieldOf(list, name);
          // An absent field is reported as kNone, not as an error.
          return ToNumber(field != nullptr ? field->kind : QdbStorageKind::kNone);
        },
    .field_text = [](GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* name, std::span<char> out,
                     unsigned) { return CopyValue(gsv, list, entry, name, out); },
    .field_file_name = CopyValue,
    .field_stream = OpenValue,
};

}  // namespace

DocumentFixture::DocumentFixture() {
  gsv->doc_list_services = &kServices;
  // The path has no extension: a test puts style.dft or style.lex beside it to take part.
  list.fields["_STYLE"] = {directory / "style"};
  // Temporary files get a directory of their own, so that finding it empty proves they were
  // removed.
  EXPECT_EQ(IO_set_tmpdir(gsv, temporary.path().c_str()), kOk);
}

bool DocumentFixture::temporary_files_are_gone() const { return std::filesystem::is_empty(temporary.path()); }

}  // namespace zum::test
