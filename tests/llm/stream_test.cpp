#include <cstdio>
#include <cstdlib>
#include <random>

#include "compressed_body.hpp"
#include "llm/delta_batcher.hpp"
#include "llm/error_text.hpp"
#include "llm/event_stream.hpp"
#include "llm/responses_http.hpp"
#include "net/transfer.hpp"
#include "stream_fixtures.hpp"
#include "support.hpp"

namespace mq::llm::testing {
namespace {

using StreamLlm = RequestTest;

std::string with_instructions(std::string_view model, std::string_view input, bool stream) {
    return R"({"model":")" + std::string(model) + R"(","instructions":)" + OrderedJson(std::string(kInstructions)).dump() +
           R"(,"input":)" + OrderedJson(input).dump() + R"(,"stream":)" + (stream ? "true" : "false") + "}";
}

TEST_F(StreamLlm, FramingFixturesGiveExactChannelMessages) {
    for (const auto& fixture : stream_fixtures()) {
        std::vector<std::string> pieces{http_head(200, "OK", {"Content-Type: " + fixture.content_type})};
        pieces.insert(pieces.end(), fixture.pieces.begin(), fixture.pieces.end());
        std::optional<std::size_t> entries_at_complete;
        const auto probe = [&](const std::string& json) {
            // A Complete is handed over before the entry goes.
            if (json.find(R"("event":"Complete")") != std::string::npos) entries_at_complete = ACTIVE_REQUESTS.size();
        };
        const auto messages = stream(write_pieces(pieces), "Fix", "hello", "K", probe);
        EXPECT_EQ(joined_tokens(messages), joined_tokens(fixture.messages)) << fixture.name;
        if (entries_at_complete) {
            EXPECT_EQ(*entries_at_complete, 1u) << fixture.name;
        }
        EXPECT_EQ(ACTIVE_REQUESTS.size(), 0u) << fixture.name;
    }
}

// A 2xx answer with a JSON document where an event stream was asked for carries no stream: an
// error, with the service's own message where it has one.
TEST_F(StreamLlm, AJsonDocumentInPlaceOfAStreamIsAnError) {
    const std::string not_a_stream = "Stream error: the service answered with a JSON document in place of an event stream";
    struct Case {
        std::string content_type;
        std::string body;
        std::string error;
    };
    for (const Case& c : {
             Case{"application/json", R"({"output_text":["x"]})", not_a_stream},
             Case{"Application/JSON; charset=utf-8", R"({"status":"failed","error":{"code":"server_error","message":"boom"}})",
                  "API error: boom"},
             Case{"application/json", R"({"error":{"message":"overloaded"}})", "API error: overloaded"},
             Case{"application/json", "oops", not_a_stream},
         }) {
        const auto script = write_pieces({http_head(200, "OK", {"Content-Type: " + c.content_type}) + c.body});
        EXPECT_EQ(stream(script), std::vector<std::string>{error(c.error)}) << c.body;
    }
}

TEST_F(StreamLlm, SendsTheRequestTheServiceExpects) {
    const auto script = write_pieces({event_stream_head(), sse("[DONE]")});
    stream(script, "Fix this ", "hello");
    stream(script, "  ", "hello");
    auto recorder = ChannelRecorder::make();
    service_->set_script(script);
    stream_llm(tasks_, "sk-1", "gpt-5-nano", "", "x", recorder->channel());
    ASSERT_TRUE(recorder->wait_final());
    ASSERT_TRUE(tasks_ended());

    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/responses");
        EXPECT_EQ(request.header_values("content-type"), std::vector<std::string>{"application/json"});
    }
    EXPECT_EQ(requests[0].header_values("authorization"), std::vector<std::string>{"Bearer K"});
    EXPECT_EQ(requests[0].body, with_instructions("gpt-4.1", "Fix this  \n\nhello", true));
    EXPECT_EQ(requests[1].body, with_instructions("gpt-4.1", "hello", true));
    EXPECT_EQ(requests[2].header_values("authorization"), std::vector<std::string>{"Bearer sk-1"});
    const std::string nano = with_instructions("gpt-5-nano", "x", true);
    EXPECT_EQ(requests[2].body,
              nano.substr(0, nano.size() - 1) + R"(,"reasoning":{"effort":"minimal"},"text":{"verbosity":"low"}})");
}

TEST_F(StreamLlm, AnswersAFreshIdAtOnceAndRegistersIt) {
    Gate respond;
    service_->set_script([&, respond](Connection& connection, const RecordedRequest&) {
        respond.wait();
        connection.write(event_stream_head() + sse("[DONE]"));
    });
    auto recorder = ChannelRecorder::make();
    const std::string first = stream_llm(tasks_, "K", "gpt-4.1", "", "a", recorder->channel());
    const std::string second = stream_llm(tasks_, "K", "gpt-4.1", "", "b", recorder->channel());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(ACTIVE_REQUESTS.size(), 2u);
    respond.open();
    EXPECT_TRUE(recorder->wait_count(2));
    EXPECT_TRUE(tasks_ended());
}

// Failures that end a stream before any answer text, and the same failures of the plain request.
struct FailureCase {
    std::string name;
    std::string response;  // the whole answer, written at once
    std::string message;
    bool then_stalls = false;  // the service keeps the connection open, sending nothing more
};

// Writes `response`, then (when asked) keeps the connection open until `gate` opens.
Script answer(const FailureCase& c, const std::shared_ptr<Gate>& gate) {
    return [response = c.response, stalls = c.then_stalls, gate](Connection& connection, const RecordedRequest&) {
        if (connection.write(response) && stalls) gate->wait();
    };
}

std::string refusal(int status, std::string_view reason, std::string_view content_type, std::string_view body) {
    return http_head(status, reason,
                     {"Content-Type: " + std::string(content_type), "Content-Length: " + std::to_string(body.size())}) +
           std::string(body);
}

std::vector<FailureCase> status_failures() {
    return {
        {"401 with its body", http_head(401, "Unauthorized", {"Content-Length: 7"}) + R"({"e":1})",
         R"(API error (401 Unauthorized): {"e":1})"},
        {"the registry's phrase, not the server's", http_head(429, "Slow Down", {"Content-Length: 4"}) + "wait",
         "API error (429 Too Many Requests): wait"},
        {"an unregistered code", http_head(599, "Odd", {"Content-Length: 2"}) + "no",
         "API error (599 <unknown status code>): no"},
        {"a body in the charset it names",
         http_head(500, "Internal Server Error", {"Content-Type: text/plain; charset=ISO-8859-1", "Content-Length: 4"}) +
             "caf\xE9",
         "API error (500 Internal Server Error): caf\u00E9"},
        {"invalid UTF-8 in an error body", http_head(400, "Bad Request", {"Content-Length: 2"}) + "a\xFF",
         "API error (400 Bad Request): a\uFFFD"},
        {"a charset nobody knows", http_head(403, "Forbidden", {"Content-Type: text/plain; charset=x-nothing", "Content-Length: 1"}) + "x",
         "API error (403 Forbidden): Unknown error"},
        {"a body that breaks off", http_head(502, "Bad Gateway", {"Content-Length: 100"}) + "partial",
         "API error (502 Bad Gateway): Unknown error"},
        {"an empty body", http_head(404, "Not Found", {"Content-Length: 0"}), "API error (404 Not Found): "},
        {"the service's own message",
         refusal(401, "Unauthorized", "application/json",
                 R"({"error":{"message":"Incorrect API key provided","type":"invalid_request"}})"),
         "API error (401 Unauthorized): Incorrect API key provided"},
        {"an HTML page shows its words",
         refusal(502, "Bad Gateway", "text/html",
                 "<html><head><title>502</title><style>h1{color:red}</style><script>var a = 1 < 2;</script></head>\n"
                 "<body><!-- x --><h1>Bad&nbsp;Gateway</h1>\n<p>nginx</p></body></html>"),
         "API error (502 Bad Gateway): 502 Bad Gateway nginx"},
        {"a long text is cut", http_head(500, "Internal Server Error", {"Content-Length: 1000"}) + std::string(1000, 'x'),
         "API error (500 Internal Server Error): " + std::string(kShownBodyCharacters, 'x') + "\u2026"},
        // Only the first 64 KiB are read: the rest never has to arrive.
        {"a huge body is read only so far",
         http_head(500, "Internal Server Error", {"Content-Length: 10000000"}) + R"({"error":{"message":"m"},"pad":")" +
             std::string(kErrorBodyBytes, 'p'),
         "API error (500 Internal Server Error): " + (R"({"error":{"message":"m"},"pad":")" + std::string(300, 'p')).substr(0, kShownBodyCharacters) + "\u2026",
         true},
    };
}

