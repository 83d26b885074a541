#pragma once
// Parsing JSON that comes from outside the program (store files, update manifests, page
// messages, service events). The parser itself does not recurse, but everything that walks the
// value afterwards does (writing it out, comparing, copying), so a text nested 100,000 deep
// would overflow the stack long after it was accepted. Size and depth are checked first.
#include <cstddef>
#include <string_view>

#include "framework/json.hpp"
#include "base/result.hpp"

namespace mq {

struct JsonBounds {
    std::size_t max_bytes;
    std::size_t max_depth;
};

// The bounds for every JSON document the program reads from outside.
inline constexpr JsonBounds kOutsideJsonBounds{16u * 1024 * 1024, 64};

// Whether arrays and objects in `text` nest at most `max_depth` levels (strings are skipped, so
// brackets inside them do not count). Stops at the first level past the bound.
bool nests_within(std::string_view text, std::size_t max_depth);

// Parses `text` once it is within `bounds`. Errors are short sentences without the parser's
// tags: "is larger than 16 MiB", "nests deeper than 64 levels", or where the parser stopped.
Result<Json> parse_bounded_json(std::string_view text, JsonBounds bounds = kOutsideJsonBounds);
Result<OrderedJson> parse_bounded_ordered_json(std::string_view text,
                                               JsonBounds bounds = kOutsideJsonBounds);

}  // namespace mq
