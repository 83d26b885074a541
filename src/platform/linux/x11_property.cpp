#include "platform/linux/x11_property.hpp"

namespace mq::linux_backend::x11 {

std::string_view PropertyValue::bytes() const {
    if (!data_) return {};
    const std::size_t item_size = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    return {reinterpret_cast<const char*>(data_.get()), items * item_size};
}

std::span<const unsigned long> PropertyValue::longs() const {
    if (!data_ || format != 32) return {};
    return {reinterpret_cast<const unsigned long*>(data_.get()), items};
}

std::optional<PropertyValue> read_property(Display* display, Window window, Atom property, long offset, long length,
                                           Atom type) {
    PropertyValue value;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, offset, length, False, type, &value.type,
                                          &value.format, &value.items, &value.bytes_after, &data);
    value.data_.reset(data);
    if (status != Success) return std::nullopt;
    return value;
}

}  // namespace mq::linux_backend::x11
