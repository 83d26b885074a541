#pragma once
// What the language-model client sends to the Responses service and hands to the prompt page.
// Every record is written with its members in a fixed order; none is ever read back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/json.hpp"

namespace mq::llm {

// Sent unchanged with every request (the misspelling included: prompts were tuned with it).
inline constexpr std::string_view kInstructions =
    "You are an AI called Marrowquill. You should only return the result of whatever the user's prompt was. "
    "Never return more unncessary phrases such as 'here you go' etc. You should only ever return purely what "
    "the user asked for.";

struct ReasoningOptions {
    std::string effort;
};

struct TextOptions {
    std::string verbosity;
};

struct ResponsesRequest {
    std::string model;
    std::string instructions;
    std::string input;
    bool stream = false;
    std::optional<ReasoningOptions> reasoning;
    std::optional<TextOptions> text;
};

struct TokenUsage {
    std::uint64_t total = 0;
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    bool operator==(const TokenUsage&) const = default;
};

struct GenerationStats {
    TokenUsage tokens;
    std::uint64_t duration = 0;  // whole milliseconds since the command started
};

struct GenerateResult {
    std::string text;
    GenerationStats stats;
};

struct StreamMessage {
    struct Token {
        std::string delta;
    };
    struct Complete {
        std::string text;
        GenerationStats stats;
    };
    struct Error {
        std::string error;
    };
    std::variant<Token, Complete, Error> value;
};

// The text sent as "input": the text alone for a blank template, else template, " \n\n", text.
std::string build_request_input(std::string_view prompt_template, std::string_view text);

ResponsesRequest build_responses_request(std::string model, std::string input, bool stream);

// Whole milliseconds, rounded down.
std::uint64_t duration_millis(std::chrono::nanoseconds elapsed);
// Stats for a result made now: the usage (zeros when none) and the time since `start`.
GenerationStats make_stats(const std::optional<TokenUsage>& usage, std::chrono::steady_clock::time_point start);

// The value's "usage", else its "response"'s "usage"; all three counts or nothing.
std::optional<TokenUsage> parse_usage(const Json& value);
// The answer text of a whole (non-streamed) answer; empty when it holds none.
std::string extract_output_text(const Json& value);
// The concatenated "text" parts of one output item's "content" array, or nothing.
std::optional<std::string> collect_content_text(const Json& item);

void to_json(OrderedJson& json, const ResponsesRequest& request);
void to_json(OrderedJson& json, const TokenUsage& usage);
void to_json(OrderedJson& json, const GenerationStats& stats);
void to_json(OrderedJson& json, const GenerateResult& result);
void to_json(OrderedJson& json, const StreamMessage& message);

// Compact JSON text; text that is not valid UTF-8 is written with U+FFFD rather than failing.
std::string to_compact_json(const OrderedJson& json);

}  // namespace mq::llm
