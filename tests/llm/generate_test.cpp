#include <future>

#include "compressed_body.hpp"
#include "framework/bounded_json.hpp"
#include "llm/request_id.hpp"
#include "net/bounds.hpp"
#include "support.hpp"

namespace mq::llm::testing {
namespace {

using GenerateLlm = RequestTest;

Script answer_json(const std::string& body) {
    return write_pieces({http_head(200, "OK", {"Content-Type: application/json",
                                               "Content-Length: " + std::to_string(body.size())}) +
                         body});
}

TEST_F(GenerateLlm, AnswersTheTextAndUsage) {
    struct Case {
        std::string body;
        std::string text;
        TokenUsage usage;
    };
    const std::string usage = R"("usage":{"total_tokens":30,"input_tokens":20,"output_tokens":10})";
    for (const Case& c : {
             Case{R"({"output":[{"type":"reasoning"},{"type":"message","content":[{"text":"Hel"},{"text":"lo"}]}],)" +
                      usage + "}",
                  "Hello", {30, 20, 10}},
             Case{R"({"output_text":["a","b"],"output":[{"content":[{"text":"c"}]}]})", "a\nb", {}},
             Case{R"({"response":{"output_text":["x"],)" + usage + "}}", "x", {30, 20, 10}},
             // Completed and empty: the service had nothing to say.
             Case{R"({"status":"completed","output":[],)" + usage + "}", "", {30, 20, 10}},
             // Cut short, but with text to show.
             Case{R"({"status":"incomplete","output_text":["part"]})", "part", {}},
         }) {
        auto result = generate(answer_json(c.body));
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value().text, c.text) << c.body;
        EXPECT_EQ(result.value().stats.tokens, c.usage) << c.body;
    }
}

// A 2xx answer that carries no answer is an error the user can read, never an empty success.
TEST_F(GenerateLlm, AnswersWithoutAnswerTextAreErrors) {
    struct Case {
        std::string body;
        std::string error;
    };
    for (const Case& c : {
             Case{R"({"error":{"message":"overloaded"}})", "API error: overloaded"},
             Case{R"({"status":"failed","error":{"code":"server_error","message":"boom"}})", "API error: boom"},
             Case{R"({"status":"failed","error":null})", "API error: the service ended the answer without saying why"},
             Case{R"({"response":{"status":"failed","error":{"message":"deep"}}})", "API error: deep"},
             Case{R"({"status":"incomplete","output":[]})", "API error: the answer holds no text (its status is incomplete)"},
             Case{"{}", "API error: the answer holds no text"},
             Case{"[]", "API error: the answer holds no text"},
         }) {
        const auto result = generate(answer_json(c.body));
        EXPECT_EQ(result.ok() ? "answered \"" + result.value().text + "\"" : result.error(), c.error) << c.body;
    }
}

TEST_F(GenerateLlm, SendsTheRequestWithoutStreaming) {
    const std::string completed = R"({"status":"completed","output_text":["ok"]})";
    ASSERT_TRUE(generate(answer_json(completed), "\t \n", "hello", "sk-2").ok());
    ASSERT_TRUE(generate(answer_json(completed), "Fix", "hello").ok());
    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/responses");
    EXPECT_EQ(requests[0].header_values("authorization"), std::vector<std::string>{"Bearer sk-2"});
    EXPECT_EQ(requests[0].header_values("content-type"), std::vector<std::string>{"application/json"});
    const auto first = Json::parse(requests[0].body);
    EXPECT_EQ(first.at("input"), "hello");
    EXPECT_EQ(first.at("stream"), false);
    EXPECT_EQ(Json::parse(requests[1].body).at("input"), "Fix \n\nhello");
}

// The page chooses the id of its plain request. One that is not in the form of the ids this
// program makes is refused before anything is sent.
TEST_F(GenerateLlm, ARequestIdOfTheWrongFormIsRefused) {
    const std::string good = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
    const std::string refused = "Request failed: the request id is not a lower-case version-4 UUID";
    struct Case {
        std::string name;
        std::string id;
        bool accepted;
    };
    for (const Case& c : {
             Case{"lower-case version 4", good, true},
             Case{"variant nibble a", "0f1e2d3c-4b5a-4968-a776-a5b4c3d2e1f0", true},
             Case{"variant nibble b", "0f1e2d3c-4b5a-4968-b776-a5b4c3d2e1f0", true},
             Case{"upper case", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", false},
             Case{"version 1", "0f1e2d3c-4b5a-1968-8776-a5b4c3d2e1f0", false},
             Case{"variant nibble c", "0f1e2d3c-4b5a-4968-c776-a5b4c3d2e1f0", false},
             Case{"no hyphens", "0f1e2d3c4b5a49688776a5b4c3d2e1f0", false},
             Case{"a hyphen out of place", "0f1e2d3-c4b5a-4968-8776-a5b4c3d2e1f0", false},
             Case{"not hexadecimal", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1fg", false},
             Case{"in braces", "{" + good + "}", false},
             Case{"one character more", good + "0", false},
             Case{"a NUL at the end", good.substr(0, 35) + std::string(1, '\0'), false},
             Case{"empty", "", false},
         }) {
        service_->set_script(answer_json(R"({"status":"completed","output_text":["ok"]})"));
        const std::size_t seen = service_->requests().size();
        const auto result = generate_llm("K", "gpt-4.1", "", "x", "prompt", c.id);
        EXPECT_EQ(result.ok() ? "answered " + result.value().text : result.error(), c.accepted ? "answered ok" : refused)
            << c.name;
        EXPECT_EQ(service_->requests().size(), seen + (c.accepted ? 1 : 0)) << c.name;
    }
}

// An id a running request already holds is refused, and the request holding it, a stream or a
// plain request of this page or another, is neither cancelled nor taken over.
TEST_F(GenerateLlm, ARequestIdInUseIsRefusedAndItsHolderRunsOn) {
    const std::string in_use = "Request failed: the request id is already in use";
    Gate answer;
    service_->set_script([answer](Connection& connection, const RecordedRequest& request) {
        const bool streamed = Json::parse(request.body).at("stream").get<bool>();
        if (streamed) connection.write(event_stream_head());
        answer.wait();
        if (streamed) {
            connection.write(sse(R"({"type":"response.output_text.delta","delta":"streamed"})") + sse("[DONE]"));
            return;
        }
        answer_json(R"({"status":"completed","output_text":["plain"]})")(connection, request);
    });
    auto recorder = ChannelRecorder::make();
    const std::string stream_id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    const std::string plain_id = new_request_id();
    auto plain = std::async(std::launch::async, [&] { return generate_llm("K", "gpt-4.1", "", "x", "prompt", plain_id); });
    ASSERT_TRUE(eventually([&] { return service_->requests().size() == 2; }));

    for (const auto& [id, page] : {std::pair{stream_id, "prompt"}, std::pair{plain_id, "prompt"}, std::pair{plain_id, "main"}}) {
        const auto result = generate_llm("K", "gpt-4.1", "", "x", page, id);
        EXPECT_EQ(result.ok() ? "answered " + result.value().text : result.error(), in_use) << id << " from " << page;
    }
    EXPECT_EQ(service_->requests().size(), 2u);
    answer.open();
    ASSERT_EQ(plain.wait_for(kBound), std::future_status::ready);
    const auto plain_result = plain.get();
    EXPECT_EQ(plain_result.ok() ? plain_result.value().text : plain_result.error(), "plain");
    ASSERT_TRUE(recorder->wait_final());
    EXPECT_EQ(joined_tokens(recorder->messages()), (std::vector<std::string>{token("streamed"), complete("streamed")}));
    ASSERT_TRUE(tasks_ended());
}

TEST_F(GenerateLlm, BodiesThatAreNotJsonFailToParse) {
    for (const Script& script :
         {answer_json("not json"), answer_json(""), answer_json("{\"text\":\"a\xFF\"}"),
          write_pieces({http_head(200, "OK", {"Content-Length: 50"}) + "{\"output_text\":"})}) {
        const auto result = generate(script);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Failed to parse response: error decoding response body");
    }
}

TEST_F(GenerateLlm, AnswersAreReadWithinTheBoundsOfOutsideJson) {
    // An object holding arrays around an empty object: `levels` deep in all.
    const auto nested = [](std::size_t levels) {
        return R"({"status":"completed","a":)" + std::string(levels - 2, '[') + "{}" + std::string(levels - 2, ']') + "}";
    };
    const std::size_t depth = kOutsideJsonBounds.max_depth;
    const std::string padded_end = R"(,"output_text":["ok"]})";
    const std::string padded = "{\"pad\":\"" + std::string(kOutsideJsonBounds.max_bytes - 9 - padded_end.size(), 'p') + "\"";
    struct Case {
        std::string name;
        std::string body;
        std::optional<std::string> error;  // nothing: the answer is read
    };
    for (const Case& c : {
             Case{"nested to the bound", nested(depth), std::nullopt},
             Case{"one level past it", nested(depth + 1),
                  "Failed to parse response: the answer nests deeper than 64 levels"},
             Case{"as large as the bound", padded + padded_end, std::nullopt},
             Case{"one byte past it", padded + " " + padded_end, "Failed to parse response: the answer is larger than 16 MiB"},
         }) {
        const auto result = generate(answer_json(c.body));
        EXPECT_EQ(result.ok() ? std::nullopt : std::optional<std::string>(result.error()), c.error) << c.name;
    }
}

// Compressed empty lines that decode to more than any answer holds: the bound of the answer's
// JSON ends the read, long before the bound of the decoded bytes, whatever the encoding.
TEST_F(GenerateLlm, ACompressedAnswerIsBoundedAsItIsDecoded) {
    for (const Encoding encoding : {Encoding::Gzip, Encoding::Brotli}) {
        const std::string head = http_head(200, "OK", {"Content-Type: application/json", "Content-Encoding: " + encoding_name(encoding)});
        const auto result = generate(compressed_body(head, encoding, "{", net::kMaxDecodedAnswerBytes + 1, "}"));
        EXPECT_EQ(result.ok() ? "answered" : result.error(), "Failed to parse response: the answer is larger than 16 MiB")
            << encoding_name(encoding);
    }
}

}  // namespace
}  // namespace mq::llm::testing
