// A `ChannelHandle`, from the low end:
//
//   bits 0-15   the driver's own number for the file
//   bits 16-23  a member's index in its container
//   bits 24-27  the `ChannelClass` of the file, or of a member's container
//   bit 28      a member
//   bit 29      a member whose container goes through the block cache
//   bit 30      goes through the block cache
#pragma once

#include "storage/channels/channel_types.h"

namespace zum {

inline constexpr int kMaxHandleNumber = 0xFFFF;
inline constexpr ChannelHandle kMemberIndexBits = 0x00FF0000;
inline constexpr ChannelHandle kMemberBit = 0x10000000;
inline constexpr ChannelHandle kCachedContainerBit = 0x20000000;
inline constexpr ChannelHandle kCachedBit = 0x40000000;

constexpr ChannelHandle MakeHandle(ChannelClass channel_class, int number) {
  return ChannelHandle{ToNumber(channel_class)} << 24 | static_cast<ChannelHandle>(number);
}
constexpr int HandleNumber(ChannelHandle handle) { return static_cast<int>(handle & kMaxHandleNumber); }
constexpr ChannelClass HandleClass(ChannelHandle handle) { return static_cast<ChannelClass>(handle >> 24 & 0xF); }

constexpr bool IsCached(ChannelHandle handle) { return (handle & kCachedBit) != 0; }
/// The same file, past the block cache.
constexpr ChannelHandle Uncached(ChannelHandle handle) { return handle & ~kCachedBit; }

constexpr ChannelHandle MemberHandle(ChannelHandle container, int index) {
  return Uncached(container) | (IsCached(container) ? kCachedContainerBit : 0) | kMemberBit |
         static_cast<ChannelHandle>(index) << 16;
}
constexpr int MemberIndex(ChannelHandle member) { return static_cast<int>((member & kMemberIndexBits) >> 16); }
/// The container's handle as the member's open was given it.
constexpr ChannelHandle ContainerOf(ChannelHandle member) {
  return MakeHandle(HandleClass(member), HandleNumber(member)) | ((member & kCachedContainerBit) != 0 ? kCachedBit : 0);
}

}  // namespace zum
