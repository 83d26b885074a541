#include <gtest/gtest.h>

#include "llm/event_stream.hpp"
#include "stream_fixtures.hpp"

namespace mq::llm::testing {
namespace {

// The messages a stream gives when its body arrives in these pieces.
std::vector<std::string> read_stream(const std::vector<std::string>& pieces) {
    EventStreamReader reader;
    std::vector<std::string> messages;
    for (const auto& piece : pieces) {
        reader.feed(piece, [&](const std::string& delta) {
            messages.push_back(OrderedJson(StreamMessage{StreamMessage::Token{delta}}).dump());
        });
    }
    reader.finish();
    if (reader.failure()) {
        messages.push_back(OrderedJson(StreamMessage{StreamMessage::Error{*reader.failure()}}).dump());
        return messages;
    }
    const GenerationStats stats{reader.usage().value_or(TokenUsage{}), 0};
    messages.push_back(OrderedJson(StreamMessage{StreamMessage::Complete{reader.text(), stats}}).dump());
    return messages;
}

std::vector<std::string> byte_by_byte(const std::vector<std::string>& pieces) {
    std::vector<std::string> bytes;
    for (const auto& piece : pieces) {
        for (const char c : piece) bytes.emplace_back(1, c);
    }
    return bytes;
}

TEST(EventStreamReader, FramingFixtures) {
    for (const auto& fixture : stream_fixtures()) {
        EXPECT_EQ(read_stream(fixture.pieces), fixture.messages) << fixture.name;
        // Lines are cut on raw bytes: where the pieces split must not matter.
        EXPECT_EQ(read_stream(byte_by_byte(fixture.pieces)), fixture.messages) << fixture.name << ", byte by byte";
    }
}

TEST(EventStreamReader, LinesAreBoundedAsTheyArrive) {
    const std::string data = "data: " + std::string(R"({"type":"response.output_text.delta","delta":"a"})");
    const std::string filler(kMaxLineBytes - data.size(), ' ');  // trailing blanks are trimmed off
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        bool fails;
    };
    for (const Case& c : {
             Case{"a line of the bound", {data + filler, "\n"}, false},
             Case{"a line of the bound ending in a carriage return", {data + filler.substr(1), "\r\n"}, false},
             Case{"one byte past it, line feed in the same piece", {data + filler + " \n"}, true},
             // No line feed will ever come: the reader must not wait for one.
             Case{"one byte past it, still waiting for its line feed", {data + filler, " "}, true},
         }) {
        EventStreamReader reader;
        std::string deltas;
        bool more = true;
        for (const auto& piece : c.pieces) more = reader.feed(piece, [&](const std::string& d) { deltas += d; });
        EXPECT_EQ(!more, c.fails) << c.name;
        const std::optional<std::string> failure =
            c.fails ? std::optional<std::string>("Response too large: a line of the answer is longer than 8 MiB") : std::nullopt;
        EXPECT_EQ(reader.failure(), failure) << c.name;
        EXPECT_EQ(deltas, c.fails ? "" : "a") << c.name;
    }
}

TEST(EventStreamReader, TheWholeAnswerIsBounded) {
    const auto delta_line = [](std::size_t bytes) {
        return "data: {\"type\":\"response.output_text.delta\",\"delta\":\"" + std::string(bytes, 'x') + "\"}\n";
    };
    const std::size_t quarter = kMaxAnswerBytes / 4;
    struct Case {
        std::string name;
        std::size_t last_delta;
        bool fails;
    };
    for (const Case& c : {
             Case{"an answer of the bound", quarter, false},
             Case{"one byte past it", quarter + 1, true},
         }) {
        EventStreamReader reader;
        std::size_t shown = 0;
        const auto add = [&](const std::string& delta) { shown += delta.size(); };
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.feed(delta_line(quarter), add)) << c.name;
        EXPECT_EQ(reader.feed(delta_line(c.last_delta), add), !c.fails) << c.name;
        EXPECT_EQ(reader.failure(), c.fails ? std::optional<std::string>("Response too large: the answer is longer than 16 MiB")
                                            : std::nullopt)
            << c.name;
        // What was shown before the bound stays the answer's text; the delta past it is not added.
        EXPECT_EQ(shown, c.fails ? 3 * quarter : kMaxAnswerBytes) << c.name;
        EXPECT_EQ(reader.text().size(), shown) << c.name;
    }
}

TEST(EventStreamReader, StopsAtDoneMidPiece) {
    EventStreamReader reader;
    int deltas = 0;
    const auto count = [&](const std::string&) { ++deltas; };
    EXPECT_TRUE(reader.feed("data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\n", count));
    EXPECT_FALSE(reader.feed("data: [DONE]\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"b\"}\n", count));
    EXPECT_TRUE(reader.done());
    EXPECT_FALSE(reader.feed("data: {\"type\":\"response.output_text.delta\",\"delta\":\"c\"}\n", count));
    EXPECT_EQ(deltas, 1);
    EXPECT_EQ(reader.text(), "a");
}

}  // namespace
}  // namespace mq::llm::testing
