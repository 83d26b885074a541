#include "stream_fixtures.hpp"

#include "llm/event_stream.hpp"
#include "mock_service.hpp"
#include "support.hpp"

namespace mq::llm::testing {

namespace {

std::string delta_event(std::string_view delta_json) {
    return R"({"type":"response.output_text.delta","delta":)" + std::string(delta_json) + "}";
}
std::string delta(std::string_view text) { return delta_event(OrderedJson(text).dump()); }
std::string completed(std::string_view usage_json) {
    return R"({"type":"response.completed","response":{"usage":)" + std::string(usage_json) + "}}";
}
const char* kSplit = "caf\u00E9 \u20AC \U0001F600";

// The line cut inside each of its two-, three- and four-byte characters.
std::vector<std::string> split_inside_characters(const std::string& line, const std::string& after) {
    const std::size_t cuts[] = {line.find('\xC3') + 1, line.find('\xE2') + 2, line.find('\xF0') + 3};
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.push_back(line.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(line.substr(from));
    pieces.push_back(after);
    return pieces;
}

const char* kUsage = R"({"total_tokens":30,"input_tokens":20,"output_tokens":10})";

}  // namespace

std::vector<StreamFixture> stream_fixtures() {
    const std::string hel = sse(delta("Hel"));
    const std::string lo = sse(delta("lo"));
    const std::string done = sse("[DONE]");
    return {
        {"deltas, usage and done", {hel, lo, sse(completed(kUsage)), done},
         {token("Hel"), token("lo"), complete("Hello", 30, 20, 10)}},
        {"no completed event gives zero usage", {hel, lo, done}, {token("Hel"), token("lo"), complete("Hello")}},
        {"usage lacking a count gives zero usage",
         {hel, sse(completed(R"({"total_tokens":30,"input_tokens":20})")), done},
         {token("Hel"), complete("Hel")}},
        {"a later completed event without usage replaces the earlier one",
         {sse(completed(kUsage)), sse(R"({"type":"response.completed","response":{}})"), done}, {complete("")}},
        {"completed without response keeps the usage",
         {sse(completed(kUsage)), sse(R"({"type":"response.completed"})"), done}, {complete("", 30, 20, 10)}},
        {"carriage returns before line feeds",
         {"data: " + delta("Hel") + "\r\n\r\n", "data: " + completed(kUsage) + "\r\n\r\ndata: [DONE]\r\n"},
         {token("Hel"), complete("Hel", 30, 20, 10)}},
        {"data: without the blank is skipped", {"data:" + delta("no") + "\n", lo, done}, {token("lo"), complete("lo")}},
        {"two blanks before [DONE] are skipped", {"data:  [DONE]\n", lo, done}, {token("lo"), complete("lo")}},
        {"event, comment and padded lines", {"event: response.output_text.delta\n: keep-alive\n  \t data: " + delta("x") + " \r\n", done},
         {token("x"), complete("x")}},
        {"a line split over two pieces is handled once", {"data: {\"type\":\"response.output_te", "xt.delta\",\"delta\":\"Hi\"}", "\n", done},
         {token("Hi"), complete("Hi")}},
        {"two lines in one piece in order", {hel + lo + done}, {token("Hel"), token("lo"), complete("Hello")}},
        {"lines after [DONE] in the same piece are not handled", {hel + done + lo}, {token("Hel"), complete("Hel")}},
        {"pieces after [DONE] are not read", {hel, done, lo, sse(completed(kUsage))}, {token("Hel"), complete("Hel")}},
        {"a final line without a line feed is dropped", {hel, "data: " + delta("lo")}, {token("Hel"), error(kEndedEarly)}},
        {"an empty delta is still a token", {sse(delta("")), hel, done}, {token(""), token("Hel"), complete("Hel")}},
        {"a delta that is not a string sends nothing", {sse(delta_event("5")), sse(delta_event("null")), hel, done},
         {token("Hel"), complete("Hel")}},
        {"lines that are not JSON objects are skipped", {sse("{oops"), sse("[1]"), sse("\"text\""), hel, done},
         {token("Hel"), complete("Hel")}},
        {"an error event ends with the service's message", {hel, sse(R"({"type":"error","message":"overloaded"})"), lo, done},
         {token("Hel"), error("API error: overloaded")}},
        {"an error event with a nested error object", {sse(R"({"type":"error","error":{"message":"busy"}})")},
         {error("API error: busy")}},
        {"a failed response ends with its error's message",
         {hel, sse(R"({"type":"response.failed","response":{"error":{"code":"server_error","message":"boom"}}})"), done},
         {token("Hel"), error("API error: boom")}},
        {"a failure without a message still ends as an error",
         {hel, sse(R"({"type":"response.failed","response":{"error":null}})"), done},
         {token("Hel"), error("API error: the service ended the answer without saying why")}},
        {"characters split across pieces arrive whole", split_inside_characters("data: " + delta(kSplit) + "\n", done),
         {token(kSplit), complete(kSplit)}},
        {"invalid bytes become replacement characters", {"data: " + delta_event("\"a\xFF" "b\"") + "\n", done},
         {token("a\uFFFDb"), complete("a\uFFFDb")}},
        {"a completed stream without [DONE]", {hel, sse(completed(kUsage))}, {token("Hel"), complete("Hel", 30, 20, 10)}},
        {"a completed empty answer", {sse(completed(kUsage))}, {complete("", 30, 20, 10)}},
        {"a stream that ends before it was completed", {hel, lo}, {token("Hel"), token("lo"), error(kEndedEarly)}},
        {"an empty body", {}, {error(kEndedEarly)}},
    };
}

}  // namespace mq::llm::testing
