// Searches as an application makes them:
//
//     EXPECT_THAT(TestSearch(session, "anna").keys(), ElementsAre(keys[0]));
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zum/zum.h"

namespace zum::test {

/// Freed when it goes, which must be before its session is.
class TestSearch {
 public:
  using Adjust = std::function<void(ZumSearchNewArgs&)>;

  /// `query` may be null, and `adjust` may change the request. A search that fails throws, unless `adjust` is given.
  TestSearch(ZumSession session, const char* query, const Adjust& adjust = {});
  ~TestSearch() { ZumSearchFree(search_); }
  TestSearch(const TestSearch&) = delete;
  TestSearch& operator=(const TestSearch&) = delete;

  operator ZumSearch() const { return search_; }
  ZumSearch get() const { return search_; }
  ZumStatus status() const { return status_; }

  /// Without the lists of handles.
  ZumSearchGetInfoResult info() const;
  // Of the results, in their order.
  std::vector<ZumDocId> documents() const;
  std::vector<std::string> keys() const;
  std::vector<int> scores() const;

 private:
  ZumSession session_;
  ZumSearch search_ = nullptr;
  ZumStatus status_ = ZUM_OK;
};

/// Throws when the document has none.
std::string KeyOf(ZumSession session, ZumDocId document);

/// Three letters for each number below 3375 that no stemmer takes for an ending, so that a word made of them is found
/// alone.
std::string Letters(int number);
/// A word of its own for each version of each key.
std::string VersionWord(int key, int version);

/// The query that `ZumQueryMap` makes of the entries, or its status as a number when it makes none.
std::string QueryMapText(ZumSession session, const std::vector<ZumQueryMapEntry>& entries,
                         std::uint32_t mode = ZUM_QUERY_MAP_PARSE);

}  // namespace zum::test
