/*
 * Turns the entries of a policy file into modes in the collection's list. `CdbPolicyRead` loads
 * the file by the schema and passes each entry to `AddMode`, which copies a built-in base mode,
 * lets a `ModeReader` change the copy, and links it in only afterwards. An entry can therefore
 * inherit from modes that stand before it in the file, but not from later ones. The built-in modes
 * must already be in the list.
 */
#include "collection/policy/policy_file.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "collection/policy/modes.h"
#include "collection/policy/policy_keys.h"
#include "core/runtime/message.h"
#include "messages/collection_files.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/config/cdb.h"

namespace zum {
namespace {

using enum PolicyKey;

// Ties a key to the field it sets. The alternative held by the variant carries the field's type,
// from which `set_fields` picks the right conversion.
struct FieldKey {
  PolicyKey key;
  std::variant<bool PolicyMode::*, std::int16_t PolicyMode::*, std::uint16_t PolicyMode::*, std::uint32_t PolicyMode::*>
      field;
};

// A key without a row here sets no field directly. The three part counts are missing because they
// must first be made to agree, the keys that `derive` reads because they act on several fields or
// in a fixed order, and `kWithoutEffect` because it is meant to be ignored.
constexpr FieldKey kFields[] = {
    {kGoalDocs, &PolicyMode::goaldocs},
    {kInstancesFloor, &PolicyMode::instances_floor},
    {kInstancesCeiling, &PolicyMode::instances_ceiling},
    {kVerifyOnSubmit, &PolicyMode::verify_on_submit},
    {kErrorOnBadUpdate, &PolicyMode::error_on_bad_update},
    {kKeepRevisions, &PolicyMode::keep_revisions},
    {kReadOnly, &PolicyMode::read_only},
    {kDisableLocking, &PolicyMode::disable_locking},
    {kMergeParts, &PolicyMode::merge_parts},
    {kDefragmentParts, &PolicyMode::defragment_parts},
    {kCompressDeletedDocs, &PolicyMode::compress_deleted_docs},
    {kSpanningIndex, &PolicyMode::spanning_index},
    {kMaxDocs, &PolicyMode::merge_maxdocs},
    {kMinDocs, &PolicyMode::merge_mindocs},
    {kMergeFully, &PolicyMode::merge_fully},
    {kWorkInterval, &PolicyMode::work_interval},
    {kEstWorkLength, &PolicyMode::est_work_length},
    {kHousekeepingInterval, &PolicyMode::housekeeping_interval},
    {kMaintenanceInterval, &PolicyMode::maintenance_interval},
    {kMinDiskFree, &PolicyMode::min_disk_free},
    {kDiskFreeInterval, &PolicyMode::disk_free_interval},
    {kMaxNewDocs, &PolicyMode::max_new_docs},
    {kLockRetryCount, &PolicyMode::lock_retry_count},
    {kGeneralRetryCount, &PolicyMode::general_retry_count},
    {kMaxNewWork, &PolicyMode::max_new_work},
    {kHousekeepingAge, &PolicyMode::housekeeping_age},
    {kPermissions, &PolicyMode::permissions},
    {kMinLogSize, &PolicyMode::min_log_size},
    {kMaxLogSize, &PolicyMode::max_log_size},
};

constexpr std::int16_t kMostMergedParts = 64;
constexpr std::int16_t kFewestMergedParts = 2;

/// A narrow field takes the nearest value that it can hold; one of 32 bits takes -1 as "never".
template <typename Field>
Field Narrowed(std::int32_t value) {
  if constexpr (sizeof(Field) == sizeof(std::int16_t)) {
    using Limits = std::numeric_limits<Field>;
    // Any negative number becomes the largest value of an unsigned field: -1 gives 65535, where
    // the clamp alone would give 0. A signed field takes 70000 as 32767.
    if (std::is_unsigned_v<Field> && value < 0) return Limits::max();
    return static_cast<Field>(std::clamp<std::int32_t>(value, Limits::min(), Limits::max()));
  } else {
    // A `bool` also comes this way and is true for any number but 0.
    return static_cast<Field>(value);
  }
}

/// How often a number can be halved before it is 1 or less.
int Halvings(std::uint32_t number) { return number > 1 ? static_cast<int>(std::bit_width(number)) - 1 : 0; }

/// Applies one entry "mode" of the file to a new mode.
class ModeReader {
 public:
  ModeReader(GlobalState* gsv, const CollectionHandle* collection, const char* path, PolicyMode* mode)
      : gsv_(gsv), collection_(collection), path_(path), mode_(*mode) {}