TEST_F(StreamLlm, StatusFailuresEndWithTheirApiError) {
    for (const auto& c : status_failures()) {
        std::optional<std::string> id;
        auto recorder = ChannelRecorder::make();
        auto gate = std::make_shared<Gate>();
        service_->set_script(answer(c, gate));
        id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
        ASSERT_TRUE(recorder->wait_final()) << c.name;
        // Removed before the Error went out.
        EXPECT_EQ(cancel_llm(*id).error(), "Request not found") << c.name;
        EXPECT_TRUE(tasks_ended());
        EXPECT_EQ(recorder->messages(), std::vector<std::string>{error(c.message)}) << c.name;

        auto plain = generate(answer(c, gate));
        ASSERT_FALSE(plain.ok()) << c.name;
        EXPECT_EQ(plain.error(), c.message) << c.name;
        gate->open();
    }
}

TEST_F(StreamLlm, RequestFailures) {
    RefusingPort refusing;
    const std::string base = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/v1/";
    point_at(base);
    // libcurl's own reason follows the URL; its wording of a refused connection names the time taken.
    const std::string refused = "Request failed: error sending request for url (" + base + "responses) (";
    const auto is_refusal = [&](const std::string& text) {
        return text.starts_with(refused) && text.find("Couldn't connect to server)") != std::string::npos;
    };
    const auto messages = stream({});
    ASSERT_EQ(messages.size(), 1u);
    const std::string streamed = OrderedJson::parse(messages[0]).at("data").at("error");
    EXPECT_TRUE(is_refusal(streamed)) << streamed;
    const auto plain = generate({});
    EXPECT_TRUE(is_refusal(plain.error())) << plain.error();

    SelfSignedTlsPort tls;
    const std::string tls_base = "https://127.0.0.1:" + std::to_string(tls.port()) + "/v1";
    point_at(tls_base);
    const std::string untrusted = "Request failed: error sending request for url (" + tls_base +
                                  "/responses) (SSL certificate problem: self-signed certificate)";
    EXPECT_EQ(stream({}), std::vector<std::string>{error(untrusted)});
    EXPECT_EQ(generate({}).error(), untrusted);

    point_at(service_->base_url());
    // The server hangs up without answering.
    const std::string no_head = "Request failed: error sending request for url (" + service_->base_url() +
                                "/responses) (Empty reply from server)";
    EXPECT_EQ(stream(write_pieces({})), std::vector<std::string>{error(no_head)});
    // A head that never ends is refused once it passes its bound.
    const auto padded = write_pieces({http_head(200, "OK", std::vector<std::string>(300, "X-Pad: " + std::string(1000, 'p')))});
    const std::string too_large = "Request failed: error sending request for url (" + service_->base_url() +
                                  "/responses) (the answer head is larger than 256 KiB)";
    EXPECT_EQ(stream(padded), std::vector<std::string>{error(too_large)});
    EXPECT_EQ(generate(padded).error(), too_large);
    // A redirect loop.
    const auto loop = write_pieces({http_head(307, "Temporary Redirect", {"Location: /v1/responses", "Content-Length: 0"})});
    EXPECT_EQ(stream(loop), std::vector<std::string>{error("Request failed: error following redirect")});
    EXPECT_EQ(generate(loop).error(), "Request failed: error following redirect");
    const std::size_t requests_before = service_->requests().size();

    point_at("not a url");
    EXPECT_EQ(stream({}), std::vector<std::string>{error("Request failed: builder error")});
    point_at(service_->base_url());

    // A key that would split the header is refused before anything is sent.
    for (const std::string& key : {std::string("K\r\nX-Injected: 1"), std::string("K\n"), std::string("K\0x", 3),
                                  std::string("K\x7F"), std::string("\x1B")}) {
        EXPECT_EQ(stream({}, "", "x", key), std::vector<std::string>{error("Request failed: builder error")});
        EXPECT_EQ(generate({}, "", "x", key).error(), "Request failed: builder error");
    }
    EXPECT_EQ(service_->requests().size(), requests_before);
    // A tab is allowed in a header value.
    stream(write_pieces({event_stream_head()}), "", "x", "K\tK");
    EXPECT_EQ(service_->requests().size(), requests_before + 1);
}

