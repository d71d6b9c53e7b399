/*
 * Prepares the start of an instance from the application's record. The constructor copies the
 * record, takes out the console marker, collects the replacement message texts and builds a word
 * array with a closing null. The options from init_options point into this object, so it has to
 * outlive their use. Start-up may shorten the arguments through argc and argv, and
 * give_back_arguments then writes what is left into the application's record.
 */
#include "api/sessions/start_request.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "api/sessions/logging.h"
#include "core/language/language.h"
#include "core/runtime/builtin_messages.h"
#include "core/strings/strings.h"
#include "text/startup/text_layer.h"

namespace zum {
namespace {

constexpr std::size_t kMaxCommandWords = 40;

std::vector<TextOverride> GblTextOverrides(const ZumMessageTexts& texts) {
  std::vector<TextOverride> overrides = {
      {msg::kEndText, texts.end_of_data},
      {msg::kFailedText, texts.failed},
      {msg::kFatalLine, texts.fatal_line},
      {msg::kErrorLine, texts.error_line},
      {msg::kWarningLine, texts.warning_line},
      {msg::kDebugLine, texts.debug_line},
      {msg::kAssertionFailed, texts.assertion_failed},
      {msg::kErrorStackHeading, texts.error_stack_heading},
      {msg::kBanner, texts.banner},
      {msg::kFatalExit, texts.fatal_exit},
      {msg::kProgramDone, texts.program_done},
      {msg::kMessageMissing, texts.message_missing},
      {msg::kOutOfMemory, texts.out_of_memory},
      {msg::kMessageDatabaseFailed, texts.message_database_failed},
      {msg::kMessageDatabaseVersion, texts.message_database_version},
      {msg::kTooFewFiles, texts.too_few_files},
      {msg::kMemoryStartFailed, texts.memory_start_failed},
      {msg::kIoStartFailed, texts.io_start_failed},
      {msg::kThreadStartFailed, texts.thread_start_failed},
      {msg::kFileTableSizeUnknown, texts.file_table_size_unknown},
  };
  // A text the application left null is dropped, so that it does not replace a message with
  // nothing.
  std::erase_if(overrides, [](const TextOverride& entry) { return entry.text == nullptr; });
  // The empty entry marks the end, since init_options passes on a pointer without a length.
  overrides.push_back({});
  return overrides;
}

// There is no instance yet to say what white space is.
std::vector<char*> GblSplitArgs(char* command) {
  const auto plain = std::make_unique<GlobalState>();
  STR_language_default(plain.get());
  std::vector<char*> words(kMaxCommandWords + 1);
  // Cuts the array down to the number of words found. They point into `command`, so that text has
  // to last as long as they do.
  words.resize(UTL_argv(plain.get(), command, words));
  return words;
}

}  // namespace

StartRequest::StartRequest(ZumSessionNewArgs* args)
    : given_(args),
      args_(*args),
      command_line_(args->installation != nullptr && args->installation == std::string_view(ZUM_COMMAND_LINE_MODE)),
      has_sink_(args->message_callback != ZUM_MESSAGES_TO_CONSOLE) {
  // The marker is not a function to call, so it is taken out of the copy and only has_sink_
  // remembers it.
  if (!has_sink_) args_.message_callback = nullptr;
  if (args->message_texts != nullptr) overrides_ = GblTextOverrides(*args->message_texts);

  if (args->arguments != nullptr && args->argument_count >= 0) {
    // The words end at the first null even when the count says more: a count of 5 with a null at
    // index 3 gives three words.
    argv_.assign(args->arguments, std::find(args->arguments, args->arguments + args->argument_count, nullptr));
  } else if (args->arguments != nullptr && args->arguments[0] != nullptr) {
    // A negative count means that the first argument is a whole command to split. The member keeps
    // the text that argv_ points into.
    command_ = args->arguments[0];
    argv_ = GblSplitArgs(command_.data());
  }
  // Counted before the closing null is added, as is usual for argc and argv.
  argc_ = static_cast<int>(argv_.size());
  argv_.push_back(nullptr);
}

InitOptions StartRequest::init_options() {
  // The installation is a directory only if it is neither empty nor the command-line marker.
  const bool has_hint = !command_line_ && args_.installation != nullptr && *args_.installation != '\0';
  DebugFlags debug = DebugFlags::from_bits(args_.debug);
  if (!command_line_) debug.set(Debug::kSurviveInternalErrors | Debug::kQuiet);
  return {.multithread = args_.threaded != ZUM_NO,
          .max_open_files = args_.max_open_files,
          .cache_blocks = args_.cache_blocks,
          .debug = debug,
          .common_directory = has_hint ? args_.installation : nullptr,
          .strictness = Strictness::kReturnWarning,
          .message_callback = has_sink_ ? MsgSink : nullptr,
          .message_user_data = has_sink_ ? &args_ : nullptr,
          .language = {.name = args_.language},
          .text_overrides = overrides_.empty() ? nullptr : overrides_.data(),
          .start_upper_layers = StartTextLayer};
}

void StartRequest::give_back_arguments() const {
  // Nothing was taken if the count has not dropped. A negative count also ends here, so a command
  // string is not overwritten.
  if (!command_line_ || given_->argument_count <= argc_ || given_->arguments == nullptr) return;
  // With 6 arguments given and 4 left, five slots are written, the last with the closing null, and
  // the count becomes 4. The given count is larger than argc_, so the null still fits.
  std::copy_n(argv_.begin(), argc_ + 1, given_->arguments);
  given_->argument_count = static_cast<std::int16_t>(argc_);
}

}  // namespace zum
