#include "core/runtime/message.h"
#include "messages/collections.h"
#include "profile/network/network.h"

namespace zum {
namespace {

constexpr std::int32_t kUnbalancedZone = 10;
constexpr std::int32_t kStrayToken = -14;

void PrfMarkHits(PrfNode* node) {
  if (++node->now().hits != node->hits_needed) return;
  if (node->kind == NodeKind::kQuery) node->network->reached.push_back(node);
  for (const PrfNode::Parent& parent : node->parents) {
    if (!parent.negate || node->children.empty()) PrfMarkHits(parent.node);
  }
}

void Attach(PrfNode* leaf, std::uint32_t position) {
  leaf->now().positions.push_back(position);
  PrfMarkHits(leaf);
}

void LtabLeafLoad(Network* network, const char* word, bool same_position) {
  if (word == nullptr) return;
  const std::uint32_t position = network->positions.add_word(same_position);
  const auto look_up = [&](const PrfHtab<PrfNode>& table, TopicOp op) {
    if (table.empty()) return;
    if (PrfNode* leaf = LtabLeafFind(table, LeafKey(network->gsv, op, word))) Attach(leaf, position);
  };
  look_up(network->cases, {Operator::kWord, Modifier::kCase});
  look_up(network->words, Operator::kWord);
  look_up(network->stems, Operator::kStem);
  look_up(network->sounds, Operator::kSoundex);
  for (WildPattern* match = network->wildcards.match_all(word); match != nullptr; match = match->next_match) {
    Attach(static_cast<PrfNode*>(match), position);
  }
}

StatusCode LoadZone(Network* network, const DstrZoneMark& mark) {
  if (mark.name == nullptr) return kOk;
  PrfNode* zone = LtabLeafFind(network->zones, LeafKey(network->gsv, Operator::kWord, mark.name));
  if (zone == nullptr) return kOk;
  std::vector<std::uint32_t>& bounds = zone->now().positions;
  const bool ends = (mark.flags & DstrZoneMark::kEnd) != 0;
  if (ends != (bounds.size() % 2 == 1))
    return ReportFailure(network->gsv, msg::kProfileZoneUnbalanced, kUnbalancedZone, mark.name, 0);
  if (ends && bounds.back() == network->positions.next()) {
    bounds.pop_back();  // It holds no word.
  } else {
    bounds.push_back(network->positions.next());
  }
  return kOk;
}

StatusCode FtabAttrLoad(Network* network, const DstrFieldValue& field) {
  if (field.name == nullptr) return kOk;
  const auto found = network->attributes.find(LeafKey(network->gsv, Operator::kWord, field.name));
  if (found == network->attributes.end()) return kOk;
  FieldAttribute& attribute = found->second;
  attribute.pass = 0;
  const auto number = static_cast<std::int32_t>(field.number);
  if (field.text == nullptr && QdbIsInteger(attribute.type)) {
    attribute.value = number;
  } else {
    const std::string_view text = TextOf(field);
    attribute.text = field.text != nullptr ? std::string(text.substr(0, text.find('\0'))) : std::to_string(number);
    if (FtabConvert(network->gsv, attribute.type, attribute.text, &attribute.value) != kOk) return kFailed;
  }
  attribute.pass = network->pass;
  for (PrfNode* criterion : attribute.criteria)
    PrfMarkHits(criterion);
  return kOk;
}

StatusCode LoadToken(Network* network, int token, const Dstr& stream) {
  switch (token) {
    case kTokenWord:
      LtabLeafLoad(network, stream.text(), false);
      return kOk;
    case kTokenWordRecord:
      LtabLeafLoad(network, stream.value_as<DstrWordRecord>().text,
                   stream.value_as<DstrWordRecord>().same_position != 0);
      return kOk;
    case kTokenSentenceEnd:
      network->positions.end_sentence();
      return kOk;
    case kTokenParagraph:
      network->positions.end_paragraph();
      return kOk;
    case kTokenField:
      return FtabAttrLoad(network, stream.value_as<DstrFieldValue>());
    case kTokenZone:
      return LoadZone(network, stream.value_as<DstrZoneMark>());
    default:
      return kOk;
  }
}

}  // namespace

StatusCode LoadTokens(Network* network, Dstr* stream) {
  int token = DstrNext(network->gsv, stream);
  for (; token >= 0; token = DstrNext(network->gsv, stream))
    ZUM_TRY(LoadToken(network, token, *stream));
  if (token != kEnd) ReportError(network->gsv, msg::kProfileError, kStrayToken, "", token);
  return kOk;
}

void NextDocument(Network* network) {
  ++network->pass;
  network->positions = WordPositions(network->format);
  network->reached.clear();
}

}  // namespace zum
