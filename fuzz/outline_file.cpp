// An outline file, read into a fresh topic set, which is then printed as an outline and read once more.
#include <string>

#include "support/fuzz_state.h"
#include "topic/outline/reader.h"
#include "topic/outline/writer.h"
#include "topic/sets/knowledge_base.h"
#include "topic/sets/overlay.h"
#include "topic/sets/stored_set.h"

namespace zum::fuzz {
namespace {

/// Reads the file into a set of its own, and gives what the set prints.
std::string ReadAndPrint(GlobalState* gsv, const std::string& path) {
  TopicSet* base = nullptr;
  TopicSet* set = nullptr;
  std::string printed;
  if (TdbOpen(gsv, &base, nullptr, TopicSetFlag::kUser, true) == kOk &&
      EdtOpen(gsv, &set, base, TopicSetFlag::kSystem | TopicSetFlag::kTracked) == kOk &&
      OtlParse(gsv, set, path.c_str()) == kOk) {
    const auto append = [&](std::string_view line) {
      printed.append(line).append("\n");
      return kOk;
    };
    if (TopPrint(gsv, set, kNoTopic, append) != kOk) printed.clear();
  }
  if (set != nullptr) EdtClose(gsv, set);
  if (base != nullptr) static_cast<void>(TdbClose(gsv, base));
  return printed;
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  GlobalState* gsv = fuzz::Instance();
  static const bool opened = TopOpenSets(gsv, nullptr, nullptr) == kOk;
  if (!opened) return 0;
  const std::string path = fuzz::WriteInput({data, size}, "topics.otl");
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] {
    const std::string printed = fuzz::ReadAndPrint(gsv, path);
    if (printed.empty()) return;
    const std::string again =
        fuzz::WriteInput({reinterpret_cast<const std::uint8_t*>(printed.data()), printed.size()}, "printed.otl");
    static_cast<void>(fuzz::ReadAndPrint(gsv, again));
  });
  return 0;
}