TEST_F(StreamLlm, FollowsARedirectToTheAnswer) {
    service_->set_script([](Connection& connection, const RecordedRequest& request) {
        if (request.target == "/v1/responses") {
            connection.write(http_head(307, "Temporary Redirect", {"Location: /v2/responses", "Content-Length: 5"}) + "moved");
        } else {
            connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"ok"})") + sse("[DONE]"));
        }
    });
    auto recorder = ChannelRecorder::make();
    stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    ASSERT_TRUE(recorder->wait_final());
    ASSERT_TRUE(tasks_ended());
    EXPECT_EQ(recorder->messages(), (std::vector<std::string>{token("ok"), complete("ok")}));
    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST_F(StreamLlm, TheKeyGoesOnlyToTheHostAndPortItWasMeantFor) {
    MockService elsewhere;
    elsewhere.set_script(write_pieces({event_stream_head(), sse("[DONE]")}));
    const struct {
        std::string name;
        std::string location;
        std::vector<std::string> authorization;  // as the answering service saw it
    } cases[] = {
        {"the same service", "/v2/responses", {"Bearer K"}},
        {"another port", elsewhere.base_url() + "/responses", {}},
    };
    for (const auto& c : cases) {
        service_->set_script([&](Connection& connection, const RecordedRequest& request) {
            if (request.target == "/v1/responses") {
                connection.write(http_head(307, "Temporary Redirect", {"Location: " + c.location, "Content-Length: 0"}));
            } else {
                connection.write(event_stream_head() + sse("[DONE]"));
            }
        });
        auto recorder = ChannelRecorder::make();
        stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
        ASSERT_TRUE(recorder->wait_final()) << c.name;
        ASSERT_TRUE(tasks_ended());
        EXPECT_EQ(recorder->messages(), std::vector<std::string>{complete("")}) << c.name;
        const auto requests = c.authorization.empty() ? elsewhere.requests() : service_->requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        EXPECT_EQ(requests.back().target, c.authorization.empty() ? "/v1/responses" : "/v2/responses") << c.name;
        EXPECT_EQ(requests.back().header_values("authorization"), c.authorization) << c.name;
        EXPECT_EQ(requests.back().header_values("content-type"), std::vector<std::string>{"application/json"}) << c.name;
    }
}

