#include "text/compound/component.h"

#include "core/doclist/doc_list_services.h"
#include "core/language/expand.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "core/streams/memory_stream.h"
#include "core/strings/strings.h"
#include "messages/streams.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/fields.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/file_stream.h"
#include "text/compound/gateway_file.h"
#include "text/filters/filter.h"

namespace zum {
namespace {

constexpr std::size_t kCommandBytes = 1024;

std::int32_t LengthOf(std::span<char> buffer) { return static_cast<std::int32_t>(buffer.size()); }

class ComponentOpener {
 public:
  ComponentOpener(GlobalState* gsv, const CompElement& element, const CompAccessor& document, std::span<char> buffer)
      : gsv_(gsv), element_(element), document_(document), buffer_(buffer), stream_(gsv) {}

  StatusCode open() {
    switch (element_.kind) {
      case CompKind::kField:
        return open_field() == kOk ? kOk : report_unreadable(element_.text);
      case CompKind::kConstant:
        return open_constant();
      case CompKind::kSystem:
        return open_command_output();
      default:
        return ReportFailure(gsv_, msg::kFileElementUnsupported, element_.text);
    }
  }

  Dstr* release() { return stream_.release(); }

 private:
  StatusCode report_unreadable(const char* field) const {
    return ReportFailure(gsv_, msg::kComponentUnreadable, field, document_.key);
  }

  QdbType type_of(const char* field) const { return document_.field_type(gsv_, document_, field, false); }
  static bool is_kept_in_file(QdbType type) { return type == QdbType(QdbStorageKind::kDispatch); }

  bool has_filter() const { return element_.filter != nullptr; }
  StatusCode make_filter() {
    if (!has_filter() || DstrFilterNew(gsv_, element_.filter, stream_.out()) == kOk) return kOk;
    return element_.kind == CompKind::kField ? kFailed : report_unreadable(element_.text);
  }

  // Where the element's own stream goes, once the filter is made, and how it is to be read.
  Dstr** source_slot() { return has_filter() ? &stream_->upstream : stream_.out(); }
  DstrFileMode source_mode() const { return has_filter() ? DstrFileMode::kBlocks : DstrFileMode::kLines; }

  StatusCode open_field() {
    const char* field = element_.text;
    const QdbType type = type_of(field);
    if (type.bits() == 0) return kFailed;
    if (!has_filter() && !is_kept_in_file(type)) {
      return document_.text(gsv_, document_, field, buffer_.data(), LengthOf(buffer_), {});
    }
    ZUM_TRY(make_filter());
    if (has_filter() && is_kept_in_file(type) && DstrFilterWantsFile(stream_.get())) return open_file_name();
    return document_.stream(gsv_, document_, field, source_mode(), source_slot());
  }

  StatusCode open_file_name() {
    std::array<char, kMaxPath + 1> buffer{};
    ZUM_TRY(document_.file_name(gsv_, document_, element_.text, buffer.data(), LengthOf(buffer)));
    const std::string_view name = buffer.data();
    if (name == kGatewayStreamFileName) return DstrFptlNew(gsv_, document_, element_.text, source_slot());
    return DstrMemNew(gsv_, name, DstrMemMode::kCopy, source_slot());
  }

  StatusCode open_constant() {
    if (!has_filter()) {
      STR_copy(gsv_, buffer_.data(), element_.text, buffer_.size());
      return kOk;
    }
    ZUM_TRY(make_filter());
    return DstrMemNew(gsv_, element_.text, DstrMemMode::kBorrow, source_slot());
  }

  StatusCode open_command_output() {
    ZUM_TRY(make_filter());
    PathBuffer output;
    std::array<char, kCommandBytes> command{};
    ZUM_TRY(IO_tmpname(gsv_, &output));
    ZUM_TRY(expand_command(output.c_str(), command));

    // The file tells whether there is output: many commands have a status other than 0 for an ordinary outcome.
    UTL_system(gsv_, command.data());
    if (!IO_file_exists(gsv_, output.c_str())) return ReportFailure(gsv_, msg::kCommandLeftNoOutput, command.data());
    const StatusCode status =
        DstrFileOpen(gsv_, output.c_str(), source_mode(), kReadAndDelete, kNoStreamLimit, source_slot());
    if (status != kOk) static_cast<void>(IO_unlink(gsv_, output.c_str()));
    return status;
  }

  StatusCode expand_command(const char* output, std::span<char> command) const {
    std::string unreadable;
    const auto lookup = [&](const char* name, char* out, std::size_t room) {
      const ScopedSilence silence(gsv_);
      const QdbType type = type_of(name);
      if (type.bits() == 0) return kFailed;
      if (read_for_command(name, type, {out, room}) != kOk) unreadable = name;
      return kOk;
    };
    const StatusCode status = UTL_expand(gsv_, element_.text, command.data(), command.size(),
                                         {.special = output, .lookup = lookup, .for_shell = true});
    if (!unreadable.empty()) return report_unreadable(unreadable.c_str());
    // What is unresolved may be a variable of the shell.
    return status >= kOk ? kOk : ReportFailure(gsv_, msg::kCommandNotExpanded, element_.text, document_.key);
  }

  StatusCode read_for_command(const char* field, QdbType type, std::span<char> out) const {
    if (is_kept_in_file(type)) return document_.file_name(gsv_, document_, field, out.data(), LengthOf(out));
    return document_.text(gsv_, document_, field, out.data(), LengthOf(out), QdbTextOption::kOneLine);
  }

  GlobalState* gsv_;
  const CompElement& element_;
  const CompAccessor& document_;
  std::span<char> buffer_;
  ScopedDstr stream_;
};

}  // namespace

StatusCode OpenComponent(GlobalState* gsv, const CompElement& element, const CompAccessor& document,
                         std::span<char> buffer, Dstr** out) {
  *out = nullptr;
  ComponentOpener opener(gsv, element, document, buffer);
  if (opener.open() != kOk) return kFailed;
  *out = opener.release();
  return kOk;
}

}  // namespace zum
