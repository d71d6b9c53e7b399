// The words by which files name the types of requests and of batches.
#include <algorithm>
#include <array>

#include "collection/queue/batch.h"
#include "collection/queue/request.h"
#include "core/base/flags.h"

namespace zum {
namespace {

// Both are indexed by the type.
constexpr auto kSubmitVerbs =
    std::to_array<std::string_view>({"ADD", "DEL", "CLEAN", "WORDS", "DELBYID", "BULKADD", "ABOUT", "BACKUP", "UPDATE",
                                     "", "PURGE", "BULKUPDATE", "BULKDELETE"});
// The order differs from that of the requests, so a number from one table must not be looked up in
// the other: DEL is 1 there and 2 here. A new type needs its word at the place of its number.
constexpr auto kWorkVerbs = std::to_array<std::string_view>({"ADD", "MRG", "DEL", "CLEAN", "OPT", "LOGCLEAN", "WORDS",
                                                             "DELBYID", "BULKADD", "ABOUT", "BACKUP", "UPDATE", "",
                                                             "PURGE", "SQUEEZE", "DEFRAG", "BULKUPDATE", "BULKDELETE"});

template <typename Type, typename Verbs>
std::string_view VerbOf(const Verbs& verbs, Type type) {
  // A number past the table's end gives an empty word, the same answer as for a type whose entry
  // is empty.
  return ToNumber(type) < verbs.size() ? verbs[ToNumber(type)] : std::string_view();
}

template <typename Type, typename Verbs>
std::optional<Type> TypeOf(const Verbs& verbs, std::string_view verb) {
  const auto found = std::find(verbs.begin(), verbs.end(), verb);
  // Without the first test an empty word would match the table's empty entry and come back as type
  // 9 for a request or 12 for a batch.
  if (verb.empty() || found == verbs.end()) return std::nullopt;
  return static_cast<Type>(found - verbs.begin());
}

}  // namespace

std::string_view SubmitVerb(SubmitType type) { return VerbOf(kSubmitVerbs, type); }
std::optional<SubmitType> SubmitTypeOf(std::string_view verb) { return TypeOf<SubmitType>(kSubmitVerbs, verb); }

std::string_view WorkVerb(WorkType type) { return VerbOf(kWorkVerbs, type); }
std::optional<WorkType> WorkTypeOf(std::string_view verb) { return TypeOf<WorkType>(kWorkVerbs, verb); }

}  // namespace zum
