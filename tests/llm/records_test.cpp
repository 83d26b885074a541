#include <gtest/gtest.h>

#include <set>

#include "llm/records.hpp"
#include "llm/request_id.hpp"

namespace mq::llm {
namespace {

const std::string kInstructionsJson = OrderedJson(std::string(kInstructions)).dump();

TEST(RequestBody, MembersInOrderAndReasoningOnlyForTheThreeGpt5Models) {
    EXPECT_EQ(kInstructions.size(), 226u);
    EXPECT_NE(kInstructions.find("unncessary"), std::string_view::npos);
    const std::string tail = R"(,"reasoning":{"effort":"minimal"},"text":{"verbosity":"low"})";
    struct Case {
        std::string model;
        bool stream;
        bool reasoning;
    };
    for (const Case& c : {Case{"gpt-5-nano", true, true}, Case{"gpt-5-mini", false, true}, Case{"gpt-5", true, true},
                          Case{"GPT-5", true, false}, Case{" gpt-5", true, false}, Case{"gpt-5.1", false, false},
                          Case{"gpt-4.1", true, false}}) {
        const auto body = to_compact_json(OrderedJson(build_responses_request(c.model, "x \"y\"\n", c.stream)));
        const std::string expected = R"({"model":)" + OrderedJson(c.model).dump() + R"(,"instructions":)" +
                                     kInstructionsJson + R"(,"input":"x \"y\"\n","stream":)" +
                                     (c.stream ? "true" : "false") + (c.reasoning ? tail : "") + "}";
        EXPECT_EQ(body, expected) << c.model;
    }
}

TEST(RequestInput, BlankTemplateSendsTheTextAloneOtherwiseNothingIsTrimmed) {
    struct Case {
        std::string prompt_template;
        std::string expected;
    };
    for (const Case& c : {Case{"", "T"}, Case{"  ", "T"}, Case{" \n \n\t\r", "T"},
                          Case{"\u3000\u00A0\u2028", "T"},  // Unicode white space, not only ASCII
                          Case{"Fix ", "Fix  \n\nT"}, Case{"\nFix it\n", "\nFix it\n \n\nT"},
                          Case{"\u200B", "\u200B \n\nT"}}) {  // a zero-width space is not white space
        EXPECT_EQ(build_request_input(c.prompt_template, "T"), c.expected) << OrderedJson(c.prompt_template).dump();
    }
    EXPECT_EQ(build_request_input("  ", "  text  "), "  text  ");
}

TEST(ParseUsage, AllThreeUnsignedIntegersOrNothing) {
    struct Case {
        const char* value;
        std::optional<TokenUsage> expected;
    };
    const TokenUsage usage{30, 20, 10};
    for (const Case& c : {
             Case{R"({"usage":{"total_tokens":30,"input_tokens":20,"output_tokens":10}})", usage},
             Case{R"({"response":{"usage":{"total_tokens":30,"input_tokens":20,"output_tokens":10}}})", usage},
             Case{R"({"usage":{"total_tokens":30,"input_tokens":20,"output_tokens":10},)"
                  R"("response":{"usage":{"total_tokens":3,"input_tokens":2,"output_tokens":1}}})",
                  usage},
             Case{R"({"usage":{"total_tokens":30,"input_tokens":20},)"
                  R"("response":{"usage":{"total_tokens":30,"input_tokens":20,"output_tokens":10}}})",
                  usage},
             Case{R"({"usage":{"total_tokens":30,"input_tokens":20}})", std::nullopt},
             Case{R"({"usage":{"total_tokens":30,"input_tokens":-1,"output_tokens":10}})", std::nullopt},
             Case{R"({"usage":{"total_tokens":30.0,"input_tokens":20,"output_tokens":10}})", std::nullopt},
             Case{R"({"usage":{"total_tokens":3e1,"input_tokens":20,"output_tokens":10}})", std::nullopt},
             Case{R"({"usage":{"total_tokens":18446744073709551616,"input_tokens":20,"output_tokens":10}})",
                  std::nullopt},
             Case{R"({"usage":{"total_tokens":"30","input_tokens":20,"output_tokens":10}})", std::nullopt},
             Case{R"({"usage":{"total_tokens":18446744073709551615,"input_tokens":0,"output_tokens":0}})",
                  TokenUsage{18446744073709551615u, 0, 0}},
             Case{R"({"usage":[30,20,10]})", std::nullopt},
             Case{R"({"response":"usage"})", std::nullopt},
             Case{R"([1,2])", std::nullopt},
         }) {
        EXPECT_EQ(parse_usage(Json::parse(c.value)), c.expected) << c.value;
    }
}

TEST(ExtractOutputText, FirstStepThatYieldsTextWins) {
    struct Case {
        const char* value;
        const char* expected;
    };
    for (const Case& c : {
             Case{R"({"output_text":["a","","b",7]})", "a\nb"},
             Case{R"({"output_text":["a"],"output":[{"content":[{"text":"ignored"}]}]})", "a"},
             Case{R"({"output_text":"a","output":[{"content":[{"text":"b"}]}]})", "b"},
             Case{R"({"output_text":[""],"output":[{"content":[{"text":"b"}]}]})", "b"},
             Case{R"({"output":[{"type":"reasoning"},{"content":[{"text":"Hel"},{"type":"x"},{"text":"lo"}]}]})",
                  "Hello"},
             Case{R"({"output":[{"content":[{"text":"a"}]},{"content":"no"},{"content":[{"text":""},{"text":"b"}]}]})",
                  "ab"},
             Case{R"({"output":[{"content":[]}]})", ""},
             Case{R"({"output":[{"content":[]}],"response":{"output_text":["x","y"]}})", "x\ny"},
             Case{R"({"response":{"output_text":["x"]}})", "x"},
             Case{R"({"response":{"output_text":"x"}})", ""},
             Case{R"({})", ""},
             Case{R"("text")", ""},
         }) {
        EXPECT_EQ(extract_output_text(Json::parse(c.value)), c.expected) << c.value;
    }
}

TEST(RecordJson, FixedMemberOrder) {
    const GenerationStats stats{{30, 20, 10}, 1234};
    EXPECT_EQ(OrderedJson(GenerateResult{"Hello", stats}).dump(),
              R"({"text":"Hello","stats":{"tokens":{"total":30,"input":20,"output":10},"duration":1234}})");
    EXPECT_EQ(OrderedJson(StreamMessage{StreamMessage::Token{"Hel"}}).dump(), R"({"event":"Token","data":{"delta":"Hel"}})");
    EXPECT_EQ(OrderedJson(StreamMessage{StreamMessage::Complete{"Hi", stats}}).dump(),
              R"({"event":"Complete","data":{"text":"Hi","stats":{"tokens":{"total":30,"input":20,"output":10},"duration":1234}}})");
    EXPECT_EQ(OrderedJson(StreamMessage{StreamMessage::Error{"Request cancelled"}}).dump(),
              R"({"event":"Error","data":{"error":"Request cancelled"}})");
    // Text that is not UTF-8 is written with a replacement character instead of failing.
    EXPECT_EQ(to_compact_json(OrderedJson(StreamMessage{StreamMessage::Token{"a\xFF"}})),
              "{\"event\":\"Token\",\"data\":{\"delta\":\"a\xEF\xBF\xBD\"}}");
}

TEST(RecordJson, DurationIsWholeMillisecondsRoundedDown) {
    using std::chrono::nanoseconds;
    EXPECT_EQ(duration_millis(nanoseconds(1'234'567'800)), 1234u);
    EXPECT_EQ(duration_millis(nanoseconds(59'999'999'900)), 59999u);
    EXPECT_EQ(duration_millis(nanoseconds(999'999)), 0u);
}

TEST(RequestId, VersionFourLowerCaseHyphenated) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
    const auto well_formed = [](const std::string& id) {
        if (id.size() != 36 || id[14] != '4' || std::string_view("89ab").find(id[19]) == std::string_view::npos) return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            const bool hex = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
            if (hyphen ? id[i] != '-' : !hex) return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = new_request_id();
        EXPECT_TRUE(well_formed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace mq::llm
