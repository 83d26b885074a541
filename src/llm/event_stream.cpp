#include "llm/event_stream.hpp"

#include <algorithm>

#include "framework/bounded_json.hpp"
#include "llm/error_text.hpp"
#include "text/text.hpp"

namespace mq::llm {

namespace {

const std::string kLineTooLong = "Response too large: a line of the answer is longer than 8 MiB";
const std::string kAnswerTooLong = "Response too large: the answer is longer than 16 MiB";

// "API error: " and the service's message of an "error" or "response.failed" event.
std::string service_error(const Json& event, std::string_view kind) {
    std::optional<std::string> message;
    if (kind == "error") {
        message = error_message_of(event);
        if (!message) {
            if (const auto error = event.find("error"); error != event.end()) message = error_message_of(*error);
        }
    } else if (const auto response = event.find("response"); response != event.end() && response->is_object()) {
        if (const auto error = response->find("error"); error != response->end()) message = error_message_of(*error);
    }
    return "API error: " + message.value_or(std::string(kNoReasonGiven));
}

}  // namespace

bool EventStreamReader::feed(std::string_view piece, const DeltaSink& on_delta) {
    if (done_) return false;
    buffer_.append(piece);
    std::size_t start = 0;
    std::size_t search = scanned_;
    for (std::size_t nl; (nl = buffer_.find('\n', search)) != std::string::npos; search = start) {
        // Blank lines only end events: a run of them is passed over at once, and a lone CR without
        // a look at its bytes, since a compressed body may carry hundreds of millions of them.
        if (nl == start) {
            start = std::min(buffer_.find_first_not_of('\n', nl), buffer_.size());
            continue;
        }
        if (nl == start + 1 && buffer_[start] == '\r') {
            start = nl + 1;
            continue;
        }
        if (nl - start > kMaxLineBytes) {
            fail(kLineTooLong);
        } else {
            handle_line(std::string_view(buffer_).substr(start, nl - start), on_delta);
        }
        start = nl + 1;
        if (done_) break;
    }
    if (!done_ && buffer_.size() - start > kMaxLineBytes) fail(kLineTooLong);
    if (done_) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        scanned_ = 0;
        return false;
    }
    buffer_.erase(0, start);
    scanned_ = buffer_.size();
    return true;
}

void EventStreamReader::finish() {
    if (!done_ && !completed_) fail(std::string(kEndedEarly));
    done_ = true;
}

void EventStreamReader::fail(std::string text) {
    failure_ = std::move(text);
    done_ = true;
}

void EventStreamReader::handle_line(std::string_view raw, const DeltaSink& on_delta) {
    std::string decoded;
    if (!text::is_valid_utf8(raw)) {
        decoded = text::decode_utf8_lossy(raw);
        raw = decoded;
    }
    const std::string_view line = text::trim_unicode_whitespace(raw);
    constexpr std::string_view kData = "data: ";
    if (!line.starts_with(kData)) return;
    const std::string_view data = line.substr(kData.size());
    if (data == "[DONE]") {
        done_ = true;
        return;
    }
    const auto parsed = parse_bounded_json(data);
    // Not JSON (or nested past the bound), or nothing to look members up in.
    if (!parsed || !parsed.value().is_object()) return;
    const Json& value = parsed.value();
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return;
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "response.output_text.delta") {
        const auto delta = value.find("delta");
        if (delta == value.end() || !delta->is_string()) return;
        const auto& text = delta->get_ref<const std::string&>();
        if (text.size() > kMaxAnswerBytes - text_.size()) return fail(kAnswerTooLong);
        text_ += text;
        on_delta(text);
    } else if (kind == "response.completed") {
        completed_ = true;
        const auto response = value.find("response");
        if (response != value.end()) usage_ = parse_usage(*response);
    } else if (kind == "error" || kind == "response.failed") {
        fail(service_error(value, kind));
    }
}

}  // namespace mq::llm
