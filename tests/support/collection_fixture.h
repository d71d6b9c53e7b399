// Collections as an application makes and fills them:
//
//     TestCollection letters(session, dir, "letters");
//     const std::vector<std::string> keys = letters.add({"Dear Anna.", "Dear Bob."});
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collection/record/collection.h"
#include "support/session_fixture.h"
#include "zum/collections.h"

namespace zum::test {

/// Adding and deleting, without merging or housekeeping.
inline constexpr std::uint16_t kPlainService = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE | ZUM_SERVICE_REPAIR;

struct CollectionInfoDeleter {
  void operator()(ZumCollectionGetInfoResult* info) const;
};
using CollectionInfo = std::unique_ptr<ZumCollectionGetInfoResult, CollectionInfoDeleter>;

/// All there is to know of a collection. Throws when the call fails.
CollectionInfo InfoOf(ZumCollection collection, std::uint16_t member_depth = 0);

/// The values of its about fields, by name.
std::map<std::string, std::string> AboutOf(ZumCollection collection);

/// Copies the installation's style to `dir`/`name`, with these files in place of its own, and returns the path for
/// `style_directory`. The keys are extensions: `{{"plc", "$control: 1 ..."}}`.
std::string MakeStyle(const TempDir& dir, const std::string& name, const std::map<std::string, std::string>& files);

/// Submits the items to the collection as one submission of `kind`, run at once unless `queue` says otherwise.
ZumStatus SubmitItems(ZumCollection collection, std::uint32_t kind, const std::vector<std::string>& items,
                      ZumBoolean queue = ZUM_RUN_AT_ONCE);

/// Opens `dir`/`name` with `kPlainService`, and creates it when it is missing. It stays open until `close`, or until
/// its session is freed.
class TestCollection {
 public:
  using Adjust = std::function<void(ZumCollectionOpenArgs&)>;

  /// `adjust` may change the open record. An open that fails throws, unless `adjust` is given.
  TestCollection(ZumSession session, const TempDir& dir, std::string name = "c", const Adjust& adjust = {});

  operator ZumCollection() const { return collection_; }
  ZumCollection get() const { return collection_; }
  /// The library's own record.
  CollectionHandle* record() const { return reinterpret_cast<CollectionHandle*>(collection_); }
  ZumStatus open_status() const { return open_status_; }
  std::string path() const { return dir_ / name_; }

  ZumStatus submit(std::uint32_t kind, const std::vector<std::string>& items, ZumBoolean queue = ZUM_RUN_AT_ONCE) const;
  /// Writes each text into a new file, and returns the paths, which are the keys of the file gateway.
  std::vector<std::string> write(const std::vector<std::string>& texts) const;
  /// Writes the texts and has them indexed at once.
  std::vector<std::string> add(const std::vector<std::string>& texts) const;
  /// With those that are deleted but not squeezed out.
  int document_count() const;
  void close();

 private:
  const TempDir& dir_;
  std::string name_;
  ZumCollection collection_ = nullptr;
  ZumStatus open_status_ = ZUM_OK;
};

}  // namespace zum::test
