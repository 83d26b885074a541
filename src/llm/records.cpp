#include "llm/records.hpp"

#include "text/text.hpp"

namespace mq::llm {

namespace {

// A member of an object; nothing for a missing key or a value that is not an object.
const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::optional<TokenUsage> usage_of(const Json* usage) {
    if (usage == nullptr) return std::nullopt;
    const Json* total = member(*usage, "total_tokens");
    const Json* input = member(*usage, "input_tokens");
    const Json* output = member(*usage, "output_tokens");
    // Only plain non-negative integers count: the reader keeps 12.0 and 1e1 as floats.
    for (const Json* count : {total, input, output}) {
        if (count == nullptr || !count->is_number_unsigned()) return std::nullopt;
    }
    return TokenUsage{total->get<std::uint64_t>(), input->get<std::uint64_t>(), output->get<std::uint64_t>()};
}

std::string join_strings(const Json& array) {
    std::string joined;
    bool first = true;
    for (const Json& element : array) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty()) continue;
        if (!first) joined += '\n';
        joined += element.get_ref<const std::string&>();
        first = false;
    }
    return joined;
}

}  // namespace

std::string build_request_input(std::string_view prompt_template, std::string_view text) {
    if (text::trim_unicode_whitespace(prompt_template).empty()) return std::string(text);
    std::string input;
    input.reserve(prompt_template.size() + 3 + text.size());
    input.append(prompt_template).append(" \n\n").append(text);
    return input;
}

ResponsesRequest build_responses_request(std::string model, std::string input, bool stream) {
    ResponsesRequest request;
    const bool gpt5 = model == "gpt-5" || model == "gpt-5-mini" || model == "gpt-5-nano";
    request.model = std::move(model);
    request.instructions = std::string(kInstructions);
    request.input = std::move(input);
    request.stream = stream;
    if (gpt5) {
        request.reasoning = ReasoningOptions{"minimal"};
        request.text = TextOptions{"low"};
    }
    return request;
}

std::uint64_t duration_millis(std::chrono::nanoseconds elapsed) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

GenerationStats make_stats(const std::optional<TokenUsage>& usage, std::chrono::steady_clock::time_point start) {
    return GenerationStats{usage.value_or(TokenUsage{}), duration_millis(std::chrono::steady_clock::now() - start)};
}

std::optional<TokenUsage> parse_usage(const Json& value) {
    if (auto usage = usage_of(member(value, "usage"))) return usage;
    if (const Json* response = member(value, "response")) return usage_of(member(*response, "usage"));
    return std::nullopt;
}

std::optional<std::string> collect_content_text(const Json& item) {
    const Json* content = member(item, "content");
    if (content == nullptr || !content->is_array()) return std::nullopt;
    std::string text;
    for (const Json& part : *content) {
        const Json* piece = member(part, "text");
        if (piece != nullptr && piece->is_string()) text += piece->get_ref<const std::string&>();
    }
    return text;
}

std::string extract_output_text(const Json& value) {
    if (const Json* output_text = member(value, "output_text"); output_text && output_text->is_array()) {
        if (auto joined = join_strings(*output_text); !joined.empty()) return joined;
    }
    if (const Json* output = member(value, "output"); output && output->is_array()) {
        std::string text;
        for (const Json& item : *output) {
            if (auto part = collect_content_text(item)) text += *part;
        }
        if (!text.empty()) return text;
    }
    if (const Json* response = member(value, "response")) {
        if (const Json* output_text = member(*response, "output_text"); output_text && output_text->is_array()) {
            return join_strings(*output_text);
        }
    }
    return {};
}

void to_json(OrderedJson& json, const ResponsesRequest& request) {
    json = OrderedJson::object();
    json["model"] = request.model;
    json["instructions"] = request.instructions;
    json["input"] = request.input;
    json["stream"] = request.stream;
    if (request.reasoning) json["reasoning"] = OrderedJson{{"effort", request.reasoning->effort}};
    if (request.text) json["text"] = OrderedJson{{"verbosity", request.text->verbosity}};
}

void to_json(OrderedJson& json, const TokenUsage& usage) {
    json = OrderedJson::object();
    json["total"] = usage.total;
    json["input"] = usage.input;
    json["output"] = usage.output;
}

void to_json(OrderedJson& json, const GenerationStats& stats) {
    json = OrderedJson::object();
    json["tokens"] = stats.tokens;
    json["duration"] = stats.duration;
}

void to_json(OrderedJson& json, const GenerateResult& result) {
    json = OrderedJson::object();
    json["text"] = result.text;
    json["stats"] = result.stats;
}

void to_json(OrderedJson& json, const StreamMessage& message) {
    struct Writer {
        OrderedJson& json;
        void operator()(const StreamMessage::Token& token) const {
            json["event"] = "Token";
            json["data"] = OrderedJson{{"delta", token.delta}};
        }
        void operator()(const StreamMessage::Complete& complete) const {
            json["event"] = "Complete";
            json["data"] = GenerateResult{complete.text, complete.stats};
        }
        void operator()(const StreamMessage::Error& error) const {
            json["event"] = "Error";
            json["data"] = OrderedJson{{"error", error.error}};
        }
    };
    json = OrderedJson::object();
    std::visit(Writer{json}, message.value);
}

std::string to_compact_json(const OrderedJson& json) {
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace mq::llm
