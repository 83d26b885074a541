#pragma once
// What the framework and the web views agree on: the scheme our pages load from, the bridge's
// message handler and the function that hands a page its messages.
#include <string_view>

namespace mq {

inline constexpr std::string_view kAssetScheme = "marrowquill";
inline constexpr std::string_view kAssetOrigin = "marrowquill://localhost";

// Name of the web view's script-message handler that carries page → native messages.
inline constexpr std::string_view kBridgeHandlerName = "mq";

// The function body through which the native side hands the page a batch of messages
// (framework/page_message.hpp), passed as the string argument `batch`.
inline constexpr std::string_view kBridgeDispatch = "window.__MQ_IPC__ && window.__MQ_IPC__.deliver(batch);";

}  // namespace mq