// `text` as a gzip member whose deflate data is one stored (uncompressed) block.
std::string gzip_stored(std::string_view text) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto size = static_cast<std::uint16_t>(text.size());
    out.push_back('\x01');  // the last block, stored
    put(size, 2);
    put(static_cast<std::uint16_t>(~size), 2);
    out.append(text);
    put(crc, 4);
    put(static_cast<std::uint32_t>(text.size()), 4);
    return out;
}

// Streams that end before their body does, or whose body needs decoding: each case's pieces
// (after which the service may stall, keeping the connection open and silent), whether the
// test cancels once the first message arrived, and the messages with their deltas joined.
struct EndingCase {
    std::string name;
    std::vector<std::string> pieces;
    bool then_stalls;
    bool cancel;
    std::vector<std::string> messages;
};

std::vector<EndingCase> stream_endings() {
    const std::string hel = sse(R"({"type":"response.output_text.delta","delta":"Hel"})");
    const std::string lo = sse(R"({"type":"response.output_text.delta","delta":"lo"})");
    const std::string line_start = R"(data: {"type":"response.output_text.delta","delta":"a"})";
    const std::string too_long = "Response too large: a line of the answer is longer than 8 MiB";
    return {
        {"a cancel while the service is silent after its head", {event_stream_head()}, true, true,
         {error("Request cancelled")}},
        {"a cancel while the service is silent after a delta", {event_stream_head() + hel}, true, true,
         {token("Hel"), error("Request cancelled")}},
        {"an error event while the connection stays open",
         {event_stream_head(), hel, sse(R"({"type":"error","message":"overloaded"})")}, true, false,
         {token("Hel"), error("API error: overloaded")}},
        {"a line of the bound", {event_stream_head(), line_start + std::string(kMaxLineBytes - line_start.size(), ' '), "\n", sse("[DONE]")},
         false, false, {token("a"), complete("a")}},
        {"a line past the bound that never ends", {event_stream_head(), hel, "data: " + std::string(kMaxLineBytes, 'x')},
         true, false, {token("Hel"), error(too_long)}},
        {"a gzip answer is decoded",
         {http_head(200, "OK", {"Content-Type: text/event-stream", "Content-Encoding: gzip"}) + gzip_stored(hel + lo + sse("[DONE]"))},
         false, false, {token("Hello"), complete("Hello")}},
    };
}

