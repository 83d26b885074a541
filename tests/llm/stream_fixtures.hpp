#pragma once
// Event-stream bodies and the channel messages each must give, shared by the reader's tests
// and the end-to-end streaming tests.
#include <string>
#include <vector>

namespace mq::llm::testing {

struct StreamFixture {
    std::string name;
    std::vector<std::string> pieces;    // the body, written piece by piece
    std::vector<std::string> messages;  // Token messages, then the Complete or Error; durations written as 0
    std::string content_type = "text/event-stream";
};

std::vector<StreamFixture> stream_fixtures();

}  // namespace mq::llm::testing
