// A "$control: 1" file, read plainly, with substitution from the start and as an outline. The
// sandbox keeps its directives from writing, removing or running anything outside the run's directory.
#include <string>

#include "storage/config/cdb.h"
#include "storage/config/reader.h"
#include "support/fuzz_state.h"

namespace zum::fuzz {
namespace {

void Read(GlobalState* gsv, const std::string& path, CdbReadFlags flags) {
  ScopedCdb file(gsv);
  if (file.create(path.c_str()) != kOk) return;
  static_cast<void>(CDB_read(gsv, file.get(), path.c_str(), kAnyFileKind, {}, flags));
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  GlobalState* gsv = fuzz::Instance();
  const std::string path = fuzz::WriteInput({data, size}, "input.cfg");
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] {
    fuzz::Read(gsv, path, {});
    fuzz::Read(gsv, path, CDB_READ_SUBST);
    fuzz::Read(gsv, path, CDB_READ_OUTLINE);
  });
  return 0;
}
