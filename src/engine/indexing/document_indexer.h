// Reads the documents of a partition, pass by pass, into an occurrence table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/streams/stream.h"
#include "engine/indexing/document_values.h"
#include "engine/indexing/index_build.h"
#include "engine/indexing/occurrence_table.h"
#include "engine/indexing/word_filter.h"
#include "engine/word_merge/index_parts.h"
#include "text/documents/word_positions.h"

namespace zum {

/// What stays the same throughout a build. All of it is borrowed.
struct IndexingSetup {
  const FwiJob* job = nullptr;
  QdbHandle* ddd = nullptr;
  const FwAccess* index = nullptr;  ///< The final one, which gets the documents' lengths in every pass.
  IndexParts parts;
  Dlst* list = nullptr;  ///< Of the rows of `ddd`.
  std::uint16_t documents = 0;
  Dstr* pipeline = nullptr;
  const WordFilter* filter = nullptr;
  OccurrenceTable* table = nullptr;
};

class DocumentIndexer {
 public:
  DocumentIndexer(GlobalState* gsv, const IndexingSetup& setup);

  /// Empties the table and fills it from document `*next` on, until it is full or the documents are done. `*next`
  /// becomes the first document that the table does not cover.
  [[nodiscard]] StatusCode FwiIndexDoc(std::uint16_t* next);

  /// After the last pass.
  [[nodiscard]] StatusCode complete_document_table() const { return values_.complete(setup_.documents); }
  /// The documents left out for a value that their field cannot hold.
  std::uint32_t left_out() const { return left_out_; }

 private:
  /// How far the reading of a document has come.
  struct Reading {
    WordPositions positions;
    RecNo row = 0;
    bool was_opened = false;
    AuxValues aux{};
    bool locations_given = false;  ///< Otherwise a word's location is its offset in characters.
    std::uint32_t offset = 0;
    std::uint32_t hiding_zones = 0;
    std::string last_zone{};
  };

  StatusCode index_document(RecNo row, FwDocument number_in_pass);
  StatusCode read_document();
  StatusCode read_tokens();
  StatusCode take_token(int token, const Dstr& stream);
  StatusCode end_stream(int item);
  StatusCode take_word(std::string_view text, bool same_position);
  StatusCode add_word(std::string_view word, std::uint32_t position);
  void end_sentence(std::string_view text);
  StatusCode take_zone(const DstrZoneMark& mark);
  bool fits(std::string_view name) const;
  StatusCode write_length(RecNo row, std::uint32_t length) const;

  GlobalState* gsv_;
  IndexingSetup setup_;
  OccurrenceTable& table_;
  DocumentValues values_;
  std::uint32_t left_out_ = 0;
  PositionFormat format_;
  FieldId length_field_;
  Reading reading_;
  FwDocument number_in_pass_ = 0;
};

}  // namespace zum
