// A document through the zone filter of each kind, whose text then goes through the word lexer. The first byte chooses
// the kind.
#include <array>
#include <string>

#include "core/streams/stream.h"
#include "storage/lexer/lexer.h"
#include "storage/streams/file_stream.h"
#include "support/fuzz_state.h"
#include "text/filters/filter.h"

namespace zum::fuzz {
namespace {

constexpr std::array kFilters = {"zone -html", "zone -email", "zone -traffic", "zone"};

/// Cuts what the filter let through into words, as the indexer's lexer stage does.
void Lex(GlobalState* gsv, const std::string& text) {
  ScopedLexer lexer(gsv);
  if (lexer.get() == nullptr || LEX_word_reset(gsv, lexer.get()) != kOk || LEX_reset(gsv, lexer.get(), text) != kOk) {
    return;
  }
  std::string_view token;
  for (int steps = 0; steps <= static_cast<int>(text.size()) + 1; ++steps) {
    if (LEX_match(gsv, lexer.get(), &token) < 0) return;
  }
  std::abort();  // A token of no text, over and over.
}

void Filter(GlobalState* gsv, const std::string& path, const char* spec) {
  ScopedDstr file(gsv);
  ScopedDstr filter(gsv);
  if (DstrFileOpen(gsv, path.c_str(), DstrFileMode::kBlocks, file.out()) != kOk) return;
  if (DstrFilterNew(gsv, spec, filter.out()) != kOk) return;
  filter->upstream = file.release();
  if (DstrOpen(gsv, filter.get()) != kOk) return;

  std::string text;
  for (int item = filter.next(); item >= 0; item = filter.next()) {
    if (IsCharacterItem(item)) text += static_cast<char>(item);
    if (item == kTokenBlock) text += TextOf(filter->value_as<DstrTextBlock>());
    if (item == kTokenLine) text.append(filter->text()).append("\n");
  }
  Lex(gsv, text);
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  if (size == 0) return 0;
  GlobalState* gsv = fuzz::Instance();
  const char* spec = fuzz::kFilters[data[0] % fuzz::kFilters.size()];
  const std::string path = fuzz::WriteInput({data + 1, size - 1}, "document");
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] { fuzz::Filter(gsv, path, spec); });
  return 0;
}
