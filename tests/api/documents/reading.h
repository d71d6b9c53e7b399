// Reading documents as an application does.
#pragma once

#include <string>

#include <gmock/gmock.h>

#include "support/collection_fixture.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "zum/zum.h"

namespace zum::test {

// Brackets set a status apart from ordinary text: -2 becomes "<-2>".
inline std::string Failure(ZumStatus status) { return "<" + std::to_string(status) + ">"; }

/// A field's text, or its `Failure`.
inline std::string FieldOf(ZumSession session, ZumDocId document, const char* field, std::uint32_t size = 0) {
  auto args = ZUM_RECORD_INIT(ZumDocReadArgs);
  args.document = document;
  args.field = field;
  args.mode = ZUM_FIELD_TEXT;
  // Counts the terminator. Zero, the default, sets no size, and the tests then get the field
  // whole.
  args.buffer_size = size;
  ZumDocReadResult* result = nullptr;
  if (const ZumStatus status = ZumDocRead(session, &args, &result); status != ZUM_OK) return Failure(status);
  std::string text = static_cast<const char*>(result->data);
  // The delivered count includes the terminator, so "Fish" must report 5.
  EXPECT_EQ(result->delivered, text.size() + 1);
  EXPECT_EQ(ZumDocReadFree(result), ZUM_OK);
  return text;
}

// Sets no length, so the text has to end with a zero byte and cannot contain one. It returns the
// bare status, since there is no text to combine it with.
inline ZumStatus WriteText(ZumSession session, ZumDocId document, const char* field, const char* text) {
  auto args = ZUM_RECORD_INIT(ZumDocWriteArgs);
  args.document = document;
  args.field = field;
  args.mode = ZUM_FIELD_TEXT;
  args.data = text;
  return ZumDocWrite(session, &args);
}

/// The rest of a stream, with each hit in brackets. `between` goes between two reads.
inline std::string ReadAll(ZumDocStream stream, std::int32_t piece = 0, const std::string& between = "") {
  std::string text;
  // Counts the characters delivered so far, without the brackets. In "red fox" the block "red "
  // moves it to 4, which is where the hit on "fox" must claim to lie.
  std::size_t offset = 0;
  auto args = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  args.max_characters = piece;
  // Only an end item or a missing result stops the loop. A status other than ZUM_OK that comes
  // with a result is noted in the text and reading goes on.
  for (bool ended = false; !ended;) {
    ZumDocStreamReadResult* result = nullptr;
    const ZumStatus status = ZumDocStreamRead(stream, &args, &result);
    // Without a result there can be no end item, so the loop has to be left here. The text
    // gathered before the failure is kept in front of it.
    if (result == nullptr) return text + Failure(status);
    for (const PtlStreamItem& item : std::span(result->items, result->item_count)) {
      if (item.type == ZUM_ITEM_END) {
        ended = true;
      } else if (item.type == ZUM_ITEM_HIT) {
        EXPECT_EQ(item.value.hit.offset, offset);
        text += "[" + std::string(item.value.hit.text, item.value.hit.length) + "]";
        offset += item.value.hit.length;
      } else {
        // Any other item is taken to be a block, with a pointer and a length.
        text.append(item.value.block.text, item.value.block.length);
        offset += item.value.block.length;
      }
    }
    // `between` is left out after the last piece, so it marks only the joints.
    text += (status != ZUM_OK ? Failure(status) : "") + (ended ? "" : between);
    ZumDocStreamReadFree(result);
  }
  return text;
}

// Document 0 leaves the choice to the search, whose first result is then streamed. The record
// merely refers to the search, which has to live until the stream has been created and read.
inline ZumDocStreamNewArgs StreamArgs(ZumDocId document, std::int32_t kind = ZUM_STREAM_TEXT,
                                      ZumSearch search = nullptr) {
  auto args = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  args.document = document;
  args.kind = kind;
  args.search = search;
  return args;
}

// A stream that cannot be created yields its failure as the text, and there is nothing to free.
inline std::string Streamed(ZumSession session, const ZumDocStreamNewArgs& args, std::int32_t piece = 0,
                            const std::string& between = "") {
  ZumDocStream stream = nullptr;
  if (const ZumStatus status = ZumDocStreamNew(session, &stream, &args); status != ZUM_OK) return Failure(status);
  std::string text = ReadAll(stream, piece, between);
  EXPECT_EQ(ZumDocStreamFree(stream), ZUM_OK);
  return text;
}

/// A collection whose style has these files, by extension.
inline TestCollection Styled(ZumSession session, const TempDir& dir, const std::map<std::string, std::string>& files,
                             const std::string& name = "c") {
  // Built from the collection's name, so that two collections in one directory do not share style
  // files.
  const std::string style = MakeStyle(dir, name + "style", files);
  // The callback refers to the local `style`, so the path is good only while the collection is
  // being constructed.
  return {session, dir, name, [&](ZumCollectionOpenArgs& args) { args.style_directory = style.c_str(); }};
}

/// The default document table with the text column TITLE and the number YEAR.
inline constexpr char kTitledTable[] = R"($control: 1
descriptor:
  /collection = yes
{
  data-table: doc
  {
    varwidth: ZumPtlKey dkv
    fixwidth: _DOCID 4 unsigned-integer
    fixwidth: _SECURITY 4 unsigned-integer
    dispatch: DOC
    varwidth: DOC_FN dfn
    varwidth: TITLE dti
    fixwidth: YEAR 4 signed-integer
    autoval: _STYLE MIRNPATH
  }
  data-table: dpt
    /num-records = 1
    /max-records = 1
  {
    fixwidth: _DDDSTAMP 4 unsigned-integer
    varwidth: _PARTDESC dpv
    varwidth: _DOCIDX dxv
      /_hexdata = yes
    fixwidth: _DOCIDX_SZ 4 unsigned-integer
  }
}
)";

}  // namespace zum::test
