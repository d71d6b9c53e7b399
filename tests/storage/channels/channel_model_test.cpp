// Random operations on every kind of channel at once, against strings.

#include <random>
#include <vector>

#include "storage/channels/channel_fixture.h"
#include "storage/channels/scoped_block.h"

namespace zum::test {
namespace {

// One channel under test with the content it should have. A container of -1 means a file of its
// own; 0 to 2 is an index into containers_.
struct Subject {
  std::string name;
  ChannelClass channel_class;
  int container = -1;
  ChannelHandle handle = kNoChannel;
  std::string model;

  bool is_cached() const { return channel_class == kCachedFile || channel_class == kCachedMember; }
};

class ChannelModel : public ChannelFixture, public testing::WithParamInterface<int> {
 protected:
  // The limit must not be 0, as it is the divisor.
  int Below(std::size_t limit) { return static_cast<int>(random_() % limit); }
  // Picks one of four limits first and then a length up to it, so short transfers are as common as
  // long ones. The result is at least 1, which ReadVector needs to move forward.
  int SomeLength() { return 1 + Below(std::array{20, 1500, 5000, 30000}[Below(4)]); }

  void OpenSubject(Subject& subject, OpenMode mode) {
    subject.handle = subject.container < 0
                         ? Open(subject.name, mode, subject.channel_class)
                         : OpenMember(containers_[subject.container], subject.name, mode, subject.channel_class);
  }
  void OpenAll(OpenMode mode) {
    // The containers come first because the members open through their handles. Their order has to
    // match the indexes in subjects_.
    containers_ = {Open("cached.box", mode, kCachedFile), Open("other.box", mode, kCachedFile),
                   Open("plain.box", mode, ChannelClass::kShared)};
    for (Subject& subject : subjects_)
      OpenSubject(subject, mode);
  }
  void CloseAll() {
    // Members are closed before their containers. The flush flag matters, since a last close
    // without it drops cached changes.
    for (const Subject& subject : subjects_)
      ASSERT_EQ(QCT_close(gsv, subject.handle, QCT_CTL_FLUSH), kOk);
    for (const ChannelHandle container : containers_)
      ASSERT_EQ(QCT_close(gsv, container, QCT_CTL_FLUSH), kOk);
  }

  void WriteSome(Subject& subject) {
    // The offset may lie up to 5999 bytes beyond the end, which leaves a gap. Keeping it below
    // 90000 limits a file to 119999 bytes.
    const int offset = Below(std::min<std::size_t>(subject.model.size() + 6000, 90000));
    const std::string bytes = Pattern(SomeLength(), Below(251));
    ASSERT_TRUE(Write(subject.handle, offset, bytes));
    // Growing the string fills the gap with zeros, as the channel must do.
    subject.model.resize(std::max(subject.model.size(), offset + bytes.size()));
    subject.model.replace(offset, bytes.size(), bytes);
  }
  void ReadSome(const Subject& subject) {
    // The offset may equal the size, where both sides give an empty result; substr would throw for
    // anything larger.
    const int offset = Below(subject.model.size() + 1);
    const int length = SomeLength();
    ASSERT_TRUE(Read(subject.handle, offset, length) == subject.model.substr(offset, length));
  }
  void ReadVector(const Subject& subject) {
    std::string bytes(subject.model.size(), '?');
    std::vector<IoVector> vector;
    // Cuts the file into adjacent pieces of random length that fill one buffer. An empty model
    // gives an empty vector.
    for (int offset = 0; offset < std::ssize(bytes); offset += vector.back().length) {
      vector.push_back({offset, std::min<int>(SomeLength(), std::ssize(bytes) - offset), &bytes[offset]});
    }
    ASSERT_EQ(QCT_readv(gsv, subject.handle, vector), kOk);
    ASSERT_TRUE(bytes == subject.model);
  }
  void ExtendSome(Subject& subject) {
    const int more = Below(9000);
    subject.model.resize(subject.model.size() + more);
    // With or without kZeroFill the new bytes must read as zeros, so one model serves both.
    ASSERT_EQ(QCT_extend(gsv, subject.handle, more, Below(2) == 0 ? Extend::kZeroFill : ExtendFlags()),
              std::ssize(subject.model));
  }
  void ChangeInPlace(Subject& subject) {
    if (subject.model.size() < kBlockBytes) return;
    // Picks a whole block, so that byte 7 is inside the model: 2500 bytes give block 0 or 1, not
    // the partial third.
    const int offset = Below(subject.model.size() / kBlockBytes) * kBlockBytes;
    ScopedBlock block(gsv, subject.handle);
    ASSERT_EQ(block.pin(offset), kOk);
    // This read puts pressure on the cache while the block is pinned; the pinned data must stay in
    // place.
    ReadSome(subjects_[Below(subjects_.size())]);
    // Raises the byte in the block and copies the result, so model and channel change together.
    subject.model[offset + 7] = static_cast<char>(++block.data()[7]);
    block.mark_changed();
    ASSERT_EQ(block.release(), kOk);
  }
  void Reopen(Subject& subject, OpenMode mode) {
    ASSERT_EQ(QCT_close(gsv, subject.handle, QCT_CTL_FLUSH), kOk);
    OpenSubject(subject, mode);
    // Creating anew empties the file, and the model has to follow.
    if (mode == OpenMode::kCreate) subject.model.clear();
  }

