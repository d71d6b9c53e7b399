// A bulk file, read as additions record by record and as deletions in batches. The first byte chooses the batch size.
#include <string>

#include "core/streams/stream.h"
#include "storage/streams/file_stream.h"
#include "support/fuzz_state.h"
#include "text/bulk/bulk_reader.h"

namespace zum::fuzz {
namespace {

// Every call reads at least one line, so the file ends within as many calls as it has bytes.
void Read(GlobalState* gsv, const std::string& path, std::size_t size, int batch) {
  ScopedDstr stream(gsv);
  if (DstrFileOpen(gsv, path.c_str(), DstrFileMode::kLines, stream.out()) != kOk) return;
  MetaReader reader = {.source = "bulk"};
  for (std::size_t calls = 0; calls <= size + 1; ++calls) {
    const StatusCode status = batch == 0 ? MetaReadAddRecord(gsv, stream.get(), &reader)
                                         : MetaReadDeleteBatch(gsv, stream.get(), &reader, batch);
    if (status != kOk) return;
  }
  std::abort();  // The reader stands still.
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  if (size == 0) return 0;
  GlobalState* gsv = fuzz::Instance();
  const int batch = 1 + data[0] % 8;
  const std::string path = fuzz::WriteInput({data + 1, size - 1}, "bulk");
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] {
    fuzz::Read(gsv, path, size, 0);
    fuzz::Read(gsv, path, size, batch);
  });
  return 0;
}
