/*
 * Scores one occurrence of a query word, where 0 rejects it. FwPasses gathers the cursor's
 * document, the occurrence's aux value and its position into the arguments; FwQualify then answers
 * a built-in test itself or hands them to the callback. The notes-field test reads the document's
 * map anew on each call and looks the position up in it.
 */
#include "engine/postings/qualifier.h"

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/tasks/gate.h"
#include "zum/streams.h"

namespace zum {
namespace {

constexpr std::int16_t kPasses = 100;
constexpr std::int16_t kInNotesField = -2;

// The map of a document's fields, little-endian: u16 entries, u16 kind of position, u8 shift, 3 unused bytes; then for
// each paragraph in turn, u16 its first position shifted right, u16 the number of its field.
constexpr char kNotesMapField[] = "_notes_fieldpara";
constexpr std::uint16_t kKindWordNumbers = 2;
constexpr std::size_t kUnusedHeaderBytes = 3;
constexpr std::uint8_t kWidestShift = 32;

struct NotesHeader {
  std::uint16_t entries;
  std::uint16_t kind;
  std::uint8_t shift;
};

NotesHeader ReadNotesHeader(ByteReader* in) {
  // Braces evaluate from left to right, so the reads follow the stored order. The cap keeps the
  // 64-bit shift of a start defined, whatever byte the map holds.
  const NotesHeader header = {in->u16(), in->u16(), std::min(in->u8(), kWidestShift)};
  in->bytes(kUnusedHeaderBytes);
  return header;
}

}  // namespace

std::int16_t FwQualify(GlobalState* gsv, const FwAccess& access, FwQualifyArgs* args) {
  // NOLINTBEGIN(performance-no-int-to-ptr): the library's own tests are numbers in the place of a callback.
  if (access.qualifier == ZUM_QUALIFY_NOTES_FIELD) return NotesFieldFilter(gsv, *args);
  if (access.qualifier == ZUM_QUALIFY_ANY_BIT) return (args->operand & args->qualify) != 0 ? kPasses : 0;
  if (access.qualifier == ZUM_QUALIFY_EQUAL) return args->operand == args->qualify ? kPasses : 0;
  // NOLINTEND(performance-no-int-to-ptr)
  return XcbCall(gsv, access.qualifier, access.qualifier_data, args);
}

bool FwPasses(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, std::size_t occurrence,
              std::uint32_t position) {
  FwQualifyArgs args{};
  args.size = sizeof(args);
  args.version = ZUM_RECORD_VERSION;
  args.session = access.session;
  args.collection = access.collection;
  args.operand = cursor.operand;
  args.qualify = FwAuxValue(cursor.qualify_values.span(), access.qualify.width, occurrence);
  args.document = access.base + cursor.document;
  if (access.counts_words()) {
    args.position = position;
  } else {
    args.paragraph = FwParagraphOf(position);
    args.sentence = FwSentenceOf(position);
    args.word = FwWordOf(position);
  }
  return FwQualify(gsv, access, &args) != 0;
}

NotesPlace NotesFieldLookup(std::span<const std::uint8_t> map, std::uint32_t position) {
  ByteReader in(map);
  const NotesHeader header = ReadNotesHeader(&in);
  NotesPlace place;
  for (int i = 0; i < header.entries; ++i) {
    // Widened first, so that no bits are lost: a stored 3 with shift 4 starts at 48.
    const std::uint64_t start = std::uint64_t{in.u16()} << header.shift;
    const std::uint16_t field = in.u16();
    // Starts must ascend, since the first one past the position ends the search and leaves the
    // entry before it as the answer.
    if (!in.ok() || position < start) break;
    // Neighbouring entries of one field count up: fields 5, 5, 7 give paragraphs 1, 2, 1.
    const int paragraph = field == place.field ? place.paragraph + 1 : 1;
    place = {field, static_cast<std::uint32_t>(position - start), static_cast<std::uint16_t>(paragraph)};
  }
  return place;
}

std::int16_t NotesFieldFilter(GlobalState* gsv, const FwQualifyArgs& args) {
  const DocumentReadServices* reader = gsv->document_reader;
  std::vector<std::uint8_t> map;
  if (reader == nullptr || reader->read_raw(gsv, args.session, args.document, kNotesMapField, &map) != kOk) return 0;

  ByteReader in(map);
  const NotesHeader header = ReadNotesHeader(&in);
  // An empty or truncated header rejects the occurrence before its kind is used.
  if (!in.ok()) return 0;
  const NotesPlace place = NotesFieldLookup(map, header.kind == kKindWordNumbers ? args.position : args.paragraph);
  // Operand 6 asks for field 5, as an operand of 0 means unqualified.
  return place.field == static_cast<std::uint16_t>(args.operand - 1) ? kInNotesField : 0;
}

}  // namespace zum
