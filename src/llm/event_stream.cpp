#include "llm/event_stream.hpp"

#include "llm/text.hpp"

namespace mq::llm {

bool EventStreamReader::feed(std::string_view piece, const DeltaSink& on_delta) {
    if (done_) return false;
    buffer_.append(piece);
    std::size_t start = 0;
    std::size_t search = scanned_;
    for (std::size_t nl; (nl = buffer_.find('\n', search)) != std::string::npos; search = start) {
        handle_line(std::string_view(buffer_).substr(start, nl - start), on_delta);
        start = nl + 1;
        if (done_) {
            buffer_.clear();
            scanned_ = 0;
            return false;
        }
    }
    buffer_.erase(0, start);
    scanned_ = buffer_.size();
    return true;
}

void EventStreamReader::handle_line(std::string_view raw, const DeltaSink& on_delta) {
    std::string decoded;
    if (!is_valid_utf8(raw)) {
        decoded = decode_utf8_lossy(raw);
        raw = decoded;
    }
    const std::string_view line = trim_unicode_whitespace(raw);
    constexpr std::string_view kData = "data: ";
    if (!line.starts_with(kData)) return;
    const std::string_view data = line.substr(kData.size());
    if (data == "[DONE]") {
        done_ = true;
        return;
    }
    const Json value = Json::parse(data.begin(), data.end(), nullptr, false);
    if (!value.is_object()) return;  // not JSON (discarded), or nothing to look members up in
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return;
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "response.output_text.delta") {
        const auto delta = value.find("delta");
        if (delta == value.end() || !delta->is_string()) return;
        const auto& text = delta->get_ref<const std::string&>();
        text_ += text;
        on_delta(text);
    } else if (kind == "response.completed") {
        const auto response = value.find("response");
        if (response != value.end()) usage_ = parse_usage(*response);
    }
}

}  // namespace mq::llm
