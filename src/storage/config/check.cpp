#include "storage/config/check.h"

#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/configuration.h"
#include "storage/config/cdb.h"
#include "storage/config/usage.h"
#include "storage/config/value_types.h"
#include "storage/config/writer.h"

namespace zum {
namespace {

// Takes an entry out of every search and every later check.
void Drop(CdbEntry* entry) {
  entry->dropped_name = std::exchange(entry->name, nullptr);
  entry->flags.clear(CdbMark::kValid);
}

// Follows the report of what is wrong with an entry.
StatusCode ReportPlace(GlobalState* gsv, const CdbEntry& entry) {
  return ReportFailure(gsv, msg::kConfigEntryPlace, entry.file != nullptr ? entry.file : "(no file)", entry.line);
}

// Checks the entries of one name in one container.
class RowCheck {
 public:
  RowCheck(GlobalState* gsv, CDB* cdb, CdbEntry* container, const CdbKeyword& row)
      : gsv_(gsv), cdb_(cdb), container_(container), row_(row) {}

  StatusCode run() {
    drop_replaced_default();
    CdbEntry* const first = first_from(container_->nested);
    if (first == nullptr) return handle_absence();

    for (CdbEntry* entry = first; entry != nullptr; entry = after(entry)) {
      if (row_.flags.has(CdbRule::kIgnoreDuplicates) && ignore_duplicates(entry)) break;
      if (entry->valid()) continue;
      if (row_.flags.has(CdbRule::kUnique) && (entry != first || after(entry) != nullptr)) {
        return ReportFailure(gsv_, msg::kConfigKeywordRepeated, entry->name);
      }
      if (!row_.flags.has(CdbRule::kRepeatable)) entry = keep_last(entry);
      if (!entry->valid()) ZUM_TRY(CDB_check_entry(gsv_, cdb_, entry, row_));
    }
    return kOk;
  }

 private:
  CdbEntry* first_from(CdbEntry* entry) const {
    while (entry != nullptr && !CdbHasName(gsv_, entry, row_.name))
      entry = entry->next;
    return entry;
  }
  CdbEntry* after(const CdbEntry* entry) const { return first_from(entry->next); }

  // The default of an earlier check gives way to any entry that has come since, before or after it.
  void drop_replaced_default() const {
    CdbEntry* const first = first_from(container_->nested);
    for (CdbEntry* entry = first; entry != nullptr; entry = after(entry)) {
      if (entry->flags.has(CdbMark::kDefaulted) && (entry != first || after(entry) != nullptr)) Drop(entry);
    }
  }

  // Tells whether a valid entry, this one or a later one, has settled the row.
  bool ignore_duplicates(CdbEntry* entry) const {
    for (CdbEntry* later = after(entry); later != nullptr; later = after(later)) {
      if (entry->valid()) {
        later->flags.set(CdbMark::kIgnored);
      } else if (later->valid()) {
        entry->flags.set(CdbMark::kIgnored);
        return true;
      }
    }
    return entry->valid();
  }

  CdbEntry* keep_last(CdbEntry* entry) const {
    while (CdbEntry* later = after(entry))
      Drop(std::exchange(entry, later));
    return entry;
  }

  StatusCode handle_absence() const {
    if (!row_.flags.has(CdbRule::kRequired)) return row_.flags.has(CdbRule::kDefaulted) ? add_default() : kOk;
    if (container_->name == nullptr) return ReportFailure(gsv_, msg::kConfigKeywordMissing, row_.name);
    return ReportFailure(gsv_, msg::kConfigKeywordMissingIn, row_.name, container_->name, container_->line);
  }

  StatusCode add_default() const {
    const char* name = CDB_strdup(gsv_, cdb_, row_.name);
    CdbEntry* entry = name != nullptr ? CDB_new_entry(gsv_, cdb_, &container_->nested, name, row_.id) : nullptr;
    if (entry == nullptr) return ReportFailure(gsv_, msg::kConfigNoMemory);
    const StatusCode status = CDB_set_nargs(gsv_, cdb_, entry, row_.max + 1);
    if (status != kOk) {
      Drop(entry);
      return ReportFailure(gsv_, msg::kConfigNoMemory);
    }
    for (std::int32_t i = 0; i < row_.max; ++i) {
      const char* text = row_.type(i).default_text;
      ZUM_TRY(CDB_set_arg_text(entry, i + 1, text != nullptr ? text : ""));
    }
    entry->flags = CdbMark::kDefaulted;
    return CDB_check_entry(gsv_, cdb_, entry, row_);
  }