TEST_F(StreamLlm, StreamEndings) {
    for (const auto& c : stream_endings()) {
        auto gate = std::make_shared<Gate>();
        service_->set_script([pieces = c.pieces, stalls = c.then_stalls, gate](Connection& connection, const RecordedRequest&) {
            for (const auto& piece : pieces) {
                if (!connection.write(piece)) return;
            }
            if (stalls) gate->wait();
        });
        auto recorder = ChannelRecorder::make();
        const std::string id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
        if (c.cancel) {
            // With no delta before the silence, the cancel lands while the head may still be on its way.
            if (c.messages.size() > 1) {
                ASSERT_TRUE(recorder->wait_count(1)) << c.name;
            }
            EXPECT_TRUE(cancel_llm(id).ok()) << c.name;
        }
        EXPECT_TRUE(recorder->wait_final()) << c.name;
        gate->open();
        ASSERT_TRUE(tasks_ended()) << c.name;
        EXPECT_EQ(joined_tokens(recorder->messages()), c.messages) << c.name;
        EXPECT_EQ(ACTIVE_REQUESTS.size(), 0u) << c.name;
    }
    const auto encodings = service_->requests().back().header_values("accept-encoding");
    ASSERT_EQ(encodings.size(), 1u);
    EXPECT_NE(encodings[0].find("gzip"), std::string::npos) << encodings[0];
}

// Compressed streams of empty lines: a few hundred kilobytes decode to gigabytes that meet
// neither the line bound nor the answer bound, so only the answer's decoded bytes can end them.
TEST_F(StreamLlm, TheDecodedBytesOfAnAnswerAreBounded) {
    const std::string hel = sse(R"({"type":"response.output_text.delta","delta":"Hel"})");
    const std::string done = sse("[DONE]");
    const std::size_t bound = net::kMaxDecodedAnswerBytes;
    const std::string too_large = "Response too large: the body of the answer is longer than " + std::to_string(bound >> 20) + " MiB";
    struct Case {
        std::string name;
        Encoding encoding;
        std::size_t decoded;
        std::vector<std::string> messages;
    };
    for (const Case& c : {
             Case{"gzip of the bound", Encoding::Gzip, bound, {token("Hel"), complete("Hel")}},
             Case{"gzip one byte past it", Encoding::Gzip, bound + 1, {token("Hel"), error(too_large)}},
             Case{"brotli far past it", Encoding::Brotli, 4 * bound, {token("Hel"), error(too_large)}},
         }) {
        const std::string head = http_head(200, "OK", {"Content-Type: text/event-stream", "Content-Encoding: " + encoding_name(c.encoding)});
        EXPECT_EQ(joined_tokens(stream(compressed_body(head, c.encoding, hel, c.decoded, done))), c.messages) << c.name;
    }
}

TEST(DeltaBatcher, HoldsDeltasForAFrameAndLosesNone) {
    using namespace std::chrono_literals;
    DeltaBatcher batcher;
    const auto t0 = DeltaBatcher::Clock::now();
    EXPECT_EQ(batcher.due_in(t0), std::nullopt);
    batcher.add("a");
    EXPECT_EQ(batcher.due_in(t0), 0ms);
    EXPECT_EQ(batcher.take_due(t0), "a");  // the first delta goes at once
    batcher.add("b");
    EXPECT_EQ(batcher.take_due(t0 + 5ms), std::nullopt);
    EXPECT_EQ(batcher.due_in(t0 + 5ms), 11ms);
    EXPECT_EQ(batcher.due_in(t0 + 5500us), 11ms);  // rounded up: a wait of it ends with the text due
    batcher.add("");
    batcher.add("c");
    EXPECT_EQ(batcher.take_due(t0 + 16ms), "bc");
    EXPECT_EQ(batcher.take_due(t0 + 40ms), std::nullopt);  // nothing pending
    batcher.add("d");
    EXPECT_EQ(batcher.take_due(t0 + 40ms), "d");
    batcher.add("e");
    EXPECT_EQ(batcher.take_due(t0 + 41ms), std::nullopt);
    EXPECT_EQ(batcher.take_all(), "e");
    EXPECT_EQ(batcher.take_all(), std::nullopt);
    batcher.add("");
    EXPECT_EQ(batcher.take_all(), std::nullopt);  // an empty delta is no message
}

