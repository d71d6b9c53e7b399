// Query parsers: the three that every instance has, and those that the application makes.
#pragma once

#include <cstdint>

#include "collection/handles/handle.h"
#include "core/runtime/heap_ptr.h"
#include "topic/query/parser_config.h"
#include "zum/parsers.h"

namespace zum {

enum class StopListSource : std::uint8_t { kNone, kInstallation, kNamedFile };

/// Fixed once it is made. A built-in one has no session.
struct QParserHandle : ZumQParserObject {
  ParserConfig config;  ///< Its stop list is the parser's own, and its texts are the two below.
  HeapPtr<char> default_field;
  HeapPtr<char> zone_list;
  StopListSource stop_list_source = StopListSource::kNone;
  HeapPtr<char> stop_list_name;
};

/// Whether a text of a `ZumQParserNewArgs` is one of the two numbers that may stand in its place.
bool IsParserMarker(const char* text);

/// Whether `value` is one of the `ZUM_PARSER_...`.
bool IsBuiltinParser(ZumQParser value);

/// The parser that a request means: null is `ZUM_PARSER_SIMPLE`. Null when `value` is none.
const QParserHandle* QprsResolve(const RootObject* root, ZumQParser value);

/// The texts of `args` are in the internal character set. A failure leaves `*out` alone.
[[nodiscard]] StatusCode QprsCreate(GlobalState* gsv, SessionHandle* session, QParserHandle** out,
                                    const ZumQParserNewArgs& args);
/// Frees a session's parser, which ceases to be any session's default.
StatusCode QprsFree(GlobalState* gsv, QParserHandle* parser);

[[nodiscard]] StatusCode QprsBuiltinsNew(RootObject* root);
void QprsBuiltinsFree(RootObject* root);

}  // namespace zum
