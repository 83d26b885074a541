#pragma once
#include <filesystem>

#include "base/result.hpp"
#include "platform/tray.hpp"

namespace mq {

// Reads a PNG file into 8-bit RGBA pixels, rows from the top.
Result<RgbaImage> read_png_rgba(const std::filesystem::path& file);

}  // namespace mq
