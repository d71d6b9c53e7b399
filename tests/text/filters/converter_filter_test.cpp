/*
 * Checks how the external converter is searched for, loaded and given its options. The tests copy
 * a small sample converter into folders under a temporary directory, which serves both as the
 * parent of the common path and as the source of PATH. found() asks for the chosen folder alone,
 * while run() makes the filter and reads what the converter answers.
 */
#include "text/filters/converter_filter.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "core/streams/memory_stream.h"
#include "messages/filters.h"
#include "storage/files/finder.h"
#include "support/stream_reading.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

class ConverterFilter : public testing::Test {
 protected:
  ConverterFilter() {
    EXPECT_EQ(IO_set_common_path(gsv, directory / "common"), kOk);
    // PATH holds a folder that does not exist and then one with a blank in its name. The variable
    // belongs to the whole process; its old value was saved when the members were initialised, and
    // the destructor puts it back.
    setenv("PATH", (directory / "empty:" + directory / "with blank").c_str(), 1);
  }
  ~ConverterFilter() override { setenv("PATH", path_variable.c_str(), 1); }

  void install(const std::string& folder) {
    std::filesystem::create_directories(directory / folder);
    // copy_file throws if the target exists, so a folder can be installed once per test.
    std::filesystem::copy_file(ZUM_SAMPLE_CONVERTER, directory / folder + "/kvauto02.so");
  }

  std::string found() {
    PathBuffer path;
    return FltAutoFindDir(gsv, &path) == kOk ? path.c_str() : "none";
  }

  std::string run(const char* command) {
    ScopedDstr filter(gsv);
    if (DstrFilterNew(gsv, command, filter.out()) != kOk) return "not made";
    EXPECT_TRUE(DstrFilterWantsFile(filter.get()));
    // The upstream carries a file's name, not its contents, as the filter has just said it wants a
    // file.
    EXPECT_EQ(DstrMemNew(gsv, "a.doc", DstrMemMode::kBorrow, &filter->upstream), kOk);
    return ReadAll(gsv, filter.get());
  }

  const std::string path_variable = getenv("PATH");
  TempDir directory;
  TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(ConverterFilter, PrefersTheInstallationToThePathVariable) {
  // A folder of the right name does not count here while it lacks the converter.
  directory.write("kvflt120/other", "");
  EXPECT_EQ(found(), "none");
  EXPECT_EQ(run("auto"), "not made");
  EXPECT_THAT(state.take_codes(), testing::ElementsAre(msg::kConverterNotFound));

  // The folders go from least to most preferred. Earlier copies stay in place, so each new one
  // must win over all before it.
  for (const char* better : {"with blank/filters", "with blank/kvflt120", "_nti31/filters", "filters", "kvflt120"}) {
    install(better);
    EXPECT_EQ(found(), directory / better);
  }
}

TEST_F(ConverterFilter, LoadsTheEntryOfEachFilterWithItsOptions) {
  install("with blank/filters");
  EXPECT_EQ(run("a"), "<text>a.doc");
  // The sample echoes its last option, hence "-y" without "-x"; the case of the name and the extra
  // blanks make no difference.
  EXPECT_EQ(run("AUTO  -x   -y"), "<text-y>a.doc");
  EXPECT_EQ(run("autoicf"), "<icf>a.doc");
  // Repeated to show that a second use greets afresh and carries nothing over from the first.
  EXPECT_EQ(run("autoicf"), "<icf>a.doc");
}

TEST_F(ConverterFilter, AnEmptyPlatformFolderIsChosenAndFailsToLoad) {
  install("with blank/filters");
  // Unlike kvflt120 above, this folder is chosen even without a converter in it, and hides the
  // working one on PATH.
  directory.write("_nti31/filters/other", "");
  EXPECT_EQ(found(), directory / "_nti31/filters");
  EXPECT_EQ(run("auto"), "not made");
}

}  // namespace
}  // namespace zum::test
