/*
 * Opens drivers from a table linked into the test and from a shared object built beside it. A
 * specification names an optional library, a driver and its arguments; opening it runs the
 * driver's create function, and the last release runs its destroy function. The linked driver
 * records its calls in the fixture, while the shared one reports back through messages. Several
 * tests compare the memory blocks in use before and after, so that a failed open or a final
 * release leaves nothing behind.
 */
#include "core/drivers/driver.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/drivers/library.h"
#include "core/drivers/utility_vector.h"
#include "core/language/character_map.h"
#include "core/runtime/message.h"
#include "messages/drivers.h"
#include "messages/low_memory.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;

// The driver's table has no entry called Absent, so the first slot of an opened handle stays
// empty.
constexpr const char* kExtraEntries[] = {"Absent", "Extra"};
const std::string kSampleLibrary = std::string("DLL:") + ZUM_SAMPLE_DRIVER;

// Shared by all drivers opened from the linked table: words holds the arguments of the latest
// create, destroyed counts over all of them.
struct Calls {
  std::vector<std::string> words;
  int destroyed = 0;
};

// On entry app_data already points to the table's AppData value, the fixture's Calls. The words
// are recorded before a last argument of "refuse" makes the open fail.
std::int16_t Create(void** app_data, int argc, char** argv, const DriverEntry*) {
  static_cast<Calls*>(*app_data)->words.assign(argv, argv + argc);
  return std::string_view(argv[argc - 1]) == "refuse" ? 1 : 0;
}

std::int16_t Destroy(void* app_data) {
  ++static_cast<Calls*>(app_data)->destroyed;
  return 0;
}

class Drivers : public testing::Test {
 protected:
  Drivers() { EXPECT_EQ(DRVR_register_table(gsv, {"linked", "IOFILTER", entries}), kOk); }

  // Also checks that status and handle agree: a failure must leave the handle null.
  DriverHandle* open(const std::string& specification, const char* kind = "IOFILTER") {
    DriverHandle* driver = nullptr;
    const StatusCode status = DRVR_open(gsv, specification.c_str(), kind, kExtraEntries, &driver);
    EXPECT_EQ(status, driver != nullptr ? kOk : kFailed);
    return driver;
  }

  // Members are destroyed in reverse order, so the state goes while the calls and entries it was
  // given still exist.
  Calls calls;
  const DriverEntry entries[4] = {{"AppData", &calls}, {"CREATE", Create}, {"DESTROY", Destroy}, {"Extra", "value"}};
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Drivers, OneSpecificationIsOneDriverUntilItsLastRelease) {
  DriverHandle* driver = open("linked a 'b c'");
  ASSERT_NE(driver, nullptr);
  EXPECT_THAT(calls.words, ElementsAre("linked", "a", "b c"));
  // These slots follow the order of kExtraEntries, not that of the driver's table.
  EXPECT_FALSE(driver->entries[0]);
  EXPECT_STREQ(driver->entries[1].as<const char*>(), "value");
  // The same specification gives the same handle and adds a reference, so two releases are needed.
  // The refused open of another kind adds none.
  EXPECT_EQ(open("linked a 'b c'"), driver);
  EXPECT_EQ(open("linked a 'b c'", "CMap"), nullptr);
  // Written differently, this is a second driver in the same library. It is never released here,
  // so DRVR_free_all destroys it and the count reaches 2.
  EXPECT_EQ(open("link:0:linked")->library, driver->library);

  DRVR_release(gsv, driver);
  EXPECT_EQ(calls.destroyed, 0);
  DRVR_release(gsv, driver);
  EXPECT_EQ(calls.destroyed, 1);
  DRVR_free_all(gsv);
  EXPECT_EQ(calls.destroyed, 2);
}

TEST_F(Drivers, AFailedOpenSaysWhyAndLeavesNothing) {
  // Each case lists its messages in the order reported. The word before the colon may be in either
  // case, but a driver's name may not: Linked is not found. A driver that refuses adds no message
  // of its own.
  const std::pair<std::string, std::vector<MessageCode>> cases[] = {
      {" ", {msg::kDriverSpecificationEmpty}},
      {"Linked", {msg::kDriverNotFound}},
      {"LINK:linked", {msg::kLibraryWithoutKind}},
      {"EXE:0:linked", {msg::kLibraryKindUnknown}},
      {"LINK:1:linked", {msg::kLinkedLibraryUnknown}},
      {"linked refuse", {}},
      {"DLL:/no/such.so:x", {msg::kLibraryLoaderFailed, msg::kLibraryNotLoaded}},
      {kSampleLibrary + ":x", {msg::kLibraryLookupFailed, msg::kLibraryEntryMissing, msg::kDriverNotFound}},
      {kSampleLibrary + ":sample", {msg::kDriverWrongKind}}};
  const std::size_t blocks = state.blocks_in_use();
  for (const auto& [specification, codes] : cases) {
    EXPECT_EQ(open(specification), nullptr);
    EXPECT_EQ(state.take_codes(), codes) << specification;
    EXPECT_EQ(state.blocks_in_use(), blocks) << specification;
  }
  // A table's name must be unique even when its kind differs.
  EXPECT_EQ(DRVR_register_table(gsv, {"linked", "CMap", entries}), kDriverTableExists);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kDriverTableExists));
}

