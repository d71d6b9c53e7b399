// Parsing a query whose references to topics are looked up in knowledge bases.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collection/knowledge/knowledge_base.h"
#include "topic/model/topic_set.h"

namespace zum {

/// What one parse knows of the knowledge bases.
struct KbExpansion {
  struct OpenTopic {
    std::string name;
    KBHandle* origin = nullptr;
  };

  HandleVector<KBHandle> knowledge_bases;  ///< The last one wins.
  std::vector<OpenTopic> in_progress;      ///< The topics that are being expanded, innermost last.
  std::vector<TopicId> held;               ///< Parsed for references, and released with the context.
};

[[nodiscard]] StatusCode KbExpNew(const SessionHandle* session, KbExpansion* out, KbChoice choice);
void KbExpFree(GlobalState* gsv, KbExpansion* expansion);

/// The answer of `KbExpLookup` for a topic that none of the knowledge bases holds.
inline constexpr StatusCode kKbTopicNotFound = 1;

/// Finds the topic that `reference` names and reads its query text, and enters it as the innermost expansion, which
/// `KbExpPop` ends. A reference to a topic that is being expanded gives `kOk` with no text, and enters nothing. Unless
/// `parse` is set, a text that stands for a topic of a set is printed as query text.
[[nodiscard]] StatusCode KbExpLookup(GlobalState* gsv, KbExpansion* expansion, const char* reference,
                                     std::optional<std::string>* text, bool parse);
/// Ends the innermost expansion.
void KbExpPop(KbExpansion* expansion);
/// The knowledge base of the innermost expansion; null outside any.
KBHandle* KbExpCurrent(const KbExpansion& expansion);

/// The `TopicRefCallback` of a set whose `reference_context` is a `KbExpansion`.
StatusCode KbExpCallback(GlobalState* gsv, TopicSet* set, const char* name, TopicId* topic);

/// Whether a query is null or has nothing but blanks.
bool IsBlankQuery(GlobalState* gsv, const char* text);

/// Parses a text of the internal character set into a tree of the default set, for `TopFreeQuery`. A blank text gives
/// `kNoTopic`, as does a failure. A null parser is `ZUM_PARSER_SIMPLE`, whatever the session's default.
[[nodiscard]] StatusCode QprsParse(const SessionHandle* session, ZumQParser parser, const char* text, TopicId* tree,
                                   KbChoice knowledge_bases = {});

}  // namespace zum
