#pragma once
// The page that window "prompt" shows, one of the embedded pages.

namespace mq {

inline constexpr const char* kPromptPage = "prompt.html";

}  // namespace mq
