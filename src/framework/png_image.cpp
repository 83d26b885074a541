#include "framework/png_image.hpp"

#include <png.h>

#include <cstring>

namespace mq {

Result<RgbaImage> read_png_rgba(const std::filesystem::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return fail("cannot read image " + file.string() + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage rgba;
    rgba.width = static_cast<int>(image.width);
    rgba.height = static_cast<int>(image.height);
    rgba.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr) == 0) {
        std::string message = image.message;
        png_image_free(&image);
        return fail("cannot decode image " + file.string() + ": " + message);
    }
    return rgba;
}

}  // namespace mq
