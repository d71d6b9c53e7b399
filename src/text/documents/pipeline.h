// The road from a document to its tokens: a lexer stage over a default document stream.
//
//     ScopedDstr tokens(gsv);
//     ZUM_TRY(LexpipeNew(gsv, tokens.out()));
//     const DstrDocRef document = {.list = list, .key = entry};
//     ZUM_TRY(DstrOpen(gsv, tokens.get(), &document));
//     for (int item; (item = tokens.next()) >= 0;) { ... }
//
// One pipeline serves any number of documents, one after the other, and belongs to the task that made it.
#pragma once

#include "core/streams/stream.h"

namespace zum {

/// Every failure gives `kFailed` and null.
[[nodiscard]] StatusCode LexpipeNew(GlobalState* gsv, Dstr** out);

/// Makes a stream that is opened for each document.
using DstrFactory = StatusCode (*)(GlobalState* gsv, void* user_data, Dstr** out);

/// From now on `factory` makes the whole pipeline. Null restores the library's own.
[[nodiscard]] StatusCode LexpipeSetStreamHook(GlobalState* gsv, DstrFactory factory, void* user_data);
/// The same for the stream under the lexer stage.
[[nodiscard]] StatusCode LexpipeSetDefaultHook(GlobalState* gsv, DstrFactory factory, void* user_data);

}  // namespace zum
