#include "support.hpp"

#include <filesystem>
#include <fstream>

namespace mq::llm::testing {

std::shared_ptr<ChannelRecorder> ChannelRecorder::make(Probe probe) {
    auto recorder = std::make_shared<ChannelRecorder>();
    recorder->probe_ = std::move(probe);
    return recorder;
}

PageChannel ChannelRecorder::channel() {
    auto sink = std::make_shared<const ChannelSink>([recorder = shared_from_this()](std::uint32_t, std::string json) {
        if (recorder->probe_) recorder->probe_(json);
        std::lock_guard lock(recorder->mutex_);
        if (OrderedJson::parse(json).at("event") != "Token") recorder->final_ = true;
        recorder->messages_.push_back(std::move(json));
        recorder->changed_.notify_all();
    });
    return PageChannel(7, sink);
}

bool ChannelRecorder::wait_final() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return final_; });
}

bool ChannelRecorder::wait_count(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return messages_.size() >= count; });
}

std::vector<std::string> ChannelRecorder::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> normalised;
    for (const auto& json : messages_) {
        auto message = OrderedJson::parse(json);
        if (message.at("event") == "Complete") {
            auto& duration = message.at("data").at("stats").at("duration");
            EXPECT_TRUE(duration.is_number_unsigned()) << json;
            duration = 0;
        }
        normalised.push_back(message.dump());
    }
    return normalised;
}

std::string token(std::string_view delta) {
    return OrderedJson{{"event", "Token"}, {"data", {{"delta", delta}}}}.dump();
}

std::string complete(std::string_view text, std::uint64_t total, std::uint64_t input, std::uint64_t output) {
    return R"({"event":"Complete","data":{"text":)" + OrderedJson(text).dump() + R"(,"stats":{"tokens":{"total":)" +
           std::to_string(total) + R"(,"input":)" + std::to_string(input) + R"(,"output":)" + std::to_string(output) +
           R"(},"duration":0}}})";
}

std::string error(std::string_view text) {
    return OrderedJson{{"event", "Error"}, {"data", {{"error", text}}}}.dump();
}

namespace {

std::size_t entries_in(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

std::size_t resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    }
    return 0;
}

}  // namespace

Holdings holdings() { return {entries_in("/proc/self/fd"), entries_in("/proc/self/task"), resident_kib()}; }

std::vector<std::string> joined_tokens(const std::vector<std::string>& messages) {
    std::vector<std::string> joined;
    std::optional<std::string> text;
    for (const auto& json : messages) {
        const auto message = OrderedJson::parse(json);
        if (message.at("event") == "Token") {
            text = text.value_or("") + message.at("data").at("delta").get<std::string>();
            continue;
        }
        if (text && !text->empty()) joined.push_back(token(*text));
        text.reset();
        joined.push_back(json);
    }
    if (text && !text->empty()) joined.push_back(token(*text));
    return joined;
}

void RequestTest::SetUp() {
    service_.emplace();
    point_at(service_->base_url());
}

void RequestTest::TearDown() {
    EXPECT_TRUE(tasks_ended()) << "a request task is still running";
    EXPECT_EQ(ACTIVE_REQUESTS.size(), 0u);
    service_.reset();
    ::unsetenv("OPENAI_BASE_URL");
}

void RequestTest::point_at(const std::string& base_url) { ::setenv("OPENAI_BASE_URL", base_url.c_str(), 1); }

bool RequestTest::tasks_ended() {
    return eventually([&] { return tasks_.running() == 0; });
}

std::vector<std::string> RequestTest::stream(Script script, const std::string& prompt_template,
                                             const std::string& text, const std::string& key,
                                             ChannelRecorder::Probe probe) {
    service_->set_script(std::move(script));
    auto recorder = ChannelRecorder::make(std::move(probe));
    stream_llm(tasks_, key, "gpt-4.1", prompt_template, text, recorder->channel());
    EXPECT_TRUE(recorder->wait_final());
    EXPECT_TRUE(tasks_ended());
    return recorder->messages();
}

Result<GenerateResult> RequestTest::generate(Script script, const std::string& prompt_template,
                                             const std::string& text, const std::string& key) {
    service_->set_script(std::move(script));
    return generate_llm(key, "gpt-4.1", prompt_template, text, "prompt");
}

}  // namespace mq::llm::testing
