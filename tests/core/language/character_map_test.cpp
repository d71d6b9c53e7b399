/*
 * Converts texts through character maps into scoped results, callers' buffers and arrays. The
 * fixture registers two maps made of tables and one made of routines, which open() finds by name
 * and imported() runs on a whole text. The last test sets the output map instead, which lives in
 * the shared global state and is ruled by levels.
 */
#include "core/language/character_map.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/drivers/driver.h"
#include "core/language/language.h"
#include "messages/languages.h"
#include "support/test_state.h"

namespace zum {
namespace {

// Doubles every character and refuses a '!'. It converts another text meanwhile, as a second thread might.
template <typename Size>
std::int16_t Double(void* app_data, char* out, const char* text, Size size) {
  if (std::strchr(text, '!') != nullptr) return kFailed;
  const std::size_t length = 2 * std::strlen(text);
  for (std::size_t i = 0; i < std::min<std::size_t>(length, size); ++i)
    out[i] = text[i / 2];
  // A result buffer shared between conversions would be overwritten here while the outer one is
  // still under way.
  const ScopedImport other(static_cast<GlobalState*>(app_data), nullptr, "another text");
  // This is the size the whole result needs with its terminator, however little was written: 7 for
  // "xyz".
  return static_cast<std::int16_t>(length + 1);
}

class CharacterMaps : public testing::Test {
 protected:
  CharacterMaps() {
    // Import gives upper case and export lower case, so a result shows which direction was taken.
    const DriverEntry tables[] = {{"ImportTable", gsv->language.ToupperTable},
                                  {"ExportTable", gsv->language.TolowerTable}};
    const DriverEntry routines[] = {{"Import", Double<std::int16_t>}, {"ExportHuge", Double<std::int32_t>}};
    const DriverTable maps[] = {{"case", "CMap", tables}, {"other", "CMap", tables}, {"double", "CMap", routines}};
    EXPECT_EQ(DRVR_register_tables(gsv, maps), kOk);
  }

  CMap* open(const char* name) {
    CMap* map = nullptr;
    EXPECT_EQ(CMAP_open(gsv, name, &map), kOk);
    return map;
  }
  std::string imported(const char* name, const std::string& text) {
    const ScopedImport result(gsv, open(name), text.c_str());
    return result.failed() ? "<failed>" : result.get();
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(CharacterMaps, TextsOfAnyLengthAreConverted) {
  // An empty name opens no map and still succeeds; a null map passes text through unchanged.
  EXPECT_EQ(open(""), nullptr);
  EXPECT_EQ(imported("", "abc"), "abc");
  EXPECT_EQ(imported("double", "abc"), "aabbcc");
  EXPECT_EQ(imported("double", "a!"), "<failed>");
  for (const std::size_t length : {0, 1023, 1024, 3000}) {
    EXPECT_EQ(imported("case", std::string(length, 'a')), std::string(length, 'A'));
    EXPECT_EQ(imported("double", std::string(length, 'a')), std::string(2 * length, 'a'));
  }
  // A longer table result is cut to kMaxHeapBlock - 1 characters, not refused.
  EXPECT_EQ(imported("case", std::string(40'000, 'a')), std::string(kMaxHeapBlock - 1, 'A'));
}

TEST_F(CharacterMaps, ACallersBufferTakesWhatFits) {
  char out[4];
  std::size_t needed = 0;
  // The count includes the terminator: three letters and a zero fill the four bytes.
  EXPECT_EQ(CMAP_export_into(gsv, open("case"), out, "ABCDEF", sizeof out), 4U);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(CMAP_export_huge(gsv, open("double"), out, "xyz", sizeof out, &needed), 4U);
  EXPECT_STREQ(out, "xxy");
  EXPECT_EQ(needed, 7U);
  EXPECT_EQ(CMAP_import_huge(gsv, open("double"), out, "q", sizeof out), 3U);
  // A null text converts like an empty one, to a lone terminator, while a refusal or a size of 0
  // gives 0.
  EXPECT_EQ(CMAP_import_into(gsv, open("double"), out, nullptr, sizeof out), 1U);
  EXPECT_EQ(CMAP_import_into(gsv, open("double"), out, "!", sizeof out), 0U);
  EXPECT_EQ(CMAP_import_into(gsv, nullptr, out, "a", 0), 0U);
}

TEST_F(CharacterMaps, AnArrayIsConvertedWhollyOrNotAtAll) {
  const char* const texts[] = {"a", nullptr, "b!"};
  char** converted = nullptr;
  Heap* heap = nullptr;
  ASSERT_EQ(CMAP_convert_array(gsv, open("case"), MapDirection::kImport, texts, &converted, &heap), kOk);
  EXPECT_STREQ(converted[0], "A");
  EXPECT_EQ(converted[1], nullptr);
  EXPECT_STREQ(converted[2], "B!");

  CMap* refusing = open("double");
  const std::size_t blocks = state.blocks_in_use();
  // "a" converts before "b!" is refused, so the block count shows that the finished part is given
  // back.
  EXPECT_EQ(CMAP_convert_array_into(gsv, refusing, MapDirection::kImport, texts, heap, &converted), kFailed);
  EXPECT_EQ(state.blocks_in_use(), blocks);
  HEAP_destroy(gsv, heap);
}

TEST_F(CharacterMaps, TheOutputMapGivesWayOnlyToAHigherLevel) {
  // kOk does not mean that the map was installed: at this level the name stays null.
  ASSERT_EQ(STR_set_charmap(gsv, "other", CharmapLevel::kOptionsRecord), kOk);
  EXPECT_EQ(STR_charmap_name(gsv), nullptr);
  EXPECT_EQ(STR_set_charmap(gsv, "absent", CharmapLevel::kStartupOption), kFailed);
  EXPECT_TRUE(state.reported(msg::kCharmapNotFound));
  ASSERT_EQ(STR_set_charmap(gsv, "case", CharmapLevel::kStartupOption), kOk);
  // This is accepted too, but the map set by the start-up option stays.
  ASSERT_EQ(STR_set_charmap(gsv, "other", CharmapLevel::kPreference), kOk);
  EXPECT_STREQ(STR_charmap_name(gsv), "case");
  EXPECT_EQ(gsv->language.charmap_export[int{'A'}], 'a');
}

}  // namespace
}  // namespace zum