TEST_F(StreamLlm, DeltasOfOnePieceReachThePageAsOneMessage) {
    std::string burst;
    std::string text;
    for (int i = 0; i < 100; ++i) {
        burst += sse(R"({"type":"response.output_text.delta","delta":")" + std::to_string(i) + R"( "})");
        text += std::to_string(i) + " ";
    }
    EXPECT_EQ(stream(write_pieces({event_stream_head() + burst + sse("[DONE]")})),
              (std::vector<std::string>{token(text), complete(text)}));
}

TEST_F(StreamLlm, HeldDeltasReachThePageWhileTheServiceIsSilent) {
    Gate a_seen;
    Gate finish;
    service_->set_script([&, a_seen, finish](Connection& connection, const RecordedRequest&) {
        connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"a"})"));
        // Within a frame of "a" as a rule, so "b" is held back; then the service says nothing.
        a_seen.wait();
        connection.write(sse(R"({"type":"response.output_text.delta","delta":"b"})"));
        finish.wait();
        connection.write(sse(R"({"type":"response.output_text.delta","delta":"c"})") + sse("[DONE]"));
    });
    auto recorder = ChannelRecorder::make();
    stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    ASSERT_TRUE(recorder->wait_count(1));
    a_seen.open();
    // "c" comes only once the test has seen "ab": text held until the end would come with it.
    EXPECT_TRUE(eventually([&] { return joined_tokens(recorder->messages()) == std::vector<std::string>{token("ab")}; }));
    finish.open();
    ASSERT_TRUE(recorder->wait_final());
    ASSERT_TRUE(tasks_ended());
    EXPECT_EQ(joined_tokens(recorder->messages()), (std::vector<std::string>{token("abc"), complete("abc")}));
}

// Reads whatever comes, for as long as it comes: only quitting stops it.
struct ReadingSink : net::TransferSink {
    bool head(const net::ResponseHead&) override { return true; }
    bool piece(std::string_view) override { return true; }
};

// Quitting while requests wait on a silent service: a stream after its head and one before, a
// plain request, and a transfer of another kind (as the updater makes). The exit work cancels
// them and waits for their tasks, so none is left running while the process tears itself down.
TEST_F(StreamLlm, QuittingEndsStalledRequestsBeforeTheProcessGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the first request, so it runs after the client's own exit work.
            std::atexit([] {
                const bool clean = ACTIVE_REQUESTS.size() == 0 && ACTIVE_REQUESTS.tasks() == 0 && net::running_transfers() == 0;
                std::fputs(clean ? "no request left\n" : "a request outlived the exit work\n", stderr);
            });
            net::init_transfers();
            Gate never;
            service_->set_script([&, never](Connection& connection, const RecordedRequest& request) {
                if (request.body.find("after its head") != std::string::npos) {
                    connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"a"})"));
                }
                never.wait();
            });
            auto recorder = ChannelRecorder::make();
            stream_llm(tasks_, "K", "gpt-4.1", "", "after its head", recorder->channel());
            stream_llm(tasks_, "K", "gpt-4.1", "", "before its head", ChannelRecorder::make()->channel());
            std::thread([] { static_cast<void>(generate_llm("K", "gpt-4.1", "", "plain", "prompt")); }).detach();
            std::thread([url = service_->base_url()] {
                net::TransferRequest request;
                request.url = url + "/other";
                ReadingSink sink;
                static_cast<void>(net::transfer(request, sink));
            }).detach();
            if (!recorder->wait_count(1) || !eventually([&] { return service_->requests().size() == 4; })) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "no request left");
}

TEST_F(StreamLlm, BodyThatBreaksOffIsAStreamError) {
    const std::string hel = sse(R"({"type":"response.output_text.delta","delta":"Hel"})");
    std::optional<std::size_t> entries_at_error;
    const auto probe = [&](const std::string& json) {
        // A stream error is handed over before the entry goes.
        if (json.find(R"("event":"Error")") != std::string::npos) entries_at_error = ACTIVE_REQUESTS.size();
    };
    const auto messages = stream(write_pieces({http_head(200, "OK", {"Content-Length: 1000"}), hel}), "", "x", "K", probe);
    EXPECT_EQ(messages, (std::vector<std::string>{token("Hel"), error("Stream error: error decoding response body")}));
    EXPECT_EQ(entries_at_error, 1u);
}

