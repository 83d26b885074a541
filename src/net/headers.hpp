#pragma once
// HTTP header fields: what may be sent, and what is read from an answer head.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::net {

struct Header {
    std::string name;
    std::string value;
};

// Names are tokens. Values hold no control character but the tab (a line break would split
// the request; the others are refused or misread by servers and proxies along the way).
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// A plain decimal number with an optional leading "+", as Content-Length must be.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The charset parameter of a Content-Type value, unquoted; empty when there is none.
std::string_view content_type_charset(std::string_view content_type);
// Whether the media type of a Content-Type value (before any parameter) is `type`, in any case.
bool media_type_is(std::string_view content_type, std::string_view type);

// The head of the answer a transfer reads: its status code and header fields in the order sent.
struct ResponseHead {
    long status = 0;
    std::vector<Header> headers;

    // The first value of the field `name`, in any letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// Reads the answer heads of one exchange line by line, as libcurl hands them over. Interim
// answers (1xx) and redirects with a Location (which are followed) are not the final answer;
// a new status line starts a new head.
class HeadReader {
public:
    // The most of one head that is kept: a server sending field after field cannot grow it further.
    static constexpr std::size_t kMaxHeadBytes = 256 * 1024;

    enum class Step {
        More,      // the head goes on, or another one follows
        Final,     // the final answer's head is complete: see head()
        TooLarge,  // the head passed kMaxHeadBytes
    };
    // One line, its line end included.
    [[nodiscard]] Step add_line(std::string_view line);
    const ResponseHead& head() const { return head_; }

private:
    ResponseHead head_;
    std::size_t bytes_ = 0;
};

}  // namespace mq::net
