/*
 * Makes filters from command strings, feeds them scripted text and compares what comes out,
 * written as one string, with the tokens expected. In that string [X: and :X] are the ends of a
 * zone, {X=v} is a field, (309 ...) is a token with its number and text, and a final ! is a stream
 * that failed. The run helpers make the filter and drain it; expect repeats a case in several
 * block sizes, because the way the input is divided must not show in the output. Later tests
 * abandon filters midway, inject failures and feed random text.
 */
#include <random>

#include <gmock/gmock.h>

#include "core/streams/memory_stream.h"
#include "messages/filters.h"
#include "support/captured_output.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "support/token_text.h"
#include "text/filters/filter.h"

namespace zum::test {
namespace {

using testing::HasSubstr;
using Cases = std::vector<std::pair<std::string, std::string>>;

class ZoneFilter : public testing::Test {
 protected:
  // A filter that cannot be created gives "not made" instead of tokens, so callers check both
  // outcomes with the same comparison.
  std::string run(const std::string& command, Dstr* source) {
    ScopedDstr filter(gsv);
    if (DstrFilterNew(gsv, command.c_str(), filter.out()) != kOk) return "not made";
    filter->upstream = source;
    return TokenText(gsv, filter.get());
  }

  // The default block is larger than the longest text used here, so the text arrives whole.
  std::string run(const std::string& command, std::string_view text, std::size_t block_size = 1 << 20) {
    ScriptedStream source(text, block_size);
    return run(command, &source);
  }

  void expect(const std::string& command, const Cases& cases) {
    for (const auto& [text, tokens] : cases) {
      // Blocks of 1 split tags, entities and \r\n pairs at every position, blocks of 3 at some,
      // and 1000 holds each of these texts whole.
      for (const std::size_t block_size : {1, 3, 1000})
        EXPECT_EQ(run(command, text, block_size), tokens) << text << " in blocks of " << block_size;
    }
  }

  // The rules go between the braces, so they must end with a newline to leave the closing brace a
  // line of its own.
  std::string with_file(const std::string& rules) {
    return "zone -config " + directory.write("rules.zon", "$control: 1\nzonespec:\n{\n" + rules + "}\n");
  }