TEST_F(Drivers, RunningOutOfMemoryAnywhereLeavesNothing) {
  // Removes the table that the fixture registered, so that registering it again is among the steps
  // that can run out of memory.
  DRVR_free_all(gsv);
  test::FailEachAllocation(state, [&](const test::ScopedFault& fault) {
    const bool opened = DRVR_register_table(gsv, {"linked", "IOFILTER", entries}) == kOk && open("linked") != nullptr;
    // The root heap's reserve may make up for a page that was refused.
    EXPECT_TRUE(opened || fault.struck());
    EXPECT_EQ(opened, !state.reported(msg::kDriverNoMemory));
    // An open that succeeds although an allocation was refused must at least have warned that
    // memory is low.
    EXPECT_TRUE(!opened || !fault.struck() || state.reported(msg::kMemoryLow)) << state.text();
    state.clear_messages();
    // Brings every round back to a state without tables; otherwise the next registration would be
    // refused as a duplicate.
    DRVR_free_all(gsv);
  });
}

TEST_F(Drivers, ADriverLoadsFromASharedObjectAndUsesTheServices) {
  const std::size_t blocks = state.blocks_in_use();
  DriverHandle* driver = open(kSampleLibrary + ":sample last", "CMap");
  ASSERT_NE(driver, nullptr) << state.text();
  EXPECT_EQ(state.messages().back().level, MessageLevel::kStatus);
  // The text is put together inside the shared object: its last argument and the count of its
  // words, the driver's name included.
  EXPECT_EQ(state.text_of(msg::kDriverNotice), "last of 2 (CMap driver sample)");
  EXPECT_EQ(DRVR_release(gsv, driver), kOk);
  EXPECT_EQ(state.blocks_in_use(), blocks);
}

TEST_F(Drivers, ATableFromASharedObjectStaysLoaded) {
  // Cuts the file suffix off, so the library must be found without it.
  const std::string without_suffix = kSampleLibrary.substr(0, kSampleLibrary.rfind('.'));
  const std::uint8_t* table = CMAP_find_import(gsv, (without_suffix + ":sample").c_str());
  ASSERT_NE(table, nullptr) << state.text();
  // The table lies inside the shared object, so this read works only while the object stays
  // loaded.
  EXPECT_EQ(table[1], 42);
}

TEST_F(Drivers, ALibraryLoadsWithAllItsEntriesOrNotAtAll) {
  void* addresses[2] = {};
  void* library = nullptr;
  // The number is the byte offset at which the address is stored, so one pointer's size fills
  // addresses[1]. An empty entry ends the list.
  const LibraryEntry present[] = {{"sample", sizeof(void*)}, {}};
  ASSERT_EQ(DRVR_dll_load(gsv, ZUM_SAMPLE_DRIVER, present, &library, addresses), kOk);
  EXPECT_NE(addresses[1], nullptr);
  EXPECT_EQ(DRVR_dll_free(gsv, library), kOk);

  const LibraryEntry partly[] = {{"sample", 0}, {"absent", 0}, {}};
  EXPECT_EQ(DRVR_dll_load(gsv, ZUM_SAMPLE_DRIVER, partly, &library, addresses), kFailed);
  // The variable still held the earlier library, so null shows that the failed load cleared it.
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(state.codes().back(), msg::kLibraryNotLoaded);
}

TEST_F(Drivers, TheUtilityVectorTakesCArguments) {
  const UtilityVector& utilities = *gsv->utilities;
  utilities.report(gsv, 2, msg::kFormatted, "%s %*d", "a", 3, 7);
  // The bare number must find the same message text as the full code does.
  utilities.report(gsv, 2, static_cast<std::uint16_t>(msg::kLinkedLibraryUnknown.code), 5);
  EXPECT_EQ(state.take_text(), "a   7\nThere is no linked-in driver library number 5\n");

  // Without file services the call through the vector must still return, with 0 and a message.
  gsv->file_services = nullptr;
  EXPECT_EQ(utilities.files.open(gsv, "x", 0), 0U);
  EXPECT_THAT(state.take_text(), testing::HasSubstr("file layer"));
}

}  // namespace
}  // namespace zum