TEST_F(StreamLlm, CancelStopsAtTheNextPiece) {
    Gate next_piece;
    service_->set_script([&, next_piece](Connection& connection, const RecordedRequest&) {
        connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"Hel"})"));
        next_piece.wait();
        connection.write(sse(R"({"type":"response.output_text.delta","delta":"lo"})") + sse("[DONE]"));
    });
    auto recorder = ChannelRecorder::make();
    const std::string id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    ASSERT_TRUE(recorder->wait_count(1));
    EXPECT_TRUE(cancel_llm(id).ok());
    EXPECT_TRUE(cancel_llm(id).ok());  // a second cancel while it runs is fine too
    next_piece.open();
    ASSERT_TRUE(recorder->wait_final());
    EXPECT_EQ(cancel_llm(id).error(), "Request not found");
    ASSERT_TRUE(tasks_ended());
    EXPECT_EQ(recorder->messages(), (std::vector<std::string>{token("Hel"), error("Request cancelled")}));
}

TEST_F(StreamLlm, ACancelBeforeTheAnswerHeadWinsOverTheRefusalThatFollows) {
    Gate respond;
    service_->set_script([&, respond](Connection& connection, const RecordedRequest&) {
        respond.wait();
        connection.write(http_head(401, "Unauthorized", {"Content-Length: 2"}) + "no");
    });
    auto recorder = ChannelRecorder::make();
    const std::string id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    EXPECT_TRUE(cancel_llm(id).ok());
    respond.open();
    ASSERT_TRUE(recorder->wait_final());
    ASSERT_TRUE(tasks_ended());
    EXPECT_EQ(recorder->messages(), std::vector<std::string>{error("Request cancelled")});
}

// A service that has not begun its answer, or is somewhere inside it and then silent: a cancel
// ends each of twenty such requests, and the process is back to the descriptors and threads it
// had, while the service still says nothing (its scripts end only once the client has left).
struct SilenceCase {
    std::string name;
    std::optional<bool> silent_port;  // a port that never accepts (full: never connects); else the mock
    bool tls = false;
    Script script;
};

std::vector<SilenceCase> silence_cases() {
    const auto then_silent = [](std::string first) {
        return [first](Connection& connection, const RecordedRequest&) {
            if (connection.write(first)) connection.wait_until_peer_leaves();
        };
    };
    std::string comments;
    while (comments.size() < 27 * 1024) comments += ": keep-alive, the answer is on its way\n";
    return {
        {"connecting", true, false, {}},
        {"the TLS handshake", false, true, {}},
        {"waiting for the head", std::nullopt, false, then_silent("")},
        {"a head trickled a byte at a time", std::nullopt, false,
         [](Connection& connection, const RecordedRequest&) {
             const std::string head = event_stream_head();
             for (std::size_t i = 0; i < head.size() && connection.write(head.substr(i, 1)); ++i) {
                 std::this_thread::sleep_for(20ms);
             }
         }},
        {"27 KB of comments first", std::nullopt, false, then_silent(event_stream_head() + comments)},
        {"a refusal whose body does not come", std::nullopt, false,
         then_silent(http_head(429, "Too Many Requests", {"Content-Length: 100"}) + "{")},
    };
}

TEST_F(StreamLlm, ACancelEndsARequestInEveryStateAndLetsGoOfItsConnection) {
    constexpr std::size_t kRequests = 20;
    for (auto& c : silence_cases()) {
        std::optional<SilentPort> silent;
        if (c.silent_port) {
            silent.emplace(*c.silent_port);
            point_at(std::string(c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(silent->port()) + "/v1");
        } else {
            point_at(service_->base_url());
            service_->set_script(c.script);
        }
        const std::size_t seen_before = service_->requests().size();
        const Holdings before = holdings();
        std::vector<std::shared_ptr<ChannelRecorder>> recorders;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < kRequests; ++i) {
            recorders.push_back(ChannelRecorder::make());
            ids.push_back(stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorders.back()->channel()));
        }
        // Each request is under way: inside its transfer, and past sending when the mock answers.
        ASSERT_TRUE(eventually([&] { return net::running_transfers() == kRequests; })) << c.name;
        if (!c.silent_port) {
            ASSERT_TRUE(eventually([&] { return service_->requests().size() == seen_before + kRequests; })) << c.name;
        }
        for (const auto& id : ids) EXPECT_TRUE(cancel_llm(id).ok()) << c.name;
        ASSERT_TRUE(tasks_ended()) << c.name << ": a cancelled request kept its task";
        for (const auto& recorder : recorders) {
            EXPECT_EQ(recorder->messages(), std::vector<std::string>{error("Request cancelled")}) << c.name;
        }
        EXPECT_EQ(net::running_transfers(), 0u) << c.name;
        EXPECT_TRUE(eventually([&] { return holdings().within(before); }))
            << c.name << ": " << holdings().descriptors << " descriptors and " << holdings().threads
            << " threads, from " << before.descriptors << " and " << before.threads;
    }
}

