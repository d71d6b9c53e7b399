/*
 * Lets a test open, fill, edit and print topic sets, with or without a file behind them. Sets made
 * by open and overlay are noted in opened_ and closed from the back, so an overlay goes before the
 * base it was laid over. Content comes from outline text through read and filled, or node by node
 * through add, and tree prints the result for comparison. The destructor closes these sets, then
 * the default sets, then the topic state, all before the instance shuts down.
 */
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/values/operator_names.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/tree.h"
#include "topic/outline/reader.h"
#include "topic/sets/knowledge_base.h"
#include "topic/sets/overlay.h"
#include "topic/sets/stored_set.h"

namespace zum::test {

/// An instance with a directory for topic set files. The sets that its helpers open are closed with it.
class TopicSetTest : public ::testing::Test {
 protected:
  static constexpr TopicSetFlags kNewSystem = TopicSetFlag::kSystem | TopicSetFlag::kCreate | TopicSetFlag::kWritable;
  static constexpr TopicSetFlags kEditSystem = TopicSetFlag::kSystem | TopicSetFlag::kUpdate | TopicSetFlag::kTracked;

  ~TopicSetTest() override {
    close_all();
    TopCloseSets(gsv);
    TopStateFree(gsv);
  }

  // A null file asks for a set without a file. The new slot starts as null and TdbOpen fills it,
  // so a failed open that writes nothing returns null.
  TopicSet* open(const char* file, TopicSetFlags flags) {
    EXPECT_EQ(TdbOpen(gsv, &opened_.emplace_back(), file != nullptr ? (dir / file).c_str() : nullptr, flags, true), kOk)
        << state.text();
    return opened_.back();
  }

  TopicSet* overlay(TopicSet* base, TopicSetFlags flags = TopicSetFlag::kSystem | TopicSetFlag::kTracked) {
    EXPECT_EQ(EdtOpen(gsv, &opened_.emplace_back(), base, flags), kOk) << state.text();
    return opened_.back();
  }

  // The base is opened, and so noted, before its overlay, which close_all relies on.
  TopicSet* scratch() { return overlay(open(nullptr, TopicSetFlag::kUser)); }

  // A test may call this midway, for instance to open a file again; pointers to the sets are of no
  // use afterwards. The list is then empty, so the destructor's call does nothing more.
  void close_all() {
    for (; !opened_.empty(); opened_.pop_back()) {
      TopicSet* set = opened_.back();
      if (set != nullptr && set->kind == TopicSetKind::kOverlay) {
        EdtClose(gsv, set);
      } else {
        EXPECT_EQ(TdbClose(gsv, set), kOk) << state.text();
      }
    }
  }

  // Each call replaces the same topics.otl. The status is returned unchecked, so that a test can
  // expect a failure; filled insists on kOk.
  StatusCode read(TopicSet* set, const std::string& outline, const OutlineReading& how = {}) {
    return OtlParse(gsv, set, dir.write("topics.otl", outline).c_str(), how);
  }

  TopicSet* filled(TopicSet* set, const std::string& outline) {
    EXPECT_EQ(read(set, outline), kOk) << state.text();
    return set;
  }

  TopicId add(TopicSet* set, const char* text, TopicOp op, TopicId parent = kNoTopic) {
    TopicId id = kNoTopic;
    EXPECT_EQ(TopNew(gsv, set, &id, text, op), kOk) << state.text();
    if (parent != kNoTopic) {
      EXPECT_EQ(TopLink(gsv, nullptr, parent, id), kOk) << state.text();
    }
    return id;
  }

  /// `kNoTopic` when the set has none of that name.
  TopicId find(TopicSet* set, const std::string& name) {
    TopicId id = kNoTopic;
    // A failed lookup is an ordinary answer here and does not fail the test.
    return TopLookup(gsv, set, TopicLookup::kIdOfName, name.c_str(), &id) == kOk ? id : kNoTopic;
  }

  std::string string_of(TopicId id, TopicAttr attribute) {
    std::string text;
    EXPECT_EQ(TopGetString(gsv, id, attribute, &text), kOk) << state.text();
    return text;
  }

  std::uint32_t info(TopicSet* set, TopicSetInfo item) {
    std::uint32_t value = 0;
    EXPECT_EQ(TopGetInfo(gsv, set, item, &value), kOk);
    return value;
  }

  /// Such as "<Or>(~50 <Word>dog[2], Cats)": a named node below the top is only named.
  std::string tree(TopicId id) {
    // The top node is printed in full even when it has a name. Below it the walk stops at named
    // children, so a named node that occurs twice is not spelled out twice.
    if (id == kNoTopic) return "none";
    std::string text = TpopToStr(gsv, TopOpOf(gsv, id)) + string_of(id, TopicAttr::kText);
    if (TopArgOf(gsv, id) != 0) text += '[' + std::to_string(TopArgOf(gsv, id)) + ']';
    std::vector<TopicId> links;
    EXPECT_EQ(TopLinks(gsv, id, Chain::kChildren, &links), kOk);
    for (const TopicId link : links) {
      // Declared inside the loop, so that each link starts from the default weight.
      LinkWeight weight;
      EXPECT_EQ(TopGetWeight(gsv, link, &weight), kOk);
      const TopicId child = TopAttr(gsv, link, TopicAttr::kChild);
      const std::string name = string_of(child, TopicAttr::kName);
      text.append(link == links.front() ? "(" : ", ").append(weight.negate ? "~" : "");
      if (weight.weight != kNoWeight) text += std::to_string(weight.weight) + ' ';
      text += name.empty() ? tree(child) : name;
    }
    return links.empty() ? text : text + ')';
  }

  // Members are destroyed from the last to the first, so the instance shuts down before its
  // directory is removed.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();

 private:
  std::vector<TopicSet*> opened_;
};

}  // namespace zum::test
