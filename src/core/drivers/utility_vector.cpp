#include "core/drivers/utility_vector.h"

#include <cerrno>
#include <cstdarg>
#include <vector>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/tasks/reentry.h"

namespace zum {
namespace {

constexpr std::size_t kMaxDriverArguments = 32;

// Calls a service with the `ApiLock` held.
template <auto kRoutine>
struct Entered;

template <typename Result, typename... Args, Result (*kRoutine)(GlobalState*, Args...)>
struct Entered<kRoutine> {
  static Result call(GlobalState* gsv, Args... args) {
    const Reentry reentry(gsv);
    return kRoutine(gsv, args...);
  }
};

// Passes a call on to the file layer. While that is not there the call gives `kFailure`.
template <auto kRoutine, auto kFailure>
struct FileCall;

template <typename Result, typename... Args, Result (*DriverFileRoutines::*kRoutine)(GlobalState*, Args...),
          auto kFailure>
struct FileCall<kRoutine, kFailure> {
  static Result call(GlobalState* gsv, Args... args) {
    const Reentry reentry(gsv);
    if (gsv->file_services != nullptr) return (gsv->file_services->files.*kRoutine)(gsv, args...);
    MSG_internal(gsv, kInternalError, "a driver asked for files before the file layer was started");
    return kFailure;
  }
};

StatusCode ParseArguments(GlobalState* gsv, int* argc, char** argv, int count, const ArgOption* options,
                          ArgValue* values) {
  if (gsv->config_services == nullptr) {
    return MSG_internal(gsv, kInternalError, "a driver asked for options before the option parser was started");
  }
  return gsv->config_services->parse_arguments(gsv, argc, argv, count, options, values);
}

// Only its format tells what a C argument list holds. An invalid one takes nothing, and the formatter reports it.
void TakeArguments(const char* format, std::va_list* list, std::vector<FormatArg>* args) {
  std::array<FormatArg::Kind, kMaxDriverArguments> kinds{};
  const int count = format != nullptr ? FormatArgumentKinds(format, kinds) : 0;
  for (int i = 0; i < count; ++i) {
    switch (kinds[i]) {
      case FormatArg::Kind::kNumber:
        args->emplace_back(va_arg(*list, int));
        break;
      case FormatArg::Kind::kText:
        args->emplace_back(va_arg(*list, const char*));
        break;
      case FormatArg::Kind::kFloat:
        args->emplace_back(va_arg(*list, const Qfloat*));
        break;
      case FormatArg::Kind::kTick:
        args->emplace_back(va_arg(*list, TickCount*));
        break;
    }
  }
}

StatusCode Report(GlobalState* gsv, int level, int wide_code, ...) {
  const int system_error = errno;
  const Reentry reentry(gsv);
  const auto code = static_cast<MessageCode>(wide_code);
  std::vector<FormatArg> args;
  std::va_list list;
  va_start(list, wide_code);
  if (code == msg::kPlainText || code == msg::kFormatted) {
    args.emplace_back(va_arg(list, const char*));
    if (code == msg::kFormatted) TakeArguments(args.front().text, &list, &args);
  } else {
    std::array<char, kMessageSize> format;
    TakeArguments(MSG_text_into(gsv, code, format.data()), &list, &args);
  }
  va_end(list);
  errno = system_error;
  return MSG_vreport(gsv, static_cast<MessageLevel>(level), code, args);
}

int Format(GlobalState* gsv, char* buffer, int size, const char* format, ...) {
  const Reentry reentry(gsv);
  std::vector<FormatArg> args;
  std::va_list list;
  va_start(list, format);
  TakeArguments(format, &list, &args);
  va_end(list);
  return STR_vsnprintf(gsv, buffer, size > 0 ? size : 0, format, args);
}

void* RootAlloc(GlobalState* gsv, std::uint32_t size) { return HEAP_alloc(gsv, gsv->root_heap, size); }

void* RootRealloc(GlobalState* gsv, void* block, std::uint32_t size) {
  return HEAP_realloc(gsv, gsv->root_heap, block, size);
}

StatusCode RootFree(GlobalState* gsv, void* block) { return HEAP_free(gsv, gsv->root_heap, block); }

char* RootStrdup(GlobalState* gsv, const char* text) { return HEAP_strdup(gsv, gsv->root_heap, text); }

void* AllocIn(GlobalState* gsv, Heap* heap, std::uint32_t size, int color) {
  return HEAP_alloc(gsv, heap, size, static_cast<HeapColor>(color));
}

void* ReallocIn(GlobalState* gsv, Heap* heap, void* block, std::uint32_t size, int color) {
  return HEAP_realloc(gsv, heap, block, size, static_cast<HeapColor>(color));
}

StatusCode FindEntry(GlobalState* gsv, void* library, const char* name, void** out, int report) {
  return DRVR_dll_entry(gsv, library, name, out, report != 0);
}

int Nothing() { return 0; }

constexpr UtilityVector kUtilities = {
    .files = {.open = FileCall<&DriverFileRoutines::open, 0>::call,
              .close = FileCall<&DriverFileRoutines::close, kFailed>::call,
              .read = FileCall<&DriverFileRoutines::read, kFailed>::call,
              .write = FileCall<&DriverFileRoutines::write, kFailed>::call,
              .seek = FileCall<&DriverFileRoutines::seek, kFailed>::call,
              .flush = FileCall<&DriverFileRoutines::flush, kFailed>::call,
              .unlink = FileCall<&DriverFileRoutines::unlink, kFailed>::call,
              .get_tmpdir = FileCall<&DriverFileRoutines::get_tmpdir, nullptr>::call,
              .file_exists = FileCall<&DriverFileRoutines::file_exists, 0>::call,
              .rename = FileCall<&DriverFileRoutines::rename, kFailed>::call,
              .size = FileCall<&DriverFileRoutines::size, kFailed>::call},
    .alloc = Entered<RootAlloc>::call,
    .realloc = Entered<RootRealloc>::call,
    .free = Entered<RootFree>::call,
    .strdup = Entered<RootStrdup>::call,
    .heap_create = Entered<HEAP_create>::call,
    .heap_destroy = Entered<HEAP_destroy>::call,
    .heap_alloc = Entered<AllocIn>::call,
    .heap_realloc = Entered<ReallocIn>::call,
    .heap_free = Entered<HEAP_free>::call,
    .report = Report,
    .snprintf = Format,
    .dll_load = Entered<DRVR_dll_load>::call,
    .dll_free = Entered<DRVR_dll_free>::call,
    .dll_entry = Entered<FindEntry>::call,
    .reserved = {Nothing, Nothing},
    .parse_arguments = Entered<ParseArguments>::call,
};
static_assert(sizeof kUtilities == 28 * sizeof(void*));

}  // namespace

const UtilityVector* DriverUtilities() { return &kUtilities; }

}  // namespace zum