  void Step(Subject& subject) {
    // Of 100 steps about 45 write, 33 read, 4 read a vector, 5 extend, 7 change a block in place,
    // 2 reopen and 4 flush, half of these with a refresh.
    const int choice = Below(100);
    if (choice < 45) return WriteSome(subject);
    if (choice < 78) return ReadSome(subject);
    if (choice < 82) return ReadVector(subject);
    if (choice < 87) return ExtendSome(subject);
    if (choice < 94) return ChangeInPlace(subject);
    if (choice < 96) return Reopen(subject, Below(2) == 0 ? OpenMode::kUpdate : OpenMode::kCreate);
    const ControlFlags flags = choice < 98 ? QCT_CTL_FLUSH : QCT_CTL_FLUSH | QCT_CTL_REFRESH;
    if (subject.is_cached()) {
      ASSERT_EQ(QCT_control(gsv, subject.handle, flags), kOk);
    }
  }

  std::mt19937 random_{static_cast<unsigned>(GetParam())};
  std::vector<ChannelHandle> containers_;
  // The name "a" occurs in all three containers, so mixing them up would show. Six files are
  // opened as shared, one more than the five descriptors, and cached members sit in both cached
  // and uncached containers.
  std::vector<Subject> subjects_ = {
      {"direct", ChannelClass::kDirect}, {"shared", ChannelClass::kShared}, {"cached1", kCachedFile},
      {"cached2", kCachedFile},          {"a", kCachedMember, 0},           {"b", kCachedMember, 0},
      {"c", kCachedMember, 0},           {"d", ChannelClass::kMember, 0},   {"a", kCachedMember, 1},
      {"a", kCachedMember, 2},           {"b", ChannelClass::kMember, 2},
  };
};

TEST_P(ChannelModel, AgreesWithStringsUnderTinyCaches) {
  // kUpdate creates the files that do not exist yet, which fits the empty models.
  OpenAll(OpenMode::kUpdate);
  for (int step = 0; step < 3000; ++step) {
    Subject& subject = subjects_[Below(subjects_.size())];
    Step(subject);
    // An ASSERT inside a helper leaves only that helper, so the loop has to look for the failure
    // itself.
    ASSERT_FALSE(HasFailure()) << "step " << step << " on " << subject.name << "\n" << state.text();
    ASSERT_EQ(QCT_size(gsv, subject.handle), std::ssize(subject.model)) << "step " << step;
  }
  CloseAll();

  // Everything was closed with a flush, so this pass checks what reached the disk.
  OpenAll(OpenMode::kRead);
  for (const Subject& subject : subjects_)
    EXPECT_TRUE(ReadAll(subject.handle) == subject.model) << subject.name;
  EXPECT_THAT(state.messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, ChannelModel, testing::Values(1, 2, 3),
                         [](const auto& run) { return "Seed" + std::to_string(run.param); });

}  // namespace
}  // namespace zum::test