  TempDir directory;
  TestState state;
  // Initialised from state, so it has to be declared after it.
  GlobalState* gsv = state.gsv();
};

TEST_F(ZoneFilter, FindsTheZonesAndFieldsOfHtml) {
  // A zone closes before the token of the end tag that closes it, and tag names match in any case.
  // \r\n becomes one newline in the text but a blank in the field value: A\r\nB gives {TITLE=A B}.
  // A field keeps an entity as it was written. A > inside quotes does not end a tag, nor does a
  // quote after a backslash end the quotes; a tag still open at the end of the input comes out as
  // plain text.
  expect("zone -html", {
                           {"<title>A\r\nB</TITLE>c", "[TITLE:(309 <title>)A\nB:TITLE]{TITLE=A B}(309 </TITLE>)c"},
                           {"<p>a<blink>b</p>", "(309 <p>)a(309 <blink>)b(309 </p>)"},
                           {"<h1><a><cite>x</h1></a>",
                            "[H1:(309 <h1>)[A:(309 <a>)[CITE:(309 <cite>)x:CITE]:A]:H1](309 </h1>)(309 </a>)"},
                           {"<body><title>x &amp; y",
                            "[BODY:(309 <body>)[TITLE:(309 <title>)x (304 &amp;) y:TITLE]{TITLE=x &amp; y}:BODY]"},
                           {R"(<a href="x>\"y">z)", R"([A:(309 <a href="x>\"y">)z:A])"},
                           {"<!-- title --><?x?>", "(309 <!-- title -->)(309 <?x?>)"},
                           {"a < b <> c <3 <\"<a>\" d", "a < b  c <3 <\"<a>\" d"},
                           {"I </3 you &lt; <b>", "I </3 you (304 &lt;) (309 <b>)"},
                           {"cut <a href=\"x", "cut <a href=\"x"},
                           // The two accented letters are those of code page 850.
                           {"&eacute;&Eacute \xE9&#233;&65;",
                            "\x82\x90 \x82\x82"
                            "A"},
                           {"& &; &nosuch; &#0; &#x41;", "& &; &nosuch; &#0; &#x41;"},
                           {"a\rb\r\r\nc", "a\nb\n\nc"},
                       });
  // Without -html any element name makes a zone, here ANY, and &amp; passes as ordinary text.
  expect("zone", {{"<Any>x</any>&amp;", "[ANY:(309 <Any>)x:ANY](309 </any>)&amp;"}});
}

TEST_F(ZoneFilter, AnEndTagClosesTheInnermostOpenElementOfItsName) {
  // An end tag also closes what was opened inside its element: in the first case the end tag of b
  // closes the inner a and then b. The end tag of c matches nothing and is just a token, as is the
  // last end tag of a, which finds no element left.
  expect("zone", {
                     {"<a><b><a>x</c></b></a></a>",
                      "[A:(309 <a>)[B:(309 <b>)[A:(309 <a>)x(309 </c>):A]:B](309 </b>):A](309 </a>)(309 </a>)"},
                     {"<b><i><b><i></b></i></b>",
                      "[B:(309 <b>)[I:(309 <i>)[B:(309 <b>)[I:(309 <i>):I]:B](309 </b>):I](309 </i>):B](309 </b>)"},
                 });
  // Many open elements, many end tags that match none of them, and the end of the document closing the rest.
  std::string text;
  std::string tokens;
  for (int i = 0; i < 3000; ++i) {
    text += "<p>";
    tokens += "[P:(309 <p>)";
  }
  for (int i = 0; i < 3000; ++i) {
    text += "</q>";
    tokens += "(309 </q>)";
  }
  text += "</p>";
  tokens += ":P](309 </p>)";
  // Starts at 1 because the single end tag has closed the innermost of the 3000 elements; the end
  // of the text closes the other 2999.
  for (int i = 1; i < 3000; ++i)
    tokens += ":P]";
  EXPECT_EQ(run("zone", text), tokens);
}

TEST_F(ZoneFilter, FindsTheHeadersOfMessages) {
  // The zone starts after the name and its blanks and runs through indented continuation lines,
  // newline included. Each newline is a blank in the field, so a\n  b\n gives "a   b ". A line of
  // nothing but blanks ends the headers instead of continuing one, and after the headers neither
  // names nor tags are looked for. Lines that are no headers are passed over before the first
  // header but end the search after it, so the last Cc of the third case stays text.
  expect("zone -email", {
                            {"Subject: a\r\n  b\r\nX-Y: z\r\n\r\nTo: <b> &amp;",
                             "Subject: [SUBJECT:a\n  b\n:SUBJECT]{SUBJECT=a   b }X-Y: z\n\nTo: <b> &amp;"},
                            {"subject:Hi\nCc: me", "subject:[SUBJECT:Hi\n:SUBJECT]{SUBJECT=Hi }Cc: [CC:me:CC]"},
                            {"From me\nCc :x\nCc: y\n<p>\nCc: z\n", "From me\nCc :x\nCc: [CC:y\n:CC]<p>\nCc: z\n"},
                            {"To:\n \t\nTo: x", "To:\n[TO::TO]{TO=} \t\nTo: x"},
                            {"", ""},
                        });
  // To gets no zone here although -email alone gives it one: the rules of -news apply in place of
  // the earlier ones.
  expect("zone -email -news", {{"To: a\nKeywords: b\n", "To: a\nKeywords: [KEYWORDS:b\n:KEYWORDS]{KEYWORDS=b }"}});
  expect("zone -traffic", {{"X-Y: a\nSubject: b", "X-Y: [X-Y:a\n:X-Y]Subject: [SUBJECT:b:SUBJECT]"}});
}

TEST_F(ZoneFilter, FollowsAZoneFile) {
  const std::string command = with_file(
      "header: Id\n /field = yes\nheader: *\nheader: Skip\n /ignore = yes\n"
      "element: *\nelement: b\n /ignore = yes\nelement: n\n /field = yes\n"
      "entity: co \"Company\"\nentity: keep x\n /ignore = yes\npasstags: no\n");
  // A rule for a name wins over the * rule: Skip and b are ignored and get no zone, while Z and x
  // fall to *. Nested fields both collect the text, so the outer N holds Company&keep and the
  // inner one &keep.
  expect(command, {{"Id: 1\nSkip: 2\nZ: 3\n<x><b><n>&co;<n>&keep;</x>",
                    "Id: [ID:1\n:ID]{ID=1 }Skip: 2\nZ: [Z:3\n:Z][X:(309 <x>)(309 <b>)[N:(309 <n>)Company[N:(309 <n>)"
                    "&keep:N]{N=&keep}:N]{N=Company&keep}:X](309 </x>)"}});
  // A later -html replaces the rules of the file: neither the header nor the x element is a zone
  // any more.
  expect(command + " -html", {{"Id: <x>", "Id: (309 <x>)"}});
}

TEST_F(ZoneFilter, ADumpOfTheRulesCanBeReadBack) {
  CapturedOutput output(gsv);
  // With -dump the rules are written out and no filter is made, so "not made" is the success here.
  EXPECT_EQ(run("zone -html -dump", ""), "not made");
  const std::string dump = output.take();
  EXPECT_THAT(dump, HasSubstr("\telement: title\n\t\t/field = yes\n\n\tentity: amp \"&\"\n"));
  EXPECT_EQ(run("zone -config " + directory.write("dump.zon", dump), "<p><h1>&quot;"), "(309 <p>)[H1:(309 <h1>)\":H1]");
}

TEST_F(ZoneFilter, RefusesBadOptions) {
  for (const char* command : {"zone html", "zone -nosuch", "zone -config", "zone -config /no/such.zon"}) {
    EXPECT_EQ(run(command, ""), "not made") << command;
    // Contains, because more specific messages may come along with this one.
    EXPECT_THAT(state.take_codes(), testing::Contains(msg::kZoneFilterNotMade)) << command;
  }
}

TEST_F(ZoneFilter, ForgetsAnAbandonedDocument) {
  const std::string text = "Subject: x\n y\n\n<html><title>old <a href=\"1\">text</html> more";
  for (const char* command : {"zone -html", "zone -email"}) {
    const std::string whole = run(command, text);
    // Stops after each count from 1 to 11, which leaves the filter with headers, zones or fields
    // unfinished at different points.
    for (int items = 1; items < 12; ++items) {
      ScopedDstr filter(gsv);
      ASSERT_EQ(DstrFilterNew(gsv, command, filter.out()), kOk);
      ASSERT_EQ(DstrMemNew(gsv, text, DstrMemMode::kCopy, &filter->upstream), kOk);
      for (int i = 0; i < items; ++i)
        static_cast<void>(filter.next());
      filter.reset();
      // A filter made after the abandoned one must start afresh and give the same tokens as
      // before.
      EXPECT_EQ(run(command, text), whole) << command << " after " << items;
    }
  }
}

TEST_F(ZoneFilter, PassesOnTokensAndFailuresWhereverTheyCome) {
  using S = ScriptedStream;
  const S::Item field = {kTokenField, {.field = {"F", 0, 0, "v"}}};
  // The first block ends inside a quoted value, so the tag has to wait for the next one. The field
  // tokens do not wait and overtake it. The failure ends the stream without closing H1.
  S html({S::Text(kTokenWord, "a"), field, S::Block("<h1 x=\">"), field, S::Block("\">b"), {kFailed}});
  EXPECT_EQ(run("zone -html", &html), "a{F=v}{F=v}[H1:(309 <h1 x=\">\">)b!");
  // The line " c" may have a further continuation, so the header is still incomplete when the
  // failure comes: its text is dropped, and just the two fields and the failure get through.
  S mail({S::Block("Cc: a"), field, S::Block("b\n"), field, S::Block(" c\n"), {kFailed}});
  EXPECT_EQ(run("zone -email", &mail), "{F=v}{F=v}!");
}

TEST_F(ZoneFilter, CutsAFieldValueButNotItsText) {
  const std::string text(40000, 'x');
  // The zone passes on all 40000 characters; the field value stops at 32000.
  EXPECT_EQ(run("zone -html", "<title>" + text),
            "[TITLE:(309 <title>)" + text + ":TITLE]{TITLE=" + text.substr(0, 32000) + "}");
}

TEST_F(ZoneFilter, ArbitraryBytesGiveTheSameTokensInAnyBlocks) {
  const std::vector<std::string> pieces = {"<",  ">",  "/", "\"", "\\", "&",     ";",  "#",   "!",
                                           "\r", "\n", " ", ":",  "a",  "title", "To", "amp", "9"};
  const std::string both = with_file("header: *\nelement: *\nelement: a\n /field = yes\n");
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (unsigned n = random() % 60; n > 0; --n)
      text += random() % 8 == 0 ? std::string(1, static_cast<char>(random())) : pieces[random() % pieces.size()];
    // Compares the text in blocks of 1 to 5 bytes with the same text in one block; no expected
    // tokens are needed for that.
    for (const char* command : {"zone -html", "zone -email", "zone -traffic", "zone", "nop", both.c_str()})
      ASSERT_EQ(run(command, text, 1 + random() % 5), run(command, text)) << command << ": " << text;
  }
}

TEST_F(ZoneFilter, FailsCleanlyWithoutMemory) {
  const std::string command = with_file("header: To\n /field = yes\nelement: *\nelement: t\n /field = yes\n");
  const std::string text = "To: a\n b\n\n<x><t>one &amp; two</x>";
  const std::string whole = run(command, text);
  FltCacheTerm(gsv);
  FailEachAllocation(state, [&](const ScopedFault&) {
    // The failure may be absorbed, prevent the filter from being made or break off the stream with
    // !. Shortened output without the ! would look like a complete document and is an error.
    EXPECT_THAT(run(command, text), testing::AnyOf(whole, "not made", testing::EndsWith("!")));
  });
}

}  // namespace
}  // namespace zum::test
