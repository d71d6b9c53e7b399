/*
 * Holds the built-in rules and finds the rule for a name. The maker functions return spans over
 * the constant tables here, so a `ZoneRules` can be copied freely and the tables outlive it.
 * `FindZone` serves elements and headers alike and brings listed, ignored and unknown names down
 * to a rule or null.
 */
#include "text/zones/zone_rules.h"

#include "core/base/characters.h"

namespace zum {
namespace {

// Ignoring makes a difference only where unknown names are zones; elsewhere an unlisted name is no
// zone either.
constexpr ZoneRule Plain(std::string_view name) { return {.name = name, .ignore = true}; }
constexpr ZoneRule Zone(std::string_view name) { return {.name = name}; }
constexpr ZoneRule Field(std::string_view name) { return {.name = name, .field = true}; }
// The body reader queues such an entity as written, "&amp;" and not "&"; `text` shows up when the
// rules are written as a zone file.
constexpr ZoneEntity Mark(std::string_view name, std::string_view text) {
  return {.name = name, .text = text, .punctuation = true};
}

// Elements in the document need not be in lower case like these, since `FindZone` disregards case.
// Only `title` has its text collected.
constexpr ZoneElement kHtmlElements[] = {
    Plain("li"),     Plain("dl"),   Plain("dd"),     Plain("dt"),      Plain("ul"),        Plain("ol"),
    Plain("dir"),    Plain("menu"), Plain("p"),      Plain("b"),       Plain("em"),        Plain("i"),
    Plain("tt"),     Plain("kbd"),  Plain("u"),      Plain("isindex"), Plain("nextid"),    Plain("strike"),
    Plain("strong"), Plain("br"),   Plain("hr"),     Plain("img"),     Plain("input"),     Plain("option"),
    Plain("select"), Zone("a"),     Zone("address"), Zone("body"),     Zone("blockquote"), Zone("head"),
    Zone("h1"),      Zone("h2"),    Zone("h3"),      Zone("h4"),       Zone("h5"),         Zone("h6"),
    Zone("html"),    Zone("cite"),  Zone("code"),    Zone("samp"),     Zone("form"),       Zone("textarea"),
    Field("title"),
};

// The accented letters are single bytes of ISO 8859-1, which `output_map` converts after the
// replacement. Case distinguishes them: "Eacute" is 0xC9 and "eacute" is 0xE9.
constexpr ZoneEntity kHtmlEntities[] = {
    Mark("amp", "&"),   Mark("lt", "<"),    Mark("gt", ">"),    Mark("nbsp", " "),  Mark("shy", "-"),
    Mark("quot", "\""), {"AElig", "\xC6"},  {"Aacute", "\xC1"}, {"Acirc", "\xC2"},  {"Agrave", "\xC0"},
    {"Aring", "\xC5"},  {"Atilde", "\xC3"}, {"Auml", "\xC4"},   {"Ccedil", "\xC7"}, {"ETH", "\xD0"},
    {"Eacute", "\xC9"}, {"Ecirc", "\xCA"},  {"Egrave", "\xC8"}, {"Euml", "\xCB"},   {"Iacute", "\xCD"},
    {"Icirc", "\xCE"},  {"Igrave", "\xCC"}, {"Iuml", "\xCF"},   {"Ntilde", "\xD1"}, {"Oacute", "\xD3"},
    {"Ocirc", "\xD4"},  {"Ograve", "\xD2"}, {"Oslash", "\xD8"}, {"Otilde", "\xD5"}, {"Ouml", "\xD6"},
    {"THORN", "\xDE"},  {"Uacute", "\xDA"}, {"Ucirc", "\xDB"},  {"Ugrave", "\xD9"}, {"Uuml", "\xDC"},
    {"Yacute", "\xDD"}, {"aacute", "\xE1"}, {"acirc", "\xE2"},  {"aelig", "\xE6"},  {"agrave", "\xE0"},
    {"aring", "\xE5"},  {"atilde", "\xE3"}, {"auml", "\xE4"},   {"ccedil", "\xE7"}, {"eacute", "\xE9"},
    {"ecirc", "\xEA"},  {"egrave", "\xE8"}, {"eth", "\xF0"},    {"euml", "\xEB"},   {"iacute", "\xED"},
    {"icirc", "\xEE"},  {"igrave", "\xEC"}, {"iuml", "\xEF"},   {"ntilde", "\xF1"}, {"oacute", "\xF3"},
    {"ocirc", "\xF4"},  {"ograve", "\xF2"}, {"oslash", "\xF8"}, {"otilde", "\xF5"}, {"ouml", "\xF6"},
    {"szlig", "\xDF"},  {"thorn", "\xFE"},  {"uacute", "\xFA"}, {"ucirc", "\xFB"},  {"ugrave", "\xF9"},
    {"uuml", "\xFC"},   {"yacute", "\xFD"}, {"yuml", "\xFF"},
};

// Headers that are not listed, here or for news, are passed on as plain blocks.
constexpr ZoneHeader kMailHeaders[] = {
    Field("To"), Field("From"), Field("Subject"), Field("Date"), Zone("Cc"), Zone("Bcc"), Zone("Organization"),
};

constexpr ZoneHeader kNewsHeaders[] = {
    Field("From"),        Field("Subject"), Field("Date"),       Field("Keywords"),
    Zone("Organization"), Zone("Summary"),  Field("Newsgroups"),
};

// It is neither ignored nor a field. Its name is empty, so a caller must go on using the name it
// looked up.
constexpr ZoneRule kUnknownZone;

}  // namespace

// With a null map the bytes stay as they are.
ZoneRules HtmlRules(const std::uint8_t* latin1_map) {
  return {.elements = kHtmlElements, .entities = kHtmlEntities, .has_markup = true, .output_map = latin1_map};
}

// Without `has_markup`, "<" and "&" in the body of a message are ordinary text.
ZoneRules MailRules() { return {.headers = kMailHeaders, .has_headers = true}; }

ZoneRules NewsRules() { return {.headers = kNewsHeaders, .has_headers = true}; }

const ZoneRule* FindZone(GlobalState* gsv, std::span<const ZoneRule> rules, bool unknown_is_zone,
                         std::string_view name) {
  for (const ZoneRule& rule : rules) {
    // The first match decides, and an ignored name gives null at once instead of falling through
    // to the unknown ones. With "*" and an ignored "p", "P" is therefore no zone while an unlisted
    // "q" is one.
    if (EqualIgnoringCase(gsv, rule.name, name)) return rule.ignore ? nullptr : &rule;
  }
  return unknown_is_zone ? &kUnknownZone : nullptr;
}

}  // namespace zum
