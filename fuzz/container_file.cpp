// A container file: its member list, and each member read to its end, through the cache and around it.
#include <string>
#include <vector>

#include "storage/channels/channel.h"
#include "storage/channels/container.h"
#include "support/fuzz_state.h"

namespace zum::fuzz {
namespace {

constexpr ChannelClass kCachedFile = ChannelClass::kShared | ChannelClass::kCached;

// A member that does not open is passed over, since a damaged container may list names that lead
// nowhere. The member is closed before returning, while the container is still open.
void ReadMember(GlobalState* gsv, ChannelHandle container, const char* name, ChannelClass channel_class) {
  const ChannelOption option = {ChannelOptionKey::kContainer, container};
  ChannelHandle member = kNoChannel;
  if (QCT_open(gsv, channel_class, name, OpenMode::kRead, {}, {&option, 1}, &member) != kOk) return;
  std::vector<char> buffer(4096);
  // This is 4194304 bytes, or 1024 full reads of 4096. It bounds the loop for a member whose data
  // never seems to end.
  constexpr std::int32_t kMostBytes = 1 << 22;
  for (std::int32_t offset = 0; offset < kMostBytes;) {
    const std::int32_t count = QCT_read(gsv, member, offset, static_cast<std::int32_t>(buffer.size()), buffer.data());
    if (count <= 0) break;
    // A read may give fewer bytes than asked, so the offset moves by what arrived.
    offset += count;
  }
  QCT_close(gsv, member);
}

void ReadAll(GlobalState* gsv, const std::string& path) {
  ChannelHandle container = kNoChannel;
  if (QCT_open(gsv, kCachedFile, path.c_str(), OpenMode::kRead, {}, {}, &container) != kOk) return;
  QdirList* list = nullptr;
  if (QDIR_list(gsv, container, &list) == kOk) {
    for (int i = 0; i < list->count; ++i) {
      // The names belong to the list, so it is freed only after the last member has been read.
      ReadMember(gsv, container, list->names[i].data(), ChannelClass::kMember | ChannelClass::kCached);
      ReadMember(gsv, container, list->names[i].data(), ChannelClass::kMember);
    }
    QDIR_list_free(gsv, list);
  }
  QCT_close(gsv, container);
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  GlobalState* gsv = fuzz::Instance();
  const std::string path = fuzz::WriteInput({data, size}, "container");
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] { fuzz::ReadAll(gsv, path); });
  return 0;
}