  void read(const CdbEntry& entry) {
    // The order decides which value wins. Derived values come first, so that explicit keys
    // override them; then the keys inside blocks; last those directly in the mode, which override
    // the same keys in a block.
    derive(entry);
    for (const CdbEntry& block : entry.entries())
      set_fields(block);
    set_fields(entry);

    // This precedes `settle_max_parts`, which turns both flags off again when no parts may be
    // merged.
    if (mode_.merge_fully) mode_.merge_parts = true;
    // The minimum is settled first because it may supply a maximum for the next step. The goal
    // comes last, as it is compared with both.
    settle_min_parts();
    settle_max_parts();
    settle_goal_parts();
    clamp_sizes();
    clamp_housekeeping_age();
    if (collection_->state == CollectionState::kOldVersion) clamp_to_old_version();
  }

 private:
  // `value` takes no part in deducing `Field`, so an argument of another integer type is converted
  // to the type of the field. The warning is given only when the value really changes.
  template <typename Field>
  void mend(Field* field, std::type_identity_t<Field> value, const char* key) const {
    if (*field == value) return;
    *field = value;
    MSG_report(gsv_, MessageLevel::kWarning, msg::kPolicyValueChanged, path_, key, value);
  }

  // Tells an absent key from one that is given as 0. A negative number comes out as a very large
  // unsigned one.
  static std::optional<std::uint32_t> given(const CdbEntry& entry, PolicyKey key) {
    const CdbEntry* found = entry.first(key);
    return found != nullptr ? std::optional(static_cast<std::uint32_t>(found->number())) : std::nullopt;
  }

  void derive(const CdbEntry& entry) {
    constexpr std::uint32_t kDerivedCeiling = 500000;
    constexpr std::uint32_t kInstancesPerTypicalByte = 10;
    constexpr std::uint32_t kLeastLatency = 10;

    // Inheriting replaces all values of the mode, so it has to come before anything else is set.
    if (const char* parent = entry.text_of(kInherit)) inherit(parent);
    if (auto size = given(entry, kPartitionMaxSize)) {
      // This mends the local copy, so the three fields below all get the limited size. A size of
      // -1 reads as 4294967295 and ends at `kMaxPartitionDocuments`.
      mend(&*size, std::min<std::uint32_t>(*size, kMaxPartitionDocuments), "partition_max_size");
      mode_.max_new_docs = mode_.goaldocs = mode_.merge_maxdocs = static_cast<std::uint16_t>(*size);
    }
    const auto typical_size = given(entry, kTypicalDocumentSize);
    if (typical_size && *typical_size != 0) {
      mode_.typical_document_size = *typical_size;
      mode_.instances_ceiling = kDerivedCeiling;
      // A typical size of 2000 gives a floor of 20000.
      mode_.instances_floor = kInstancesPerTypicalByte * *typical_size;
    }
    const auto throughput = given(entry, kDocumentThroughput);
    const auto latency = given(entry, kDocumentLatency);
    if (throughput) mode_.document_throughput = *throughput;
    if (latency) {
      // The value is stored as given before it is mended, so that the comparison in `mend` sees
      // the file's number: 5 becomes 10, with a warning.
      mode_.document_latency = *latency;
      mend(&mode_.document_latency, std::max(*latency, kLeastLatency), "document_latency");
    }
    // One of the two is enough; the other then comes from the base or inherited mode.
    if (throughput || latency) derive_timings();
    if (throughput || typical_size) derive_part_counts();
    mode_.maintenance_interval = given(entry, kMaintenanceWorkInterval).value_or(mode_.maintenance_interval);
  }

  void inherit(const char* name) {
    // An unknown parent costs only a warning, and the mode goes on with the values of its base.
    if (const PolicyMode* parent = IdxModeFind(gsv_, collection_, name)) {
      MdeInherit(&mode_, *parent);
    } else {
      MSG_report(gsv_, MessageLevel::kWarning, msg::kPolicyParentUnknown, name);
    }
  }

