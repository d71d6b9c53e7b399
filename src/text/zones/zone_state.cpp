/*
 * Turns one upstream document into zone items, on demand. `configure` settles the rules, `open`
 * clears what is left of the previous document, and `next` hands out one item per call. The header
 * and body readers share one input and one queue: a step reads from the input and may queue
 * several items or none, so `next` keeps stepping until the queue holds something or has failed.
 */
#include "text/zones/zone_state.h"

#include <string>

#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/filters.h"
#include "storage/config/cdb.h"
#include "storage/options/arguments.h"
#include "text/zones/zone_file.h"

namespace zum {
namespace {

constexpr std::size_t kMaxWords = 32;

// These values index both `kOptions` and the parsed values, so the two lists must keep the same
// order.
enum Option { kHtml, kEmail, kNews, kTraffic, kDump, kConfig, kOptionCount };

constexpr std::array<ArgOption, kOptionCount> kOptions = {{
    {kNoLetter, "html", ArgType::kSwitch},
    {kNoLetter, "email", ArgType::kSwitch},
    {kNoLetter, "news", ArgType::kSwitch},
    {kNoLetter, "traffic", ArgType::kSwitch},
    {kNoLetter, "dump", ArgType::kSwitch},
    {kNoLetter, "config", ArgType::kFileName},
}};
using OptionValues = std::array<ArgValue, kOptionCount>;

/// Each choice replaces the one before it altogether.
StatusCode ChooseRules(GlobalState* gsv, const OptionValues& values, ZoneRules* rules, CDB** zone_file) {
  if (values[kConfig].given) ZUM_TRY(ZoneSpecRead(gsv, values[kConfig].text, rules, zone_file));
  // The order of these tests decides, not the order on the command line: "-news -html" ends with
  // the news rules.
  if (values[kHtml].given) {
    const std::uint8_t* latin1 = CMAP_find_import(gsv, "8859");
    if (latin1 == nullptr) return kFailed;
    *rules = HtmlRules(latin1);
  }
  if (values[kEmail].given) *rules = MailRules();
  if (values[kNews].given) *rules = NewsRules();
  if (values[kTraffic].given) *rules = kTrafficRules;
  return kOk;
}

}  // namespace

ZoneState::ZoneState(GlobalState* gsv, Dstr* filter)
    : gsv_(gsv),
      filter_(filter),
      input_(gsv, filter),
      headers_(gsv, rules_, &input_, &queue_),
      body_(gsv, rules_, &input_, &queue_) {}

// The file is released only here, as rules read from it need it for as long as the state is in
// use.
ZoneState::~ZoneState() { CDB_free(gsv_, zone_file_); }

StatusCode ZoneState::configure(const char* command_line) {
  std::string text = command_line;
  std::array<char*, kMaxWords + 1> words{};
  int count = UTL_argv(gsv_, text.data(), words);

  OptionValues values;
  const ScopeGuard free_values([&] { ArgValuesFree(gsv_, kOptions, values); });
  // After parsing only the filter's name may remain, so a count above 1 means a word that belongs
  // to no option.
  if (ARG_parse(gsv_, &count, words.data(), kOptions, values) != kOk || count > 1 ||
      ChooseRules(gsv_, values, &rules_, &zone_file_) != kOk) {
    return ReportFailure(gsv_, msg::kZoneFilterNotMade, words[0] != nullptr ? words[0] : "");
  }
  if (!values[kDump].given) return kOk;
  static_cast<void>(ZoneSpecWrite(gsv_, rules_));
  return kFailed;
}

void ZoneState::open() {
  // A fresh queue also drops a failure, which would otherwise make `next` fail for the new
  // document too.
  queue_ = {};
  input_.reset();
  headers_.reset();
  body_.reset();
}

int ZoneState::next() {
  while (queue_.empty() && !queue_.failed()) {
    // Foreign items pass through with their upstream value, but only once the queue is empty, so
    // they cannot overtake items made from earlier text.
    if (!body_.closing() && IsForeignItem(input_.peek())) {
      filter_->value = filter_->upstream->value;
      return input_.take_item();
    }
    if (headers_.active()) {
      headers_.step();
    } else {
      body_.step();
    }
  }
  // A failure takes precedence over items still queued, which are then not delivered.
  if (queue_.failed()) return kFailed;
  const ZoneQueue::Item& item = queue_.take();
  filter_->value = TokenValueOf(item.token, item.words);
  return item.token;
}

}  // namespace zum
