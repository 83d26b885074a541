// Requests against a service that never answers: each can be ended, their number is bounded,
// and ending them gives back everything they held.
#include <future>
#include <iostream>

#include "llm/request_id.hpp"
#include "net/transfer.hpp"
#include "support.hpp"

namespace mq::llm::testing {
namespace {

using RequestLimits = RequestTest;

// The answer of a plain request that has ended, or the text saying it did not end in time.
std::string settled(std::future<Result<GenerateResult>>& answer) {
    if (answer.wait_for(kBound) != std::future_status::ready) return "still running";
    const auto result = answer.get();
    return result.ok() ? "answered " + result.value().text : result.error();
}

// Answers requests whose text holds "answer me"; keeps the rest waiting until the client leaves.
Script answers_only_when_asked() {
    return [](Connection& connection, const RecordedRequest& request) {
        if (request.body.find("answer me") == std::string::npos) {
            connection.wait_until_peer_leaves();
            return;
        }
        const std::string body = R"({"status":"completed","output_text":["done"]})";
        connection.write(http_head(200, "OK", {"Content-Type: application/json", "Content-Length: " + std::to_string(body.size())}) + body);
    };
}

TEST_F(RequestLimits, APlainRequestIsCancelledByTheNextOneFromItsPage) {
    service_->set_script(answers_only_when_asked());
    const auto start_plain = [&](const std::string& text, const std::string& page) {
        const std::size_t seen = service_->requests().size();
        auto answer = std::async(std::launch::async, [=] { return generate_llm("K", "gpt-4.1", "", text, page); });
        EXPECT_TRUE(eventually([&] { return service_->requests().size() == seen + 1; })) << text;
        return answer;
    };
    std::vector<std::future<Result<GenerateResult>>> waiting;
    for (int i = 0; i < 10; ++i) waiting.push_back(start_plain("wait " + std::to_string(i), "prompt"));
    auto other_page = start_plain("wait", "main");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(settled(waiting[i]), "Request cancelled") << i;

    auto answered = start_plain("answer me", "prompt");
    EXPECT_EQ(settled(answered), "answered done");
    EXPECT_EQ(settled(waiting[9]), "Request cancelled");
    // Another page's request was not the prompt page's to cancel; its own next one is.
    EXPECT_EQ(other_page.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    auto next_on_main = start_plain("answer me", "main");
    EXPECT_EQ(settled(next_on_main), "answered done");
    EXPECT_EQ(settled(other_page), "Request cancelled");
}

// Escape on a plain request: a cancel by the id the page chose ends it while the service still
// says nothing, before its head or inside its body, and its connection is closed.
TEST_F(RequestLimits, APlainRequestIsCancelledByTheIdItWasGiven) {
    struct Case {
        std::string name;
        std::string first;  // written before the service falls silent
    };
    for (const Case& c : {
             Case{"waiting for the head", ""},
             Case{"inside its body", http_head(200, "OK", {"Content-Type: application/json", "Content-Length: 100"}) + "{"},
         }) {
        auto left = std::make_shared<std::atomic<int>>(0);
        service_->set_script([first = c.first, left](Connection& connection, const RecordedRequest&) {
            if (connection.write(first) && connection.wait_until_peer_leaves()) ++*left;
        });
        const Holdings before = holdings();
        const std::size_t seen = service_->requests().size();
        const std::string id = new_request_id();
        auto answer = std::async(std::launch::async, [=] { return generate_llm("K", "gpt-4.1", "", "wait", "prompt", id); });
        ASSERT_TRUE(eventually([&] { return service_->requests().size() == seen + 1; })) << c.name;
        EXPECT_TRUE(cancel_llm(id).ok()) << c.name;
        EXPECT_EQ(settled(answer), "Request cancelled") << c.name;
        EXPECT_EQ(cancel_llm(id).error(), "Request not found") << c.name;
        EXPECT_TRUE(eventually([&] { return left->load() == 1; })) << c.name << ": the connection is still open";
        EXPECT_EQ(net::running_transfers(), 0u) << c.name;
        EXPECT_TRUE(eventually([&] { return holdings().within(before); }))
            << c.name << ": " << holdings().descriptors << " descriptors, from " << before.descriptors;
    }
}

TEST_F(RequestLimits, PastTheBoundANewRequestFailsAtOnceAndOneEndedMakesRoom) {
    service_->set_script(answers_only_when_asked());
    std::vector<std::shared_ptr<ChannelRecorder>> recorders;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < net::kMaxTransfers; ++i) {
        recorders.push_back(ChannelRecorder::make());
        ids.push_back(stream_llm(tasks_, "K", "gpt-4.1", "", "wait", recorders.back()->channel()));
    }
    ASSERT_TRUE(eventually([&] { return net::running_transfers() == net::kMaxTransfers; }));
    const std::string refused = "Request failed: too many requests are running at once";
    auto refused_stream = ChannelRecorder::make();
    stream_llm(tasks_, "K", "gpt-4.1", "", "answer me", refused_stream->channel());
    ASSERT_TRUE(refused_stream->wait_final());
    EXPECT_EQ(refused_stream->messages(), std::vector<std::string>{error(refused)});
    EXPECT_EQ(generate(answers_only_when_asked(), "", "answer me").error(), refused);

    EXPECT_TRUE(cancel_llm(ids.back()).ok());
    ASSERT_TRUE(recorders.back()->wait_final());
    ASSERT_TRUE(eventually([&] { return net::running_transfers() < net::kMaxTransfers; }));
    const auto answered = generate(answers_only_when_asked(), "", "answer me");
    EXPECT_TRUE(answered.ok() && answered.value().text == "done") << (answered.ok() ? "" : answered.error());

    for (const auto& id : ids) static_cast<void>(cancel_llm(id));
    ASSERT_TRUE(tasks_ended());
}

// The pattern of a user pressing Escape on a service that never answers, 400 times over: each
// request is started, reaches the service and is cancelled. Afterwards the process holds the
// descriptors and threads it held before.
TEST_F(RequestLimits, FourHundredCancelledRequestsLeaveNothingBehind) {
    service_->set_script(answers_only_when_asked());
    const Holdings before = holdings();
    for (int i = 0; i < 400; ++i) {
        const std::size_t seen = service_->requests().size();
        const std::string id = stream_llm(tasks_, "K", "gpt-4.1", "", "wait", ChannelRecorder::make()->channel());
        ASSERT_TRUE(eventually([&] { return service_->requests().size() == seen + 1; })) << i;
        EXPECT_TRUE(cancel_llm(id).ok()) << i;
    }
    const Holdings cancelled = holdings();
    ASSERT_TRUE(tasks_ended());
    EXPECT_TRUE(eventually([&] { return holdings().within(before); }));
    const Holdings after = holdings();
    std::cout << "before: " << before.descriptors << " descriptors, " << before.threads << " threads, "
              << before.resident_kib << " KiB resident\n"
              << "right after the 400th cancel: " << cancelled.descriptors << " descriptors, " << cancelled.threads
              << " threads, " << cancelled.resident_kib << " KiB resident\n"
              << "once settled: " << after.descriptors << " descriptors, " << after.threads << " threads, "
              << after.resident_kib << " KiB resident\n";
    // A normal request is still answered.
    const auto answered = generate(answers_only_when_asked(), "", "answer me");
    EXPECT_TRUE(answered.ok() && answered.value().text == "done") << (answered.ok() ? "" : answered.error());
}

}  // namespace
}  // namespace mq::llm::testing
