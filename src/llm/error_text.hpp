#pragma once
// What the service says when it refuses or fails a request, in a form fit for the result view.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"

namespace mq::llm {

// Characters of a body without a message that are shown; the rest would be a wall of text.
inline constexpr std::size_t kShownBodyCharacters = 300;

// The service's JSON "error.message" when the body carries one; else its text (markup taken
// out of an HTML page), cut after kShownBodyCharacters characters.
std::string readable_error_body(std::string_view text);

// The non-empty string member "message" of an error object, or nothing.
std::optional<std::string> error_message_of(const Json& error);

// Said when the service ends or fails an answer without a message of its own.
inline constexpr std::string_view kNoReasonGiven = "the service ended the answer without saying why";

// The Error text of a whole answer (a Responses object, or one under "response") that carries
// no answer: "API error: " and its error's message when it has an error or its status is
// "failed"; a text saying it holds no text when it is empty and not "completed". Nothing for
// an answer to show, a completed empty one included.
std::optional<std::string> whole_answer_failure(const Json& answer, bool has_text);

}  // namespace mq::llm