  GlobalState* gsv_;
  CDB* cdb_;
  CdbEntry* container_;
  const CdbKeyword& row_;
};

StatusCode ParseValues(GlobalState* gsv, CDB* cdb, CdbEntry* entry, const CdbKeyword& row) {
  if (entry->value_count > row.max) return ReportError(gsv, msg::kConfigTooManyValues, entry->name, row.max);
  if (entry->value_count < row.min) return ReportError(gsv, msg::kConfigTooFewValues, entry->name, row.min);
  for (std::int32_t i = 0; i < entry->value_count; ++i) {
    ZUM_TRY(CDB_parse_value(gsv, cdb, row.type(i), &entry->values[i]));
  }
  return kOk;
}

// Deals with the nested entries that no row has accepted.
StatusCode CheckLeftovers(GlobalState* gsv, const CdbEntry& parent, CdbRules rules) {
  for (CdbEntry* entry = parent.nested; entry != nullptr; entry = entry->next) {
    if (entry->valid() || entry->flags.has(CdbMark::kIgnored | CdbMark::kDefaulted)) continue;
    if (rules.has(CdbRule::kAcceptAll)) {
      entry->flags.set(CdbMark::kValid, entry->name != nullptr);
    } else if (!rules.has(CdbRule::kAllowUnknown)) {
      ReportError(gsv, msg::kConfigUnexpectedKeyword, entry->name != nullptr ? entry->name : entry->dropped_name);
      return ReportPlace(gsv, *entry);
    }
  }
  return kOk;
}

StatusCode WriteUsage(GlobalState* gsv, const CDB& cdb, CdbSchema keywords) {
  std::string text;
  ZUM_TRY(CDB_usage(gsv, keywords, cdb.usage_shows_hidden ? HiddenKeywords::kShow : HiddenKeywords::kOmit, &text));
  return CdbWriteLines(gsv, cdb.usage, text);
}

}  // namespace

StatusCode CDB_check(GlobalState* gsv, CDB* cdb, CdbSchema keywords) {
  if (cdb->usage != nullptr && WriteUsage(gsv, *cdb, keywords) != kOk) return kFailed;
  return CDB_check_list(gsv, cdb, CDB_root(cdb), keywords);
}

StatusCode CDB_check_list(GlobalState* gsv, CDB* cdb, CdbEntry* container, CdbSchema keywords) {
  for (const CdbKeyword& row : CdbRows(keywords))
    ZUM_TRY(RowCheck(gsv, cdb, container, row).run());
  return kOk;
}

StatusCode CDB_check_entry(GlobalState* gsv, CDB* cdb, CdbEntry* entry, const CdbKeyword& keyword) {
  if (ParseValues(gsv, cdb, entry, keyword) != kOk) return ReportPlace(gsv, *entry);
  entry->id = keyword.id;
  entry->flags.set(CdbMark::kValid | CdbMark::kChecked);
  ZUM_TRY(CDB_check_list(gsv, cdb, entry, keyword.nested));
  return CheckLeftovers(gsv, *entry, keyword.flags);
}

StatusCode CDB_check_one(GlobalState* gsv, CDB* cdb, CdbEntry* entry, CdbSchema keywords) {
  const CdbKeyword* row = CdbFindRow(gsv, keywords, entry->name);
  return row != nullptr ? CDB_check_entry(gsv, cdb, entry, *row) : kFailed;
}

const CdbKeyword* CdbFindRow(GlobalState* gsv, CdbSchema keywords, const char* name) {
  if (name == nullptr) return nullptr;
  for (const CdbKeyword& row : keywords) {
    if (row.name != nullptr && Stricmp(gsv, row.name, name) == 0) return &row;
  }
  return nullptr;
}

bool CDB_warn_unused(GlobalState* gsv, const CdbEntry* container) {
  bool any = false;
  for (const CdbEntry* entry = container->nested; entry != nullptr; entry = entry->next) {
    if (entry->name == nullptr || entry->flags.has(CdbMark::kValid | CdbMark::kIgnored)) continue;
    MSG_report(gsv, MessageLevel::kWarning, msg::kConfigKeywordUnused, entry->name);
    any = true;
  }
  return any;
}

}  // namespace zum
