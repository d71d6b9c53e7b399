#include "storage/languages/stem_table.h"

#include <algorithm>
#include <vector>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/collation.h"
#include "messages/languages.h"

namespace zum {
namespace {

constexpr int kMaxEntries = 1000;

// The values of `map` and of `doubles`, which lacks the first two.
constexpr int kFromValue = 1;
constexpr int kToValue = 2;
constexpr int kMapLabelValue = 3;
constexpr int kDoublesLabelValue = 1;

class StemTableReader {
 public:
  StemTableReader(GlobalState* gsv, StemTable* table) : gsv_(gsv), table_(table) {}

  StatusCode read(const CdbEntry& block) {
    for (const CdbEntry& entry : block.entries()) {
      if (entry.is(StemKey::kMinLength)) {
        table_->min_length = static_cast<std::int16_t>(entry.number());
      } else {
        ZUM_TRY(entry.is(StemKey::kLabel) ? add_label(entry) : add_rule(entry));
      }
    }
    return resolve_jumps();
  }

 private:
  struct Label {
    const char* name;
    std::int16_t rule;
  };

  std::int16_t rule_count() const { return static_cast<std::int16_t>(table_->rules.size()); }

  const Label* find_label(const char* name) const {
    const auto found = std::find_if(labels_.begin(), labels_.end(),
                                    [&](const Label& label) { return Strcmp(gsv_, label.name, name) == 0; });
    return found != labels_.end() ? &*found : nullptr;
  }

  StatusCode add_label(const CdbEntry& entry) {
    const char* name = entry.text();
    if (name[0] == '\0') return ReportFailure(gsv_, msg::kStemLabelUnnamed);
    if (find_label(name) != nullptr) return ReportFailure(gsv_, msg::kStemLabelRepeated, name);
    labels_.push_back({name, rule_count()});
    position_ = entry.number_of(StemKey::kPosition, position_);
    min_length_ = entry.number_of(StemKey::kMinLength, min_length_);
    return kOk;
  }

  StatusCode add_rule(const CdbEntry& entry) {
    const bool is_map = entry.is(StemKey::kMap);
    const int label = is_map ? kMapLabelValue : kDoublesLabelValue;
    if (entry.text(label)[0] != '\0') jumps_.push_back({entry.text(label), rule_count()});

    const StemTableRule rule = {
        .kind = is_map ? StemRuleKind::kJump : StemRuleKind::kDoubles,
        .position = static_cast<std::int16_t>(entry.number_of(StemKey::kPosition, position_)),
        .next_rule = static_cast<std::int16_t>(rule_count() + 1),
        .min_length = static_cast<std::int16_t>(entry.value_count > label ? entry.number(label + 1) : min_length_)};
    if (table_->rules.push_back(rule) != kOk) return ReportFailure(gsv_, msg::kStemTableNoMemory);
    if (!is_map || entry.text(kFromValue)[0] == '\0') return kOk;

    StemTableRule& map = table_->rules.back();
    map.kind = StemRuleKind::kMap;
    ZUM_TRY(copy_in_upper_case(entry.text(kFromValue), &map.from));
    return copy_in_upper_case(entry.text(kToValue), &map.to);
  }

  StatusCode copy_in_upper_case(std::string_view text, std::string_view* out) const {
    char* copy = HEAP_strdup(gsv_, gsv_->root_heap, text);
    if (copy == nullptr) return ReportFailure(gsv_, msg::kStemTableNoMemory);
    STR_upcase(gsv_, copy);
    *out = {copy, text.size()};
    return kOk;
  }

  StatusCode resolve_jumps() {
    for (const Label& jump : jumps_) {
      const Label* target = find_label(jump.name);
      if (target == nullptr) return ReportFailure(gsv_, msg::kStemLabelUndefined, jump.name);
      table_->rules[jump.rule].next_rule = target->rule;
    }
    return kOk;
  }

  GlobalState* gsv_;
  StemTable* table_;
  std::vector<Label> labels_;  ///< Each with the rule that follows it.
  std::vector<Label> jumps_;   ///< Each with the rule that names it.
  std::int32_t position_ = kEndOfWord;
  std::int32_t min_length_ = 0;
};

}  // namespace

StatusCode CHR_read_stemtable(GlobalState* gsv, const CdbEntry& block, StemTable** out) {
  *out = nullptr;
  if (CDB_count(&block) > kMaxEntries) return ReportFailure(gsv, msg::kStemTableTooLong, kMaxEntries);
  auto* table = HeapNew<StemTable>(gsv, gsv->root_heap);
  if (table == nullptr) return ReportFailure(gsv, msg::kStemTableNoMemory);
  table->rules = {gsv, gsv->root_heap};

  ScopeGuard discard([&] { StemTableFree(gsv, table); });
  ZUM_TRY(StemTableReader(gsv, table).read(block));
  discard.dismiss();
  *out = table;
  return kOk;
}

void StemTableFree(GlobalState* gsv, StemTable* table) {
  if (table == nullptr) return;
  for (const StemTableRule& rule : table->rules) {
    HEAP_free(gsv, gsv->root_heap, rule.from.data());
    HEAP_free(gsv, gsv->root_heap, rule.to.data());
  }
  HeapDelete(gsv, gsv->root_heap, table);
}

}  // namespace zum