TEST_F(StreamLlm, CancelOfAnUnknownOrFinishedRequest) {
    EXPECT_EQ(cancel_llm("00000000-0000-4000-8000-000000000000").error(), "Request not found");
    auto recorder = ChannelRecorder::make();
    service_->set_script(write_pieces({event_stream_head(), sse("[DONE]")}));
    const std::string id = stream_llm(tasks_, "K", "gpt-4.1", "", "x", recorder->channel());
    ASSERT_TRUE(recorder->wait_final());
    ASSERT_TRUE(eventually([&] { return !cancel_llm(id).ok(); }));
    EXPECT_EQ(cancel_llm(id).error(), "Request not found");
}

TEST_F(StreamLlm, AGonePageDoesNotStopTheRequest) {
    Gate finish;
    service_->set_script([&, finish](Connection& connection, const RecordedRequest&) {
        connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"a"})"));
        finish.wait();
        connection.write(sse(R"({"type":"response.output_text.delta","delta":"b"})") + sse("[DONE]"));
    });
    std::atomic<int> refused{0};
    auto sink = std::make_shared<const ChannelSink>([&](std::uint32_t, std::string) {
        ++refused;
        throw std::runtime_error("the page is gone");
    });
    stream_llm(tasks_, "K", "gpt-4.1", "", "x", PageChannel(9, sink));
    ASSERT_TRUE(eventually([&] { return refused.load() == 1; }));
    finish.open();
    ASSERT_TRUE(tasks_ended());
    EXPECT_EQ(refused.load(), 3);  // "a", "b" and the Complete were all offered
    EXPECT_EQ(ACTIVE_REQUESTS.size(), 0u);
}

TEST_F(StreamLlm, ManyConcurrentStreamsHalfCancelled) {
    constexpr int kStreams = 200;
    Gate rest;
    service_->set_script([&, rest](Connection& connection, const RecordedRequest&) {
        connection.write(event_stream_head() + sse(R"({"type":"response.output_text.delta","delta":"A"})"));
        rest.wait();
        connection.write(sse(R"({"type":"response.output_text.delta","delta":"B"})") + sse("[DONE]"));
    });
    std::vector<std::shared_ptr<ChannelRecorder>> recorders;
    std::vector<std::string> ids;
    for (int i = 0; i < kStreams; ++i) {
        recorders.push_back(ChannelRecorder::make());
        ids.push_back(stream_llm(tasks_, "K", "gpt-4.1", "", std::to_string(i), recorders.back()->channel()));
    }
    for (auto& recorder : recorders) {
        ASSERT_TRUE(recorder->wait_count(1));
    }
    std::mt19937 random(std::random_device{}());
    std::vector<bool> cancelled(kStreams);
    for (int i = 0; i < kStreams; ++i) {
        cancelled[i] = random() % 2 == 0;
        if (cancelled[i]) {
            EXPECT_TRUE(cancel_llm(ids[i]).ok());
        }
    }
    rest.open();
    for (int i = 0; i < kStreams; ++i) {
        ASSERT_TRUE(recorders[i]->wait_final());
    }
    ASSERT_TRUE(tasks_ended());
    for (int i = 0; i < kStreams; ++i) {
        const auto expected = cancelled[i] ? std::vector<std::string>{token("A"), error("Request cancelled")}
                                           : std::vector<std::string>{token("A"), token("B"), complete("AB")};
        EXPECT_EQ(recorders[i]->messages(), expected) << i;
    }
    EXPECT_EQ(ACTIVE_REQUESTS.size(), 0u);
}

}  // namespace
}  // namespace mq::llm::testing