  // The throughput is in documents an hour, so a number of documents times 3600 over it is a time.
  void derive_timings() {
    constexpr std::uint32_t kStepSpan = 3000;
    constexpr std::uint32_t kAgeSpan = 180000;
    constexpr std::uint32_t kLongestAge = 900;
    constexpr std::uint32_t kMostDocumentsPerAge = 200;
    constexpr std::uint32_t kBusyAge = 120;
    constexpr std::uint32_t kLeastBusyLatency = 40;

    // Keeps the divisions below from dividing by zero; the stored throughput stays 0.
    const std::uint32_t throughput = std::max(mode_.document_throughput, 1U);
    const std::uint32_t latency = mode_.document_latency;
    const std::uint32_t usual_age = kAgeSpan / throughput;
    // With a throughput of 1000 and a latency of 300, `usual_age` is 180, the work interval is
    // min(100, 3) = 3 and the housekeeping age starts at 900.
    mode_.work_interval = std::min(latency / 3, kStepSpan / throughput);
    mode_.housekeeping_age = 3 * latency > usual_age ? 3 * latency : std::min(usual_age, kLongestAge);
    // Continuing that example, 1000 * 900 / 3600 = 250 documents arrive within one age, which is
    // over 200. The latency is lowered to max(60, 40) = 60, the age becomes min(180, 120) = 120,
    // and the housekeeping interval 60.
    if (throughput * mode_.housekeeping_age / kSecondsPerHour > kMostDocumentsPerAge) {
      if (latency > kBusyAge) {
        mend(&mode_.document_latency, std::max(usual_age / 3, kLeastBusyLatency), "document_latency");
      }
      mode_.housekeeping_age = std::min(3 * mode_.document_latency, kBusyAge);
    }
    mode_.housekeeping_interval = mode_.housekeeping_age / 2;
  }

  void derive_part_counts() {
    constexpr std::uint32_t kSizeUnit = 4096;
    constexpr int kLeastMaxParts = 8;
    constexpr int kLeastGoalParts = 4;
    const auto even = [](int count) { return static_cast<std::int16_t>(count & ~1); };

    // The count grows with the logarithm of the throughput and shrinks with that of the document
    // size. A throughput of 1000 halves 9 times, and a size of 16384 is 4 units, which halve
    // twice: 4 * 9 / (2 + 1) = 12 parts at most, with a goal of max(3, 4) = 4. The 1 added to the
    // divisor keeps it above zero.
    const int parts = 4 * Halvings(mode_.document_throughput) / (Halvings(mode_.typical_document_size / kSizeUnit) + 1);
    mode_.merge_maxparts = even(std::max(parts, kLeastMaxParts));
    mode_.merge_goalparts = even(std::max(mode_.merge_maxparts / 4, kLeastGoalParts));
  }

  void set_fields(const CdbEntry& container) {
    for (const CdbEntry& entry : container.entries()) {
      // Part counts are only noted here. A later entry replaces an earlier one, and a negative one
      // withdraws it.
      if (entry.is(kMinParts)) min_parts_ = part_count(entry);
      if (entry.is(kMaxParts)) max_parts_ = part_count(entry);
      if (entry.is(kGoalParts)) goal_parts_ = part_count(entry);
      for (const FieldKey& row : kFields) {
        if (!entry.is(row.key)) continue;
        std::visit([&]<typename Field>(Field PolicyMode::*field) { mode_.*field = Narrowed<Field>(entry.number()); },
                   row.field);
      }
    }
  }

  /// A negative count is none.
  static std::optional<std::int16_t> part_count(const CdbEntry& entry) {
    return entry.number() >= 0 ? std::optional(Narrowed<std::int16_t>(entry.number())) : std::nullopt;
  }

  void settle_min_parts() {
    if (!min_parts_) return;
    mode_.merge_minparts = *min_parts_;
    // Where the entry contradicts itself, the maximum wins: a minimum of 10 with a maximum of 5
    // becomes 2.
    if (max_parts_ && *max_parts_ < *min_parts_) {
      mend(&mode_.merge_minparts, std::min(*max_parts_, kFewestMergedParts), "merge_minparts");
    } else if (!max_parts_ && mode_.merge_maxparts < *min_parts_) {
      mend(&mode_.merge_maxparts, Narrowed<std::int16_t>(2 * *min_parts_), "merge_maxparts");
      // Noting the raised maximum makes `settle_max_parts` check it too. A minimum of 40 over an
      // inherited maximum of 32 raises that to 80, which the next step cuts to 64.
      max_parts_ = mode_.merge_maxparts;
    }
  }

  void settle_max_parts() {
    if (!max_parts_) return;
    mode_.merge_maxparts = *max_parts_;
    mend(&mode_.merge_maxparts, std::min(*max_parts_, kMostMergedParts), "merge_maxparts");
    // Only an inherited minimum is lowered here; one that the entry gives has been compared with
    // the maximum already.
    if (!min_parts_ && mode_.merge_minparts > mode_.merge_maxparts) {
      mend(&mode_.merge_minparts, std::min(mode_.merge_maxparts, kFewestMergedParts), "merge_minparts");
    }
    if (mode_.merge_maxparts == 0) mode_.merge_fully = mode_.merge_parts = false;
  }

