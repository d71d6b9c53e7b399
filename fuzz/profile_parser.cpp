// Stored queries of a profile, in the profile syntax, then exported and stored once more: the first byte chooses the
// threshold. Each query is freed again, so the profile stays as small as it began.
#include <string>

#include "support/fuzz_state.h"
#include "zum/zum.h"

namespace zum::fuzz {
namespace {

/// A session on the installation and a profile of its default style, made on first use and kept for the run.
Profile* TheProfile() {
  static Profile* const profile = [] {
    ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);
    args.installation = ZUM_HOME;
    args.threaded = ZUM_NO;
    ZumSession session = nullptr;
    Profile* made = nullptr;
    const std::string stem = std::string(ZUM_HOME) + "style/style";
    if (ZumSessionNew(&session, &args) != ZUM_OK ||
        PrfCreate(session, &made, ZUM_PARSER_PROFILE, stem.c_str()) != ZUM_OK) {
      std::abort();
    }
    return made;
  }();
  return profile;
}

void StoreAndFree(Profile* profile, const char* text, int threshold) {
  ProfileQuery* query = nullptr;
  if (PrfQryNew(profile, &query, ZUM_PARSER_PROFILE, text, threshold) == ZUM_OK && query != nullptr) {
    PrfQryFree(profile, query);
  }
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  if (size == 0) return 0;
  Profile* profile = fuzz::TheProfile();
  const int threshold = data[0] % 101;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::Sandbox sandbox;
  fuzz::StoreAndFree(profile, text.c_str(), threshold);
  char* exported = nullptr;
  if (PrfQryExport(profile, &exported, ZUM_PARSER_PROFILE, text.c_str()) == ZUM_OK && exported != nullptr) {
    fuzz::StoreAndFree(profile, exported, threshold);
    PrfQryExportFree(profile, exported);
  }
  return 0;
}
