// Query text of every parser style: the first byte chooses the options, the rest is the query. What parses is printed
// and parsed again.
#include <string>

#include "support/fuzz_state.h"
#include "topic/query/query.h"
#include "topic/sets/knowledge_base.h"
#include "topic/text/topic_text.h"

namespace zum::fuzz {
namespace {

// Bit 0 picks the style, whose settings are the starting point, and the other seven bits each
// overwrite one switch. A choice of 0x05 gives kBplus with autohyphen on and the other six
// switches off.
ParserConfig ConfigOf(std::uint8_t choice) {
  ParserConfig config = ParserConfigOf((choice & 1) != 0 ? QueryStyle::kBplus : QueryStyle::kSimple);
  config.autowild = (choice & 0x02) != 0;
  config.autohyphen = (choice & 0x04) != 0;
  config.autoop = (choice & 0x08) != 0;
  config.punct_leaf = (choice & 0x10) != 0;
  config.bare_boolean = (choice & 0x20) != 0;
  config.free_text = (choice & 0x40) != 0;
  config.force_many = (choice & 0x80) != 0;
  return config;
}

// With rounds at 2, the text is parsed and printed, and the printed form is parsed and printed
// once more. The topic is freed before the recursion, which needs only the printed string.
void ParseAndPrint(GlobalState* gsv, const std::string& text, const ParserConfig& config, int rounds) {
  TopicId topic = kNoTopic;
  if (TopParseQuery(gsv, nullptr, &topic, text.c_str(), nullptr, config) != kOk || topic == kNoTopic) return;
  std::string printed;
  const StatusCode status = TvalToStr(gsv, topic, &printed, kDefaultTopicTextSize, nullptr, true);
  static_cast<void>(TopFreeQuery(gsv, topic));
  if (status == kOk && rounds > 1) ParseAndPrint(gsv, printed, config, rounds - 1);
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  GlobalState* gsv = fuzz::Instance();
  // The sets are opened once, outside the leak check, so the blocks they hold are not counted
  // against an input.
  static const bool opened = TopOpenSets(gsv, nullptr, nullptr) == kOk;
  if (!opened || size == 0) return 0;
  const ParserConfig config = fuzz::ConfigOf(data[0]);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] { fuzz::ParseAndPrint(gsv, text, config, 2); });
  return 0;
}
