// The kind of document list that presents a result list. Its entries are result positions, and besides their
// documents' fields it answers two pseudo fields: the score and the rank.
#pragma once

#include "engine/doclist/doc_list.h"

namespace zum {

struct RankedList;
struct Retrieval;

extern const DlstDriver kResultKeyDriver;

/// Unless this fails, the list owns `results`, and both become those of `retrieval`, which may be null.
[[nodiscard]] StatusCode ResultKeyNew(GlobalState* gsv, Dlst** out, RankedList* results, Retrieval* retrieval);

/// Parts a retrieval and its list, if it has one, so that either can outlive the other.
void ResultKeyDetach(Retrieval* retrieval);

}  // namespace zum
