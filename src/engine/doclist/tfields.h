// A TField is a document field that lives in memory: a value for each `DocId`, a stored query that gives those values,
// or both. Named ones are "$name"; those made without a name are "#0001" and up. Every document list answers them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/hash_table.h"
#include "core/containers/object_map.h"
#include "core/ranges/score_vector.h"
#include "engine/doclist/doc_list.h"
#include "topic/model/topic.h"
#include "topic/programs/program.h"

namespace zum {

/// Holds any name that `DlfdName` makes, and its NUL.
using TFieldName = std::array<char, 39>;

constexpr bool IsTFieldName(const char* name) { return name != nullptr && (*name == '$' || *name == '#'); }

enum class TFieldKind : std::uint8_t {
  kStored = 1,    ///< Values of the field's width.
  kPresence = 2,  ///< Marks on the documents that were written.
  kComputed = 3,  ///< Nothing is stored: the program alone answers.
};

/// `key` is the name, which keeps its address for the field's life.
struct TField : HashEntry {
  const char* name() const { return key; }

  ScoreVector* values = nullptr;
  EvalProgram* program = nullptr;
  std::int32_t references = 1;
  TFieldKind kind = TFieldKind::kStored;
  VectorKind width = VectorKind::kBit;
  bool partial_cache = false;  ///< Stored values may answer for a part of a partition.
};

struct DlfdNewArgs {
  TFieldKind kind = TFieldKind::kStored;
  TopicId tree = kNoTopic;         ///< The stored query, if any.
  EvalContext* context = nullptr;  ///< For its compiler.
  VectorKind width = VectorKind::kBit;
  bool partial_cache = false;
};

/// Makes the registry, unless there is one.
[[nodiscard]] StatusCode DlfdInit(GlobalState* gsv);
/// Frees every field, however many references it has, and the registry.
StatusCode DlfdTerm(GlobalState* gsv);

/// A field with one reference. An empty name asks for a numbered one.
[[nodiscard]] StatusCode DlfdNew(GlobalState* gsv, const char* name, const DlfdNewArgs& args, TField** out);
TField* DlfdFind(GlobalState* gsv, const char* name, HashMiss on_miss);
[[nodiscard]] StatusCode DlfdAddRef(GlobalState* gsv, const char* name);
/// The last reference frees the field.
StatusCode DlfdRelease(GlobalState* gsv, const char* name);

// For a record that keeps a reference to a field as a copy of its name, which is empty while it has none.

/// A null or empty `name` is no field.
[[nodiscard]] StatusCode DlfdKeep(GlobalState* gsv, const char* name, TFieldName* kept);
[[nodiscard]] StatusCode DlfdNewNumbered(GlobalState* gsv, const DlfdNewArgs& args, TFieldName* kept);
void DlfdDrop(GlobalState* gsv, TFieldName* kept);

enum class TFieldNaming : bool { kNumbered, kNamed };

/// The place of a walk through the registry. A new cursor stands at the start.
struct TFieldCursor {
  HashCursor named;
  ObjectId numbered = 0;
};

/// The next field, or null at the end. The field returned may be freed before the next call.
TField* DlfdNext(GlobalState* gsv, TFieldCursor* cursor, TFieldNaming naming);

struct TFieldInfo {
  ScoreVector* values = nullptr;
  EvalProgram* program = nullptr;
  VectorKind width = VectorKind::kPresence;
};
[[nodiscard]] StatusCode DlfdGetInfo(GlobalState* gsv, const char* name, TFieldInfo* out);

[[nodiscard]] StatusCode DlfdDeleteRange(GlobalState* gsv, TField* field, DocId first, std::uint32_t count);
/// Lays the source's values over the target's.
[[nodiscard]] StatusCode DfldCopy(GlobalState* gsv, const char* target, const char* source);

/// The name of the security field that sessions of level 0 share, or null. With a `name`, that field becomes it.
const char* DlfdDefaultSecurity(GlobalState* gsv, const char* name = nullptr);

/// A field's name as `owner` registers it, "$$002a$name"; with owner 0, the name that its owner knows it by.
std::string DlfdName(GlobalState* gsv, std::uint16_t owner, std::string_view name);

[[nodiscard]] StatusCode DfldAccess(GlobalState* gsv, TField* field, DocId document, AccessMode mode,
                                    DlstAccessArgs* args);

}  // namespace zum
