#include "storage/channels/container.h"

#include "core/base/bytes.h"
#include "storage/channels/channel_fixture.h"

namespace zum::test {
namespace {

std::string LittleEndian(std::uint32_t value, std::size_t width) {
  std::string bytes(width, '\0');
  StoreUnsigned(reinterpret_cast<std::uint8_t*>(bytes.data()), width, value);
  return bytes;
}

std::string Padded(std::string bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

std::string Extent(const std::string& name, std::uint32_t size, std::uint32_t offset) {
  return Padded(Padded(name, 4) + LittleEndian(size, 4) + LittleEndian(offset, 4), 20);
}

std::string PackedHeader(const std::string& entries) { return Padded(Padded("\x14Wbe", 44) + entries, kBlockBytes); }

std::string MappedHeader(const std::string& magic, std::uint32_t size, const std::vector<int>& map) {
  std::string header = Padded(magic, 64) + Padded("m", 4) + Padded(LittleEndian(size, 4), 8);
  for (const int word : map)
    header += LittleEndian(word, 2);
  return Padded(header, kBlockBytes);
}

class Containers : public ChannelFixture {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    const ChannelHandle member = OpenMember(box, name, OpenMode::kCreate);
    ASSERT_TRUE(Write(member, 0, bytes));
    ASSERT_EQ(QCT_close(gsv, member, QCT_CTL_FLUSH), kOk);
  }
  ChannelHandle OpenImage(const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    return Open(name, OpenMode::kUpdate, kCachedFile);
  }

  ChannelHandle box = Open("box", OpenMode::kCreate, kCachedFile);
};

TEST_F(Containers, BlockMapsHaveExactBytes) {
  const std::string bytes = Pattern(20000);
  Put("m", bytes);
  ASSERT_EQ(QCT_close(gsv, box, QCT_CTL_FLUSH), kOk);

  std::string index;
  for (int block = 17; block <= 21; ++block)
    index += LittleEndian(block, 2);
  EXPECT_TRUE(dir.read("box") == MappedHeader("tWbc", 20000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) +
                                     bytes.substr(0, 15 * kBlockBytes) + Padded(index, kBlockBytes) +
                                     Padded(bytes.substr(15 * kBlockBytes), 5 * kBlockBytes));
}

TEST_F(Containers, FarBlocksGoThroughTheIndexLevelsAndLeaveHoles) {
  const ChannelHandle member = OpenMember(box, "m");
  const std::vector<int> borders = {15, 527, 4111, 4623, 65518};
  for (const int block : borders)
    ASSERT_TRUE(Write(member, block * kBlockBytes - 2, std::to_string(block)));
  ASSERT_EQ(QCT_control(gsv, member, QCT_CTL_FLUSH | QCT_CTL_DROP), kOk);
  for (const int block : borders) {
    EXPECT_THAT(Read(member, block * kBlockBytes - 3, 6), testing::StartsWith('\0' + std::to_string(block)));
  }
  EXPECT_EQ(Read(member, 3000 * kBlockBytes, 3000), std::string(3000, '\0'));
  EXPECT_LT(QCT_size(gsv, box), 20 * kBlockBytes);
}

TEST_F(Containers, HaveLimits) {
  const ChannelHandle member = OpenMember(box, "m", OpenMode::kUpdate, ChannelClass::kMember);
  EXPECT_EQ(QCT_seek(gsv, member, 0, SeekOrigin::kStart), msg::kChannelNotSupported);
  for (int i = 1; i < 16; ++i)
    OpenMember(box, std::to_string(i));
  ChannelHandle refused = kNoChannel;
  EXPECT_EQ(TryOpenMember(box, "17", OpenMode::kUpdate, &refused), kFailed);
  EXPECT_EQ(TryOpenMember(box, "17", OpenMode::kRead | OpenMode::kQuiet, &refused), kFailed);
  EXPECT_THAT(state.messages(), IsEmpty());

  EXPECT_EQ(TryOpenMember(box, "long", OpenMode::kUpdate, &refused), kFailed);
  EXPECT_FALSE(Write(member, 65520 * kBlockBytes - 1, "x"));
  ASSERT_GT(QCT_extend(gsv, box, 65518 * kBlockBytes, Extend::kAbsolute), 0);
  EXPECT_TRUE(Write(member, 0, "x"));
  EXPECT_FALSE(Write(member, kBlockBytes, "x"));
  EXPECT_THAT(state.take_codes(),
              ElementsAre(msg::kMemberNotFound, msg::kMemberRangeTooLarge, msg::kContainerTooLarge));
}

TEST_F(Containers, ADeletedMembersBlocksAreReusedWithoutItsBytes) {
  Put("old", Pattern(9000));
  EXPECT_EQ(QCT_close(gsv, OpenMember(box, "old"), QCT_CTL_DELETE), kOk);
  const std::int32_t size = QCT_size(gsv, box);
  const ChannelHandle member = OpenMember(box, "new");
  EXPECT_EQ(QCT_extend(gsv, member, 8000, {}), 8000);
  EXPECT_TRUE(ReadAll(member) == std::string(8000, '\0'));
  EXPECT_EQ(QCT_size(gsv, box), size);
}

TEST_F(Containers, PackingGivesExactBytesOrFails) {
  Put("a", Pattern(10));
  Put("b", "");
  Put("c", Pattern(2000));
  ASSERT_EQ(QCT_control(gsv, box, QCT_CTL_FLUSH), kOk);
  const std::string unpacked = dir.read("box");
  const ChannelHandle target = Open("packed", OpenMode::kCreate, ChannelClass::kDirect);
  const int failures = FailEach({Operation::kRead, Operation::kWrite}, [&](const ScopedFault& fault) {
    dir.write("packed", "");
    ASSERT_EQ(QCT_control(gsv, box, QCT_CTL_DROP), kOk);
    const StatusCode status = QDIR_pack(gsv, target, box);
    EXPECT_EQ(status != kOk, fault.struck());
    EXPECT_EQ(state.reported(status), fault.struck());
    EXPECT_EQ(dir.read("packed").starts_with("\x14Wbe"), !fault.struck());
  });
  EXPECT_GT(failures, 5);
  EXPECT_TRUE(dir.read("box") == unpacked);
  EXPECT_TRUE(dir.read("packed") == PackedHeader(Extent("a", 10, 1024) + Extent("b", 0, 0) + Extent("c", 2000, 2048)) +
                                        Padded(Pattern(10), kBlockBytes) + Pattern(2000));
}

TEST_F(Containers, AddingFillsAPackedContainer) {
  const std::string bytes = Pattern(40000);
  const ChannelHandle source = OpenImage("source", bytes);
  EXPECT_EQ(QDIR_add(gsv, source, source, "m"), msg::kNotAContainer);
  ASSERT_EQ(QDIR_pack(gsv, box, kNoChannel), kOk);
  ASSERT_EQ(QDIR_add(gsv, box, source, "first"), kOk);
  EXPECT_EQ(QDIR_add(gsv, box, source, "firm"), kMemberExists) << "both names are stored as \"fir\"";
  for (int i = 1; i < kMaxContainerMembers; ++i)
    ASSERT_EQ(QDIR_add(gsv, box, source, std::to_string(i).c_str()), kOk);
  EXPECT_EQ(QDIR_add(gsv, box, source, "7"), kMemberExists);
  EXPECT_EQ(QDIR_add(gsv, box, source, "49"), msg::kContainerHasNoFreeEntry);
  EXPECT_TRUE(ReadAll(OpenMember(box, "48", OpenMode::kRead)) == bytes);

  QdirList* list = nullptr;
  ASSERT_EQ(QDIR_list(gsv, box, &list), kOk);
  EXPECT_EQ(list->layout, ContainerLayout::kExtents);
  EXPECT_EQ(list->count, kMaxContainerMembers);
  EXPECT_STREQ(list->names[20].data(), "20");
  EXPECT_EQ(list->sizes[20], 40000);
  EXPECT_EQ(list->offsets[20], (1 + 20 * 40) * kBlockBytes);
  QDIR_list_free(gsv, list);
}

TEST_F(Containers, MembersInOnePieceChangeButDoNotGrow) {
  const std::string data = Padded("", kBlockBytes) + Pattern(1500);
  const ChannelHandle packed = OpenImage("packed", PackedHeader(Extent("m", 1500, 2048)) + data);
  for (const ChannelHandle image : {packed, OpenImage("contiguous", MappedHeader("tWbd", 1500, {0xFFFF, 2}) + data)}) {
    EXPECT_TRUE(QDIR_is_container(gsv, image));
    const ChannelHandle member = OpenMember(image, "m", OpenMode::kUpdate, ChannelClass::kMember);
    EXPECT_TRUE(Write(member, 1499, "x"));
    EXPECT_FALSE(Write(member, 1499, "yy"));
    EXPECT_TRUE(ReadAll(member) == Pattern(1499) + "x");
    EXPECT_THAT(state.take_codes(), ElementsAre(msg::kMemberSizeFixed));
  }
  const ChannelHandle member = OpenMember(packed, "m");
  EXPECT_NE(QCT_control(gsv, member, QCT_CTL_EMPTY), kOk);
  EXPECT_NE(QCT_close(gsv, member, QCT_CTL_DELETE), kOk);
  EXPECT_EQ(QDIR_reset(gsv, packed), msg::kContainerNotResettable);
  EXPECT_THAT(state.take_codes(),
              ElementsAre(msg::kPackedMemberNotEmptied, msg::kPackedMemberNotDeleted, msg::kContainerNotResettable));
}

TEST_F(Containers, DamageIsReported) {
  std::vector<int> bad_index(16);
  bad_index.back() = 900;
  const std::vector<std::pair<std::string, MessageCode>> cases = {
      {Pattern(2000), msg::kNotAContainer},
      {PackedHeader(Extent("m", 0x80000000, 1024)), msg::kContainerUnreadable},
      {PackedHeader(Extent("m", 100, 0x7FFFFFF0)), msg::kContainerUnreadable},
      {PackedHeader(Extent("m", 9000, 1024)) + Pattern(8000), msg::kBlockReadShort},
      {MappedHeader("tWbc", 100, {7}), msg::kBlockReadShort},
      {MappedHeader("tWbc", 20000, bad_index), msg::kContainerUnreadable},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ChannelHandle member = kNoChannel;
    if (TryOpenMember(OpenImage(std::to_string(i), cases[i].first), "m", OpenMode::kRead, &member) == kOk) {
      EXPECT_EQ(ReadAll(member), "failed") << i;
    }
    EXPECT_THAT(state.take_codes(), Contains(cases[i].second)) << i;
  }
}

TEST_F(Containers, ResetKeepsTheNamesAndTheMarker) {
  Put("m", Pattern(30000));
  Put("$$$", Pattern(300));
  const ChannelHandle member = OpenMember(box, "m");
  ASSERT_TRUE(Write(member, 0, "unwritten"));
  ASSERT_EQ(QDIR_reset(gsv, box), kOk);
  EXPECT_EQ(dir.read("box").size(), 2 * kBlockBytes);
  EXPECT_EQ(QCT_size(gsv, member), 0);
  EXPECT_EQ(QCT_close(gsv, member, QCT_CTL_FLUSH), kOk);
  EXPECT_EQ(ReadAll(OpenMember(box, "m", OpenMode::kRead)), "");
  EXPECT_EQ(ReadAll(OpenMember(box, "$$$", OpenMode::kRead)), Pattern(256));
}

}  // namespace
}  // namespace zum::test
