#pragma once

#include <array>
#include <cstdint>

#include "core/base/flags.h"
#include "core/base/language_record.h"
#include "core/base/memory_record.h"
#include "core/base/message_state.h"
#include "core/base/status.h"
#include "core/base/sync_records.h"
#include "core/base/task_locals.h"

namespace zum {

struct AssistState;
struct BlockCache;
struct CdbTypeTable;
struct ChannelState;
struct DateState;
struct DlstKindTable;
struct LexpipeHooks;
struct DriverRegistry;
struct FilterCache;
struct FindState;
struct FwKeptRooms;
struct GlobalState;
struct Heap;
struct HeapList;
struct HeldLock;
struct KbSession;
struct Lexer;
struct OutputStream;
struct ParserConfig;
struct PartitionSet;
struct PrefStore;
struct PretRegistry;
struct QdbRegistry;
struct QdevTable;
struct RootObject;
struct Scheduler;
struct TFieldRegistry;
struct TpopNames;
struct UtilityVector;

// Tables through which a layer calls one above it. Each is declared beside its callers and filled at start-up.
struct CompoundServices;
struct ConfigServices;
struct DocListServices;
struct DocumentReadServices;
struct FileServices;
struct GatewayFieldServices;
struct GatewayServices;
struct MessageStore;
struct PartitionOwnerServices;
struct SearchServices;
struct TextServices;

enum class Debug : std::uint16_t {
  kSurviveInternalErrors = 0x0001,  ///< Internal errors are reported instead of ending the process.
  kCheckTrees = 0x0004,             ///< Every change of an `AvlTree` is followed by its check.
  kQuiet = 0x0008,                  ///< No start-up banner and no end messages.
  kPackNewPartitions = 0x0100,      ///< Even small ones, if the policy defragments at all.
  kKeepAllColors = 0x4000,          ///< Heap blocks keep the colours 9 to 63 too.
  kCheckHeaps = 0x8000,             ///< Every heap call checks its heap first; freed memory is overwritten.
};
ZUM_FLAG_SET(DebugFlags, Debug)

enum class RunState : std::int16_t { kShuttingDown = -1, kBeingBuilt = 0, kBuilt = 1, kStarted = 2 };

/// Asked during long work; a non-zero answer stops the work.
using YieldCallback = std::int16_t (*)(void* arg, int where);
using CleanupRoutine = StatusCode (*)(GlobalState* gsv);

/// One running instance of the library. Each module owns the record behind its pointer, which is null until the module
/// has started. Nothing in the library is shared between two instances.
struct GlobalState {
  RootObject* root = nullptr;
  int callback_depth = 0;  ///< The root's calls out to the application that have not returned yet.
  DebugFlags debug;
  RunState state = RunState::kBeingBuilt;
  std::int16_t files_to_free = 0;    ///< Cached files to close before a command is run.
  std::uint16_t message_levels = 0;  ///< Bit n delivers the messages of level n.
  bool trace_heaps = false;
  const char* program_name = "";  ///< For the closing message; start-up points it at the finder's.
  std::array<OutputStream*, 3> output_streams{};

  CdbTypeTable* value_types = nullptr;
  DriverRegistry* drivers = nullptr;
  Lexer* date_format_lexer = nullptr;
  Lexer* date_input_lexer = nullptr;
  HeapList* heap_list = nullptr;
  Heap* root_heap = nullptr;
  FindState* finder = nullptr;
  FilterCache* filter_cache = nullptr;
  PrefStore* preferences = nullptr;
  LanguageBlock* language_block = nullptr;
  Scheduler* scheduler = nullptr;
  TpopNames* operator_names = nullptr;
  ChannelState* channels = nullptr;
  BlockCache* block_cache = nullptr;
  QdevTable* open_files = nullptr;
  DateState* dates = nullptr;
  QdbRegistry* databases = nullptr;
  const UtilityVector* utilities = nullptr;
  HeldLock* held_locks = nullptr;

  TaskLocals taskless_locals;             ///< In force without threads, and wherever no task is running.
  TaskLocals* locals = &taskless_locals;  ///< Those of the running task. Never null.
  bool multithread = false;
  Heap* task_heap = nullptr;  ///< The one heap that any thread may use.
  Semaphore ApiLock;          ///< Admits one caller at a time into the exported functions.
  MemoryRecord memory;

  KbSession* kb_session = nullptr;
  AssistState* assists = nullptr;
  const ParserConfig* parser_config = nullptr;  ///< That of `TopParseBplus`.
  TFieldRegistry* tfields = nullptr;
  DlstKindTable* list_kinds = nullptr;
  LexpipeHooks* stream_hooks = nullptr;
  PartitionSet* partitions = nullptr;
  PretRegistry* retrievals = nullptr;
  FwKeptRooms* cursor_rooms = nullptr;  ///< What the closed cursors of searches leave for the next.
  YieldCallback YieldFnc = nullptr;
  void* YieldArg = nullptr;

  int cleanup_count = 0;
  std::array<CleanupRoutine, 32> cleanups{};

  LngRecord language;
  MessageState messages;
  Heap* charmap_heap = nullptr;

  const FileServices* file_services = nullptr;
  const ConfigServices* config_services = nullptr;
  const MessageStore* message_store = nullptr;
  const TextServices* text_services = nullptr;
  const CompoundServices* compound_services = nullptr;
  const DocListServices* doc_list_services = nullptr;
  const DocumentReadServices* document_reader = nullptr;
  const GatewayServices* gateway_services = nullptr;
  const GatewayFieldServices* gateway_fields = nullptr;
  const PartitionOwnerServices* partition_owners = nullptr;
  const SearchServices* search_services = nullptr;
};

}  // namespace zum
