/*
 * Wraps the library's C calls in functions that return plain C++ values. Result records are copied
 * from and then freed before a function returns, so callers have nothing to free but the
 * `TestSearch` itself. `Require` turns a failed call into an exception, except where the status is
 * itself of interest to the test.
 */
#include "support/search_fixture.h"

#include <stdexcept>
#include <string_view>

namespace zum::test {
namespace {

void Require(ZumStatus status, const char* call) {
  // The brackets make a `std::string` first, since two C strings can't be added.
  if (status != ZUM_OK) throw std::runtime_error(call + (" gave " + std::to_string(status)));
}

}  // namespace

TestSearch::TestSearch(ZumSession session, const char* query, const Adjust& adjust) : session_(session) {
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  // Runs after the query is set, so it can replace that too. The status is then kept for the test
  // to check instead of being thrown.
  if (adjust) adjust(args);
  status_ = ZumSearchNew(session, &search_, &args);
  if (!adjust) Require(status_, "ZumSearchNew");
}

ZumSearchGetInfoResult TestSearch::info() const {
  const auto args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  ZumSearchGetInfoResult* result = nullptr;
  Require(ZumSearchGetInfo(search_, &args, &result), "ZumSearchGetInfo");
  // A shallow copy: its numbers outlive the free below, but pointers in it must not be followed.
  const ZumSearchGetInfoResult copy = *result;
  Require(ZumSearchGetInfoFree(result), "ZumSearchGetInfoFree");
  return copy;
}

std::vector<ZumDocId> TestSearch::documents() const {
  std::vector<ZumDocId> documents(info().result_count);
  std::int32_t position = 0;
  for (ZumDocId& document : documents)
    Require(ZumSearchNthToDocId(search_, position++, &document, nullptr), "ZumSearchNthToDocId");
  return documents;
}

std::vector<std::string> TestSearch::keys() const {
  std::vector<std::string> keys;
  for (const ZumDocId document : documents())
    keys.push_back(KeyOf(session_, document));
  return keys;
}

std::vector<int> TestSearch::scores() const {
  std::vector<int> scores(info().result_count);
  std::int32_t position = 0;
  for (int& score : scores) {
    // The call writes a byte, which is widened to `int` so that scores compare and print as
    // numbers, not characters.
    std::uint8_t byte = 0;
    Require(ZumSearchNthToDocId(search_, position++, nullptr, &byte), "ZumSearchNthToDocId");
    score = byte;
  }
  return scores;
}

std::string KeyOf(ZumSession session, ZumDocId document) {
  auto args = ZUM_RECORD_INIT(ZumDocMapArgs);
  args.document = document;
  ZumDocMapResult* result = nullptr;
  Require(ZumDocMap(session, &args, &result), "ZumDocMap");
  // Copied before the record that holds it is freed.
  std::string key = result->key;
  Require(ZumDocMapFree(result), "ZumDocMapFree");
  return key;
}

// Writes the number in base 15 with the letters as digits, highest place first: 17 is 0, 1, 2 and
// gives "bcf". From 3375 on the words repeat, and a negative number would index outside the
// letters.
std::string Letters(int number) {
  constexpr std::string_view kLetters = "bcfghjkmnpqvwxz";
  std::string word;
  for (int place = 0; place < 3; ++place, number /= static_cast<int>(kLetters.size()))
    word.insert(word.begin(), kLetters[number % kLetters.size()]);
  return word;
}

// Both parts have a fixed width, so different pairs can't run together into one word. Key 1 and
// version 2 give "verbbcqbbf".
std::string VersionWord(int key, int version) { return "ver" + Letters(key) + "q" + Letters(version); }

std::string QueryMapText(ZumSession session, const std::vector<ZumQueryMapEntry>& entries, std::uint32_t mode) {
  std::vector<const ZumQueryMapEntry*> list;
  for (const ZumQueryMapEntry& entry : entries)
    list.push_back(&entry);
  auto args = ZUM_RECORD_INIT(ZumQueryMapArgs);
  args.mode = mode;
  // The count has 16 bits, so at most 65535 entries can be passed.
  args.entry_count = static_cast<std::uint16_t>(list.size());
  args.entries = list.data();
  ZumQueryMapResult* result = nullptr;
  const ZumStatus status = ZumQueryMap(session, &args, &result);
  // Decided by the record, not the status, so a query that comes with another status is still
  // returned and freed.
  if (result == nullptr) return std::to_string(status);
  std::string text = result->query;
  Require(ZumQueryMapFree(result), "ZumQueryMapFree");
  return text;
}

}  // namespace zum::test
