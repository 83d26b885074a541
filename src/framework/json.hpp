#pragma once
#include <nlohmann/json.hpp>

namespace mq {
// Json for reading; OrderedJson wherever members must be written in a fixed order.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace mq
