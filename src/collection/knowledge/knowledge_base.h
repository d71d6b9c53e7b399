// A knowledge base is a store of named queries outside the collections, which a gateway serves. Its topics are the rows
// of the gateway's table "KB", with the fields NAME and EXPANSION; the row `$ROOT` lists the top-level topics.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection/handles/handle_vector.h"
#include "collection/handles/knowledge_base_handle.h"
#include "zum/gateways.h"

namespace zum {

inline constexpr char kKbTable[] = "KB";
inline constexpr char kKbNameField[] = "NAME";
inline constexpr char kKbExpansionField[] = "EXPANSION";
inline constexpr char kKbRootTopic[] = "$ROOT";

/// The knowledge bases that a request names.
struct KbChoice {
  std::int16_t count = 0;  ///< 0 for the session's defaults, and negative for none.
  const ZumKB* handles = nullptr;
};

/// Fills an empty vector with them. One that is not usable leaves `ZUM_ERROR_BAD_HANDLE` pending.
[[nodiscard]] StatusCode KbChoose(const SessionHandle* session, KbChoice choice, HandleVector<KBHandle>* out);

// Sources.

/// Attaches `kb` to the source of `path`, which is opened with its gateway unless a handle of the root has it open
/// already. Paths are compared in their canonical form.
[[nodiscard]] StatusCode KbSourceAttach(GlobalState* gsv, SessionHandle* session, KbSource** out, KBHandle* kb,
                                        const char* path);
/// Drops the reference of `kb`; the last one closes the gateway's table and session.
StatusCode KbSourceDetach(GlobalState* gsv, KbSource* source, KBHandle* kb);

/// The gateway that serves `path`, which must be canonical, and its configuration file, which is empty for a built-in
/// one. Fails with a report when nothing fits.
[[nodiscard]] StatusCode KbSourceGateway(GlobalState* gsv, const char* path, const char** gateway,
                                         PathBuffer* configuration);

// Topics. The texts are in the internal character set.

/// The answer of `KbReadField` and `KbTopicExists` for a topic or a value that is not there, or a knowledge base that
/// has no topics to look in.
inline constexpr StatusCode kKbAbsent = 1;

/// The whole value of one field of one topic; `kKbAbsent` when the topic or the value is missing. A failure of the
/// look-up has been reported.
[[nodiscard]] StatusCode KbReadField(GlobalState* gsv, KBHandle* kb, const char* key, const char* field,
                                     std::string* out);
[[nodiscard]] StatusCode KbWriteField(GlobalState* gsv, KBHandle* kb, const char* key, const char* field,
                                      const char* value);
/// `kOk` when the topic exists, `kKbAbsent` when it does not. A failure of the look-up has been reported.
[[nodiscard]] StatusCode KbTopicExists(GlobalState* gsv, KBHandle* kb, const char* name);

/// What `KbFindTopics` looks for.
enum class KbFindKind : std::uint8_t {
  kContaining = 2,  ///< The topics whose expansion contains the pattern.
  kParents = 3,     ///< The named topics directly above the topic that the pattern names.
};

/// Up to `maximum` names; `found` counts all that the gateway found.
[[nodiscard]] StatusCode KbFindTopics(GlobalState* gsv, KBHandle* kb, const char* pattern, KbFindKind kind,
                                      std::uint16_t maximum, std::int32_t* found, std::vector<std::string>* names);

/// A copy of what the gateway's TableBrowse answered; `names` are in the internal character set.
struct KbBrowseAnswer {
  void* gateway_word = nullptr;  ///< The word at 4 of the gateway's answer, passed on.
  std::int32_t total = 0;
  ZumBoolean by_pattern = ZUM_DEFAULT;
  std::int16_t position = 0;
  std::int16_t share = 0;
  std::int32_t anchor_index = -1;
  std::vector<std::string> names;
};

/// The answer `kKbNothingToBrowse` (1) means that the list is empty or no name fits, and leaves `out` empty.
inline constexpr StatusCode kKbNothingToBrowse = 1;
[[nodiscard]] StatusCode KbBrowse(GlobalState* gsv, KBHandle* kb, const PtlTableBrowseArgs& request,
                                  KbBrowseAnswer* out);

/// A topic reference split as "alias:name".
struct KbReference {
  KBHandle* kb = nullptr;           ///< The knowledge base that it names, if it is one of those listed.
  std::optional<std::string> name;  ///< Without one, the reference is the name as it stands.
  bool foreign = false;             ///< It names a knowledge base that is not listed, or "." without a default.
};

/// Splits `reference` against `kbs`, the last of which is tried first; "." names `default_kb`. Values in `kbs` that are
/// no usable handles are passed over.
[[nodiscard]] StatusCode KbSplitRef(GlobalState* gsv, std::span<KBHandle* const> kbs, const char* reference,
                                    KBHandle* default_kb, KbReference* out);

/// Whether an alias has only letters, digits, '-' and '_'.
bool KbIsAliasText(GlobalState* gsv, std::string_view alias);

/// The terms of a list of topic names, as the built-in parser reads them: runs of words, which any other token ends.
[[nodiscard]] StatusCode KbTermList(GlobalState* gsv, const char* text, std::vector<std::string>* out);

}  // namespace zum