  void settle_goal_parts() {
    if (goal_parts_) {
      // A goal that is given stays, and the range is widened to hold it: with a range of 4 to 32,
      // a goal of 40 raises the maximum to 40, and a goal of 2 lowers the minimum to 2. An
      // inherited goal is instead moved into the range.
      mode_.merge_goalparts = *goal_parts_;
      mend(&mode_.merge_maxparts, std::max(mode_.merge_maxparts, *goal_parts_), "merge_maxparts");
      mend(&mode_.merge_minparts, std::min(mode_.merge_minparts, *goal_parts_), "merge_minparts");
    } else {
      mend(&mode_.merge_goalparts, std::min(mode_.merge_goalparts, mode_.merge_maxparts), "merge_goalparts");
      mend(&mode_.merge_goalparts, std::max(mode_.merge_goalparts, mode_.merge_minparts), "merge_goalparts");
    }
  }

  void clamp_sizes() {
    // Each limit depends on the one before it: new documents are held to the goal, and the goal to
    // the maximum. Only the change of the maximum is reported.
    mend(&mode_.merge_maxdocs, std::min(mode_.merge_maxdocs, kMaxPartitionDocuments), "maxdocs");
    mode_.goaldocs = std::min(mode_.goaldocs, mode_.merge_maxdocs);
    mode_.max_new_docs = std::min({mode_.max_new_docs, mode_.goaldocs, kMaxBatchDocuments});
    mode_.max_new_work = std::min<std::uint32_t>(mode_.max_new_work, kMaxBatchDocuments);
  }

  // A file must outlast the steps of the other users that may still need it.
  void clamp_housekeeping_age() {
    // Zero and `kNeverDue` are not real times and are left alone; doubling `kNeverDue` would also
    // make no sense as a comparison.
    const auto is_set = [](std::uint32_t seconds) { return seconds != 0 && seconds != kNeverDue; };
    if (is_set(mode_.work_interval) && is_set(mode_.housekeeping_age) &&
        2 * mode_.work_interval > mode_.housekeeping_age) {
      // A work interval of 300 with an age of 500 gives an age of 900, since 600 is more than 500.
      mend(&mode_.housekeeping_age, 3 * mode_.work_interval, "housekeeping_age");
    }
  }

  void clamp_to_old_version() {
    // Maximum and goal get the same limit, so the goal stays within the maximum that `clamp_sizes`
    // gave it.
    mode_.merge_maxdocs = std::min(mode_.merge_maxdocs, kMaxOldPartitionDocuments);
    mode_.goaldocs = std::min(mode_.goaldocs, kMaxOldPartitionDocuments);
    mode_.defragment_parts = mode_.compress_deleted_docs = mode_.spanning_index = false;
  }

  GlobalState* gsv_;
  const CollectionHandle* collection_;
  const char* path_;
  PolicyMode& mode_;
  // As the entry gives them. They are made to agree once all are known.
  std::optional<std::int16_t> min_parts_;
  std::optional<std::int16_t> max_parts_;
  std::optional<std::int16_t> goal_parts_;
};

const char* BaseModeName(const CollectionHandle* collection) {
  if (collection->state == CollectionState::kDirectory) return kGenericMode;
  return collection->state == CollectionState::kOldVersion ? kCompatibilityMode : kReadOnlyMode;
}

StatusCode AddMode(GlobalState* gsv, CollectionHandle* collection, const char* path, const CdbEntry& entry) {
  const PolicyMode* older = IdxModeFind(gsv, collection, entry.text());
  // Refusing built-in names keeps the lookups of base modes reliable. The entry is skipped with
  // success, so the rest of the file is still read.
  if (older != nullptr && older->built_in) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kPolicyModeBuiltIn, entry.text());
    return kOk;
  }
  PolicyMode* mode = nullptr;
  // The base mode is found without a check for null because `MdeInit` has put all three possible
  // names in the list.
  ZUM_TRY(MdeNew(gsv, *IdxModeFind(gsv, collection, BaseModeName(collection)), entry.text(), &mode));
  // The copy took over the base's flag. Left set, it would stop a later entry from redefining this
  // mode and let `IdxModeSelect` swap it for the compatibility mode.
  mode->built_in = false;
  ModeReader(gsv, collection, path, mode).read(entry);
  MdeAdd(collection, mode);
  return kOk;
}

}  // namespace

StatusCode CdbPolicyRead(GlobalState* gsv, CollectionHandle* collection, const char* path) {
  ScopedCdb file(gsv);
  if (file.load(path, msg::kCollectionFileKind, PolicySchema(), "policy") != kOk) return kFailed;
  // The file can make the collection read-only but does not lift that state. `IdxModeSelect`
  // applies it to the mode that it makes current, so the file has to be read before the selection.
  if (file.record().boolean_of(kReadOnly)) collection->read_only = true;
  for (const CdbEntry& entry : file.record().entries(kMode))
    ZUM_TRY(AddMode(gsv, collection, path, entry));
  return kOk;
}

}  // namespace zum
