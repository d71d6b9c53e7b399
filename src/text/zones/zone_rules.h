// What the zone filter makes of a format's elements, entities and headers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zum {

/// An element or a header. Its name is compared in any case.
struct ZoneRule {
  std::string_view name;
  bool ignore = false;  ///< It is no zone.
  bool field = false;   ///< Its text is also the value of the field of that name.
};
using ZoneElement = ZoneRule;
using ZoneHeader = ZoneRule;

/// A character entity. Its name is compared exactly.
struct ZoneEntity {
  std::string_view name;
  std::string_view text;
  bool ignore = false;       ///< It is not replaced.
  bool punctuation = false;  ///< It becomes a punctuation token, as it was written.
};

struct ZoneRules {
  std::span<const ZoneElement> elements;
  std::span<const ZoneEntity> entities;
  std::span<const ZoneHeader> headers;
  bool has_headers = false;  ///< A document starts with header lines.
  bool has_markup = false;   ///< Its body has tags and entities.
  bool unknown_headers_are_zones = false;
  bool unknown_elements_are_zones = false;
  const std::uint8_t* output_map = nullptr;  ///< From the bytes of a body with markup to the internal ones.
};

/// Markup in which every element is a zone.
inline constexpr ZoneRules kAnyMarkupRules = {.has_markup = true, .unknown_elements_are_zones = true};
/// Messages in which every header is a zone.
inline constexpr ZoneRules kTrafficRules = {.has_headers = true, .unknown_headers_are_zones = true};

/// `latin1_map` is the import table of ISO 8859-1.
ZoneRules HtmlRules(const std::uint8_t* latin1_map);
ZoneRules MailRules();
ZoneRules NewsRules();

struct GlobalState;

/// The rule by which `name` is a zone, or null when it is none. An unknown name that is a zone has an empty rule.
const ZoneRule* FindZone(GlobalState* gsv, std::span<const ZoneRule> rules, bool unknown_is_zone,
                         std::string_view name);

}  // namespace zum
