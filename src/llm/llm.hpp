#pragma once
// The language-model commands: a streamed request that reports through a page channel, and a
// plain request that answers the whole result. Both can be cancelled, and quitting ends both.
#include <chrono>
#include <optional>
#include <string>

#include "framework/page_channel.hpp"
#include "base/result.hpp"
#include "framework/task_runtime.hpp"
#include "llm/active_requests.hpp"
#include "llm/records.hpp"

namespace mq::llm {

// Registers a new request, starts it on a task of its own and answers its id at once.
std::string stream_llm(TaskRuntime& tasks, std::string api_key, std::string model, std::string prompt_template,
                       std::string text, PageChannel on_message);

// Runs one streamed request to its end: Token messages, then exactly one Complete or Error.
void stream_response(std::string api_key, ResponsesRequest body, std::string request_id,
                     std::chrono::steady_clock::time_point start, CancelFlag cancel_flag, PageChannel channel);

// Asks a running request to stop; "Request not found" once it has ended.
Result<void> cancel_llm(const std::string& request_id);

// Runs one plain request to its end. `cancel_llm` with `request_id` (a version-4 UUID the page
// chose, refused when malformed or taken) cancels it, and so does a later one from the same
// `page` (the label of its window): a page runs one request at a time.
Result<GenerateResult> generate_llm(std::string api_key, std::string model, std::string prompt_template,
                                    std::string text, std::string page,
                                    std::optional<std::string> request_id = std::nullopt);

}  // namespace mq::llm
