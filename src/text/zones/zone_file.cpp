/*
 * Converts between zone files and `ZoneRules`. Reading has the file checked against `kSchema` and
 * copies its entries into arrays on the file's own heap, so the rules last only as long as the
 * `CDB` that goes to the caller with them. Writing builds text of the same syntax from any rules,
 * built-in ones included, and displays it line by line.
 */
#include "text/zones/zone_file.h"

#include <string>

#include "core/runtime/console.h"
#include "core/runtime/heap.h"
#include "messages/filters.h"
#include "storage/config/cdb.h"

namespace zum {
namespace {

enum class Key { kZoneFile = 1, kHeader, kElement, kEntity, kPassTags, kIgnore, kField };

constexpr CdbKeyword kRuleKeys[] = {CdbKey("ignore", Key::kIgnore, kCdbBoolean),
                                    CdbKey("field", Key::kField, kCdbBoolean)};
constexpr CdbKeyword kEntityKeys[] = {CdbKey("ignore", Key::kIgnore, kCdbBoolean)};
constexpr CdbKeyword kFileKeys[] = {
    CdbKey("header", Key::kHeader, kCdbString).repeatable().holding(kRuleKeys),
    CdbKey("element", Key::kElement, kCdbString).repeatable().holding(kRuleKeys),
    CdbKey("entity", Key::kEntity, kCdbString, kCdbString).repeatable().holding(kEntityKeys),
    CdbKey("passtags", Key::kPassTags, kCdbBoolean),
};
// The nesting of the tables is that of the file: options within headers, elements and entities,
// and those within the zonespec.
constexpr CdbKeyword kSchema[] = {CdbKey("zonespec", Key::kZoneFile).holding(kFileKeys)};

constexpr std::string_view kEveryName = "*";
constexpr std::string_view kIgnoreLine = "\t\t/ignore = yes\n";

StatusCode ReadRules(GlobalState* gsv, const ScopedCdb& file, Key keyword, std::span<const ZoneRule>* out,
                     bool* unknown_are_zones) {
  // The count includes any "*" entry, which takes no place in the array. With "*" and "p", two
  // places are allocated and the span covers one.
  auto* rules = HeapNewArray<ZoneRule>(gsv, file->heap, CDB_count(&file.record(), keyword));
  if (rules == nullptr) return kFailed;
  std::size_t count = 0;
  for (const CdbEntry& entry : file.record().entries(keyword)) {
    // "*" becomes a flag instead of a rule, and options under it are not read.
    if (entry.text() == kEveryName) {
      *unknown_are_zones = true;
    } else {
      rules[count++] = {entry.text(), entry.boolean_of(Key::kIgnore), entry.boolean_of(Key::kField)};
    }
  }
  *out = {rules, count};
  return kOk;
}

StatusCode ReadEntities(GlobalState* gsv, const ScopedCdb& file, std::span<const ZoneEntity>* out) {
  auto* entities = HeapNewArray<ZoneEntity>(gsv, file->heap, CDB_count(&file.record(), Key::kEntity));
  if (entities == nullptr) return kFailed;
  std::size_t count = 0;
  // The first text is the name and the second its replacement. `punctuation` stays false, so an
  // entity from a file never becomes a punctuation token.
  for (const CdbEntry& entry : file.record().entries(Key::kEntity))
    entities[count++] = {entry.text(1), entry.text(2), entry.boolean_of(Key::kIgnore)};
  *out = {entities, count};
  return kOk;
}

// Writes "*" first and leaves out options that are off. An ignored "p" becomes the line "element:
// p" with "/ignore = yes" below it; a group without rules is just an empty line.
std::string RulesText(const std::string& keyword, std::span<const ZoneRule> rules, bool unknown_are_zones) {
  const std::string start = "\t" + keyword + ": ";
  std::string text = unknown_are_zones ? start + "*\n" : "";
  for (const ZoneRule& rule : rules) {
    text.append(start).append(rule.name).append("\n");
    if (rule.ignore) text += kIgnoreLine;
    if (rule.field) text += "\t\t/field = yes\n";
  }
  return text + "\n";
}

std::string EntityText(const ZoneEntity& entity) {
  // A quotation mark as the text of `quot` is written as `entity: quot "\""`.
  std::string text = std::string("\tentity: ").append(entity.name).append(" \"");
  for (const char c : entity.text) {
    // Without this the file could not be read back.
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text.append("\"\n").append(entity.ignore ? kIgnoreLine : "");
}

/// The console takes only so much at a time.
StatusCode DisplayLines(GlobalState* gsv, std::string_view text) {
  // The text must end with a line break. Without one, `find` gives `npos`, adding 1 makes 0, and
  // the loop would take empty lines for ever.
  while (!text.empty()) {
    const std::string_view line = text.substr(0, text.find('\n') + 1);
    ZUM_TRY(IO_display(gsv, line));
    text.remove_prefix(line.size());
  }
  return kOk;
}

}  // namespace

StatusCode ZoneSpecRead(GlobalState* gsv, const char* path, ZoneRules* rules, CDB** owner) {
  ScopedCdb file(gsv);
  ZUM_TRY(file.load(path, msg::kZoneFileKind, kSchema, "zonespec"));
  // The rules are gathered in `read` and handed over together with the file only after the last
  // step that can fail. A single header entry, even "*", turns header reading on, and a single
  // element does so for markup; entities alone do not, and the body is then plain text.
  ZoneRules read = {.has_headers = file.record().first(Key::kHeader) != nullptr,
                    .has_markup = file.record().first(Key::kElement) != nullptr};
  ZUM_TRY(ReadRules(gsv, file, Key::kHeader, &read.headers, &read.unknown_headers_are_zones));
  ZUM_TRY(ReadRules(gsv, file, Key::kElement, &read.elements, &read.unknown_elements_are_zones));
  ZUM_TRY(ReadEntities(gsv, file, &read.entities));
  *rules = read;
  *owner = file.release();
  return kOk;
}

StatusCode ZoneSpecWrite(GlobalState* gsv, const ZoneRules& rules) {
  std::string text = "$control: 1\nzonespec:\n{\n";
  text += RulesText("header", rules.headers, rules.unknown_headers_are_zones);
  text += RulesText("element", rules.elements, rules.unknown_elements_are_zones);
  for (const ZoneEntity& entity : rules.entities)
    text += EntityText(entity);
  // "$$" closes the document, so the remark about the map can only follow as a comment. The map
  // itself has no keyword in the schema.
  text += "}\n$$\n";
  if (rules.output_map != nullptr) text += "# also, an internal conversion is done from ISO 8859 to code page 850\n";
  return DisplayLines(gsv, text);
}

}  // namespace zum
