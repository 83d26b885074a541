#pragma once
// Whether the display can give the web views a GPU: an X server offering direct rendering and a
// render node to draw with. Without one (Xvfb, a remote X session), WebKit's accelerated path
// draws through software GL, which costs over 100 MB per web process and compiles shaders at
// start for nothing, so the views are drawn without it.

namespace mq::linux_backend {

// Asks GDK's default display; event loop only.
bool display_offers_gpu();

}  // namespace mq::linux_backend
