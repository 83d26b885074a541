#include "context/app_context.hpp"

#include "context/generated.hpp"

namespace mq::context {

AppContext build_app_context() {
    AppContext context;
    context.config = generated::app_config();
    context.package = generated::package_info();
    context.assets = &embedded_assets();
    context.capabilities = &capability_table();
    context.default_window_icon = generated::default_window_icon;
    return context;
}

}  // namespace mq::context
