/*
 * Compiles topics into evaluation programs and renders a program as one line of text that a test
 * can compare. The latest program is kept in a member that is freed before the next compile and at
 * the end, so pointers into it last no longer than that. A score program may hold other programs
 * as leaves, which the listing renders by calling itself.
 */
#pragma once

#include "support/query_fixture.h"
#include "topic/programs/assists.h"
#include "topic/programs/program.h"
#include "topic/programs/proximity_program.h"
#include "topic/programs/score_program.h"

namespace zum::test {

class ProgramFixture : public QueryFixture {
 protected:
  ~ProgramFixture() override {
    EvprogFree(gsv, program);
    AssistFree(gsv);
  }

  /// Replaces `program`, and fails the test when that leaves nodes behind.
  StatusCode compile(TopicId topic, EvalContext* context = nullptr) {
    EvprogFree(gsv, program);
    // Counted after the old program is freed, so a difference can come only from EvprogNew.
    const std::size_t nodes = nodes_in_use();
    const StatusCode status = EvprogNew(gsv, &program, topic, context);
    EXPECT_EQ(nodes_in_use(), nodes);
    return status;
  }

  std::string compiled(const std::string& query) { return compile(parse(query)) == kOk ? listing(*program) : "failed"; }

  /// Of a score program the code and the leaves; of a proximity program "operator count next first" for each node.
  static std::string listing(const EvalProgram& code) {
    if (code.word != nullptr) return OperatorText(code.op) + ":" + code.word->text;
    if (code.field != nullptr) return code.field->name + OperatorText(code.op) + code.field->value;
    std::string text;
    if (code.score != nullptr) {
      for (const std::uint16_t word : code.score->code)
        text += std::to_string(word) + " ";
      for (const auto* leaves : {&code.score->plain, &code.score->graded}) {
        for (const EvalProgram* leaf : *leaves)
          text += "[" + listing(*leaf) + "]";
      }
      return text;
    }
    const ProximityProgram& tree = *code.proximity;
    for (const ProximityNode& node : tree.nodes.span().subspan(ProximityProgram::kRoot)) {
      text += (text.empty() ? "" : ", ") + OperatorText(node.op);
      // A negative first is an index into the strings with its sign turned: Stem:a 1 3 -1 has its
      // text at strings[1]. A positive one is the number of the first child.
      if (node.first < 0) text += std::string(":") + tree.text(tree.strings[static_cast<std::size_t>(-node.first)]);
      text += " " + std::to_string(node.count) + " " + std::to_string(node.next) + " " + std::to_string(node.first);
    }
    return text;
  }

  EvalProgram* program = nullptr;
};

}  // namespace zum::test
