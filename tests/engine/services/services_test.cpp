/*
 * Tests that the engine's services start over an open session and stay up until as many stops as
 * starts have been made. open_session writes a settings file whose part_index names the descriptor
 * that a start loads partitions from. The tests then call ServicesStart and ServicesStop and look
 * at the partition list and at kb_session. The session has to be open before the first start.
 */
#include "engine/services/services.h"

#include "engine/descriptor/descriptor_writer.h"
#include "engine/doclist/access.h"
#include "support/bare_partitions.h"
#include "topic/model/topic_state.h"
#include "topic/sets/session.h"

namespace zum::test {
namespace {

class Services : public BarePartitionTest {
 protected:
  ~Services() override { TopStateFree(gsv); }

  StatusCode open_session(const std::string& setting) {
    return KsvOpen(gsv, dir.write("defaults", "$control: 1\npart_index: \"" + setting + "\"\n").c_str());
  }

  const std::string descriptor = dir / "parts/set.pdd";
};

TEST_F(Services, TheyRunFromTheFirstUserThatNeedsThemToTheLast) {
  const std::string path = make("a", 2);
  ASSERT_EQ(PrtiRun(gsv, {.descriptor = descriptor.c_str(), .add = path.c_str(), .create = PrtiCreate::kNew}), kOk);
  ASSERT_EQ(open_session(descriptor), kOk) << state.text();
  ASSERT_EQ(ServicesStart(gsv, ServicesUser::kTopicsOnly), kOk);
  EXPECT_EQ(listed(), "");

  ASSERT_EQ(ServicesStart(gsv), kOk) << state.text();
  const Partition* partition = PrtGet(gsv, 1, PrtNeed::kNothing);
  ASSERT_EQ(ServicesStart(gsv), kOk);
  EXPECT_EQ(ServicesStop(gsv), kOk);
  EXPECT_EQ(ServicesStop(gsv), kOk);
  EXPECT_STREQ(partition->name, "a");
  std::array<char, 8> key{};
  EXPECT_EQ(DlstFieldText(gsv, SessionList(gsv), 2, kKeyField, key), kOk) << state.text();
  EXPECT_STREQ(key.data(), "a1");

  // This third stop pairs with the kTopicsOnly start, which counted as a use although it loaded no
  // partitions.
  EXPECT_EQ(ServicesStop(gsv), kOk);
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(gsv->kb_session, nullptr);
}

TEST_F(Services, AFailedStartClosesTheSession) {
  // PrtiRun has not written the descriptor in this test, so the start has nothing to load.
  ASSERT_EQ(open_session(descriptor), kOk) << state.text();
  EXPECT_EQ(ServicesStart(gsv), kFailed);
  EXPECT_EQ(gsv->kb_session, nullptr);
  EXPECT_EQ(gsv->list_kinds, nullptr);
  EXPECT_EQ(ServicesStop(gsv), kOk);
}

TEST_F(Services, ADashNamesNoDescriptor) {
  ASSERT_EQ(open_session("-"), kOk) << state.text();
  EXPECT_EQ(ServicesStart(gsv), kOk) << state.text();
  EXPECT_EQ(ServicesStop(gsv), kOk);
}

}  // namespace
}  // namespace zum::test
