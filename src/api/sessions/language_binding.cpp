/*
 * Lets a driver stand in for parts of the instance's language. `LngBind` opens the driver, saves
 * the slots that it will replace and installs a table in which data comes straight from the driver
 * and routines are forwarders defined here. Each forwarder goes through `Call`, which looks the
 * driver up in the root at every use. A binding therefore works only while the root and its driver
 * exist, and `LngUnbind` must restore the saved slots before it releases the driver.
 */
#include "api/sessions/language_binding.h"

#include <algorithm>
#include <array>
#include <utility>

#include "collection/handles/root.h"
#include "core/drivers/driver.h"
#include "core/language/language.h"
#include "core/tasks/gate.h"

namespace zum {
namespace {

// Indexes `DriverHandle::entries`, which `DRVR_open` fills by `kEntryNames`. Both lists must keep
// the same order and length.
enum Entry {
  kCtype,
  kToupper,
  kTolower,
  kSort,
  kUppercpy,
  kStemcpy,
  kSoundex,
  kSoundexStr,
  kStrcmp,
  kStrncmp,
  kStricmp,
  kStrnicmp
};
constexpr std::array kEntryNames = {"CtypeTable", "ToupperTable", "TolowerTable", "SortTable", "Uppercpy", "Stemcpy",
                                    "Soundex",    "SoundexStr",   "Strcmp",       "Strncmp",   "Stricmp",  "Strnicmp"};

// The entry's signature is deduced from the arguments, behind a leading `AppData`. The exact type
// passed at each call site is thus part of the driver's interface: a plain `int` in place of a
// `Short` result would call the entry under a wrong type.
template <typename... Args>
int Call(GlobalState* gsv, Entry entry, Args... args) {
  const DriverHandle* driver = gsv->root->language_driver;
  return XcbCall(gsv, driver->entries[entry].as<std::int16_t (*)(void*, Args...)>(), driver->AppData, args...);
}

// Drivers take 16-bit counts. A size of 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t Short(std::size_t size) { return static_cast<std::int16_t>(std::min<std::size_t>(size, INT16_MAX)); }

int LngUppercpy(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return Call(gsv, kUppercpy, out, word, Short(size));
}
int LngStemcpy(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return Call(gsv, kStemcpy, out, word, Short(size));
}
int LngStrcmp(GlobalState* gsv, const char* a, const char* b) { return Call(gsv, kStrcmp, a, b); }
int LngStricmp(GlobalState* gsv, const char* a, const char* b) { return Call(gsv, kStricmp, a, b); }
int LngStrncmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return Call(gsv, kStrncmp, a, b, Short(count));
}
int LngStrnicmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return Call(gsv, kStrnicmp, a, b, Short(count));
}

std::uint32_t LngSoundex(GlobalState* gsv, const char* word) {
  // A driver that writes no key leaves 0.
  std::uint32_t key = 0;
  Call(gsv, kSoundex, word, &key);
  return key;
}

// Other threads may be in the library while the driver writes.
const char* LngSoundexStr(GlobalState* gsv, std::uint32_t key) {
  decltype(LanguageBlock::soundex_text) text{};
  Call(gsv, kSoundexStr, key, text.data());
  // Ends the text even if the driver filled the whole buffer. The result points into the shared
  // block, so the next call overwrites it.
  text.back() = '\0';
  return (gsv->language_block->soundex_text = text).data();
}

// What `from` has of the slots that a driver can fill, where `driver` fills them.
LngRecord SlotsOf(const DriverHandle& driver, const LngRecord& from) {
  // Slots without a driver entry keep the default of `LngRecord`. The same filter picks what is
  // saved and what is installed, so the slots put back are the ones that were replaced.
  LngRecord record;
  const auto take = [&](Entry entry, auto slot) {
    if (driver.entries[entry]) record.*slot = from.*slot;
  };
  take(kCtype, &LngRecord::CtypeTable);
  take(kToupper, &LngRecord::ToupperTable);
  take(kTolower, &LngRecord::TolowerTable);
  take(kSort, &LngRecord::SortTable);
  take(kUppercpy, &LngRecord::Uppercpy);
  take(kStemcpy, &LngRecord::Stemcpy);
  take(kSoundex, &LngRecord::Soundex);
  take(kSoundexStr, &LngRecord::SoundexStr);
  take(kStrcmp, &LngRecord::Strcmp);
  take(kStrncmp, &LngRecord::Strncmp);
  take(kStricmp, &LngRecord::Stricmp);
  take(kStrnicmp, &LngRecord::Strnicmp);
  return record;
}

LngRecord LngTable(const DriverHandle& driver) {
  const auto table = [&](Entry entry) { return driver.entries[entry].as<const std::uint8_t*>(); };
  // Names every forwarder and leaves it to `SlotsOf` to drop those without an entry. The order is
  // that of the fields in `LngRecord`, as C++ demands of such initialisers, hence `Stemcpy` before
  // `Uppercpy`.
  return SlotsOf(driver, {.CtypeTable = table(kCtype),
                          .ToupperTable = table(kToupper),
                          .TolowerTable = table(kTolower),
                          .SortTable = table(kSort),
                          .Stemcpy = LngStemcpy,
                          .Uppercpy = LngUppercpy,
                          .Soundex = LngSoundex,
                          .SoundexStr = LngSoundexStr,
                          .Strcmp = LngStrcmp,
                          .Strncmp = LngStrncmp,
                          .Stricmp = LngStricmp,
                          .Strnicmp = LngStrnicmp});
}

}  // namespace

StatusCode LngBind(RootObject* root, const char* driver_name) {
  if (driver_name == nullptr || *driver_name == '\0') return kOk;
  GlobalState* gsv = root->gsv;
  ZUM_TRY(DRVR_open(gsv, driver_name, "Lng", kEntryNames, &root->language_driver));
  // Has to come before `STR_set_language` changes `gsv->language`. Should that call fail, the
  // driver is already in the root, and `LngUnbind` undoes the binding.
  root->own_language = SlotsOf(*root->language_driver, gsv->language);
  return STR_set_language(gsv, LngTable(*root->language_driver));
}

void LngUnbind(RootObject* root) {
  if (root->language_driver == nullptr) return;
  GlobalState* gsv = root->gsv;
  STR_set_language(gsv, root->own_language);
  // A language that could not stem has nothing to put in the forwarder's place.
  if (gsv->language.Stemcpy == LngStemcpy) gsv->language.Stemcpy = nullptr;
  // Comes last, because until the language is restored its tables may lie in the driver's memory.
  DRVR_release(gsv, std::exchange(root->language_driver, nullptr));
}

}  // namespace zum
