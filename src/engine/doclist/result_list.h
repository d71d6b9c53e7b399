#pragma once

#include <cstdint>

#include "engine/doclist/doc_list.h"
#include "engine/doclist/tfields.h"

namespace zum {

/// The ordered hits of a search, as a document list sees them. Its entries are positions below one root position.
struct ResultList {
  /// Makes what was added visible.
  [[nodiscard]] virtual StatusCode Flush(GlobalState* gsv) = 0;
  [[nodiscard]] virtual StatusCode NthPos(GlobalState* gsv, DlstEntry parent, std::int32_t n, DlstEntry* out) = 0;
  virtual std::int32_t Count(GlobalState* gsv, DlstEntry position) = 0;
  virtual DlstEntry RootPos() const = 0;
  [[nodiscard]] virtual StatusCode DocAt(GlobalState* gsv, DlstEntry position, DocId* out) = 0;
  /// 1 for the first entry, and 0 for the root.
  virtual std::int32_t PosToOrdinal(GlobalState* gsv, DlstEntry position) = 0;
  virtual int ComparePos(GlobalState* gsv, DlstEntry a, DlstEntry b) = 0;
  /// From 0.
  [[nodiscard]] virtual StatusCode DocToOrdinal(GlobalState* gsv, DlstEntry root, DocId document,
                                                std::int32_t* out) = 0;
  [[nodiscard]] virtual StatusCode DeleteRange(GlobalState* gsv, DocId first, std::uint32_t count) = 0;
  /// The field of the first sort key.
  virtual const char* sort_field() const = 0;

  bool IsRoot(DlstEntry position) const { return position == RootPos(); }
  DlstEntry Parent(DlstEntry position) const { return IsRoot(position) ? 0 : RootPos(); }

  Dlst* documents = nullptr;  ///< The list of `DocId`s through which the hits' fields are read.
  TFieldName score_field{};
  TFieldName restriction_field{};
  bool flush_on_add = false;
  ResultCallback callback = nullptr;
  void* callback_datum = nullptr;

 protected:
  ~ResultList() = default;
};

}  // namespace zum
