#include "storage/config/usage.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "storage/config/value_types.h"
#include "storage/config/writer.h"

namespace zum {
namespace {

// Such a row is shown as an option line of its parent.
bool IsOptionLike(const CdbKeyword& row) {
  return row.flags.has(CdbRule::kUnique) && row.max <= 1 && row.nested.empty();
}

class UsageWriter {
 public:
  UsageWriter(GlobalState* gsv, HiddenKeywords hidden, std::string* out) : gsv_(gsv), hidden_(hidden), out_(out) {}

  StatusCode write_rows(CdbSchema rows) {
    for (const CdbKeyword& row : CdbRows(rows)) {
      if (!shows(row) || (!parents_.empty() && IsOptionLike(row))) continue;
      if (is_being_written(row)) {
        write_line("<self>");
      } else {
        ZUM_TRY(write_record(row));
        ZUM_TRY(write_nested(row));
      }
      if (row.flags.has(CdbRule::kRepeatable)) write_line("...");
    }
    return kOk;
  }

  StatusCode write_enumerations() {
    int number = 0;
    for (const CdbValueType& type : state_.numbered())
      ZUM_TRY(CdbValueListUsage(gsv_, ++number, type, out_));
    return kOk;
  }

 private:
  bool shows(const CdbKeyword& row) const { return row.name[0] != '_' || hidden_ == HiddenKeywords::kShow; }

  // Rows are copied into the lists that hold them, so a row is known by its name and its nested list.
  bool is_being_written(const CdbKeyword& row) const {
    return std::any_of(parents_.begin(), parents_.end(), [&row](const CdbKeyword* parent) {
      return parent->nested == row.nested && std::string_view(parent->name) == row.name;
    });
  }

  int indent() const { return kCdbIndentStep * static_cast<int>(parents_.size()); }

  void write_line(std::string_view text) {
    CDB_indent(indent(), out_);
    out_->append(text).append("\n");
  }

  StatusCode write_value(const CdbKeyword& row, std::int32_t index, std::string_view separator) {
    if (index == row.min) *out_ += " Optional:";
    *out_ += separator;
    const CdbValueType& type = row.type(index);
    ZUM_TRY(CdbValueUsage(gsv_, &state_, type, out_));
    if (row.flags.has(CdbRule::kDefaulted)) {
      out_->append("[").append(type.default_text != nullptr ? type.default_text : "").append("]");
    }
    return kOk;
  }

  StatusCode write_record(const CdbKeyword& row) {
    CDB_indent(indent(), out_);
    if (row.name[0] != '\0') out_->append(row.name).append(":");
    for (std::int32_t i = 0; i < row.max; ++i)
      ZUM_TRY(write_value(row, i, " "));
    *out_ += '\n';
    return kOk;
  }

  StatusCode write_option(const CdbKeyword& row) {
    CDB_indent(indent() + kCdbIndentStep, out_);
    out_->append("/").append(row.name);
    if (row.max > 0) ZUM_TRY(write_value(row, 0, " = "));
    *out_ += '\n';
    return kOk;
  }

  StatusCode write_nested(const CdbKeyword& parent) {
    bool has_block = false;
    for (const CdbKeyword& row : CdbRows(parent.nested)) {
      if (!IsOptionLike(row)) {
        has_block = true;
      } else if (shows(row)) {
        ZUM_TRY(write_option(row));
      }
    }
    if (!has_block) return kOk;

    write_line("{");
    parents_.push_back(&parent);
    ZUM_TRY(write_rows(parent.nested));
    parents_.pop_back();
    write_line("}");
    return kOk;
  }

  GlobalState* gsv_;
  HiddenKeywords hidden_;
  std::string* out_;
  CdbUsageState state_;
  std::vector<const CdbKeyword*> parents_;
};

}  // namespace

StatusCode CDB_usage(GlobalState* gsv, CdbSchema keywords, HiddenKeywords hidden, std::string* out) {
  *out += "#\n";
  UsageWriter writer(gsv, hidden, out);
  ZUM_TRY(writer.write_rows(keywords));
  return writer.write_enumerations();
}

}  // namespace zum
