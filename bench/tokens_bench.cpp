// From a document's file to its tokens, through the whole pipeline.

#include <benchmark/benchmark.h>

#include "core/doclist/doc_list_services.h"
#include "core/strings/strings.h"
#include "instance.h"
#include "storage/database/types.h"
#include "storage/streams/file_stream.h"
#include "text/documents/pipeline.h"
#include "text_generator.h"

namespace zum::bench {
namespace {

/// Stands in for a document list: its one document has a style, and a DOC field that is kept in a file.
struct OneDocument {
  // Undoes the cast made in ReadTokens. It holds only for a list pointer that came from a
  // OneDocument, which must outlive the reading.
  static const OneDocument& Of(Dlst* list) { return *reinterpret_cast<const OneDocument*>(list); }
  std::string style;
  std::string file;
};

const DocListServices kOneDocumentList = {
    .kind_of = [](GlobalState*, Dlst*) { return DlstKindId::kGenericQdb; },
    .result_to_base =
        [](GlobalState*, Dlst* list, std::uint32_t, Dlst** base, std::uint32_t*) {
          *base = list;
          return kOk;
        },
    .field_type =
        [](GlobalState*, Dlst*, std::uint32_t, const char* field, bool) {
          // Only DOC has content, and its kind sends the reader to field_stream for it.
          return ToNumber(field == std::string_view("DOC") ? QdbStorageKind::kDispatch : QdbStorageKind::kNone);
        },
    .field_text =
        [](GlobalState* gsv, Dlst* list, std::uint32_t, const char*, std::span<char> out, unsigned) {
          // The field name is ignored: whichever text is asked for, the answer is the path of the
          // style.
          STR_copy(gsv, out.data(), OneDocument::Of(list).style, out.size());
          return kOk;
        },
    .field_stream = [](GlobalState* gsv, Dlst* list, std::uint32_t, const char*, DstrFileMode mode,
                       Dstr** out) { return DstrFileOpen(gsv, OneDocument::Of(list).file.c_str(), mode, out); },
};

/// With an empty `description` the style has none.
void ReadTokens(benchmark::State& state, const std::string& text, std::string_view description) {
  // Everything up to the first KeepRunning is setup and stays out of the measured time: the
  // instance, the files on disk and the making of the pipeline.
  const Instance instance;
  GlobalState* gsv = instance.gsv();
  gsv->doc_list_services = &kOneDocumentList;
  const ScratchDirectory directory;
  if (!description.empty()) directory.write("style.dft", description);
  OneDocument list = {directory.path() + "/style", directory.write("document", text)};
  const DstrDocRef document = {.list = reinterpret_cast<Dlst*>(&list)};

  // One pipeline serves all iterations and is opened anew in each, so the time covers opening and
  // reading, not construction.
  ScopedDstr tokens(gsv);
  if (LexpipeNew(gsv, tokens.out()) != kOk) return state.SkipWithError("no pipeline");
  std::int64_t words = 0;
  while (state.KeepRunning()) {
    // A failed open gives a negative item, which skips the inner loop and is caught by the check
    // against kEnd below.
    int item = DstrOpen(gsv, tokens.get(), &document);
    while (item >= 0) {
      item = tokens.next();
      words += item == kTokenWord ? 1 : 0;
    }
    // The end is negative as well, so only this test tells it from an error. SkipWithError does
    // not leave the function, hence the return.
    if (item != kEnd) return state.SkipWithError("the document was not read to its end");
  }
  // Bytes are those of the input, markup included, and are multiplied by the iterations. The word
  // count has already been summed over them.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(words);
}

void PlainTextToTokens(benchmark::State& state) { ReadTokens(state, TextGenerator().text(state.range(0)), ""); }

void HtmlToTokens(benchmark::State& state) {
  ReadTokens(state, TextGenerator().html(state.range(0)),
             "$control: 1\ndft:\n{\n  field: DOC\n    /filter = \"zone -html\"\n}\n");
}

// 4096 and 4194304 bytes. In the small document the cost of opening weighs more, in the large one
// the cost per token.
constexpr int kSmallDocument = 4 << 10;
constexpr int kLargeDocument = 4 << 20;

BENCHMARK(PlainTextToTokens)->Arg(kSmallDocument)->Arg(kLargeDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(HtmlToTokens)->Arg(kSmallDocument)->Arg(kLargeDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zum::bench
