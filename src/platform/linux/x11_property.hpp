#pragma once
// One read of a window property, as one XGetWindowProperty request answers it.
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace mq::linux_backend::x11 {

class PropertyValue {
public:
    Atom type = None;
    int format = 0;               // 8, 16 or 32; 0 when the property does not exist
    unsigned long items = 0;      // in this read
    unsigned long bytes_after = 0;  // left after it

    // The items as Xlib hands them over: 16- and 32-bit items as shorts and longs.
    std::string_view bytes() const;
    // The 32-bit items (windows, atoms, numbers); empty unless the format is 32.
    std::span<const unsigned long> longs() const;

private:
    friend std::optional<PropertyValue> read_property(Display*, Window, Atom, long, long, Atom);
    struct Free {
        void operator()(unsigned char* data) const { XFree(data); }
    };
    std::unique_ptr<unsigned char, Free> data_;
};

// `length` 32-bit units of `property` from `offset` on, when its type is `type` (AnyPropertyType
// takes any); nothing when the server refuses the request. The caller traps X errors if needed.
std::optional<PropertyValue> read_property(Display* display, Window window, Atom property, long offset, long length,
                                           Atom type);

}  // namespace mq::linux_backend::x11
