#pragma once

#include <cstdint>

#include "platform/file.h"
#include "storage/channels/channel_types.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct CompoundPage;
struct ItemPool;

/// The position is kept here, so that a transfer at any offset is a single system call.
struct DirectFile {
  platform::FileDescriptor descriptor = platform::kNoFile;
  std::int32_t position = 0;
  bool temporary = false;
  bool plain_reading = false;      ///< A plain file opened for reading.
  std::int32_t size_at_open = -1;  ///< Seen by the open, kept for the first question of size that follows at once.
  std::int64_t unsent_bytes = 0;   ///< Written since the disk was last asked to start taking them.
};

struct ChannelState {
  CompoundPage* pages = nullptr;     ///< The pinned blocks of uncached files, newest first.
  ItemPool* member_files = nullptr;  ///< Of `CacheFile`.
  ItemPool* direct_files = nullptr;  ///< Of `DirectFile`; an item's number is that of its handle.
  std::int32_t highest_direct_number = 0;
  DirectFile standard_input = {.descriptor = platform::kStandardInput};

  std::uint32_t block_loads = 0;
  std::uint32_t os_opens = 0;
  std::uint32_t failed_os_opens = 0;

  bool keep_open = false;
  ChannelHandle pending = kNoChannel;  ///< The direct file that `IO_file_exists` has left open.
  PathBuffer pending_name;

  std::uint8_t* vector_buffer = nullptr;  ///< Null before its first use and while a vector transfer has it.
};

}  // namespace zum
