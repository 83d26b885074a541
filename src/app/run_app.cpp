#include "app/run_app.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "app/dispatch.hpp"
#include "app/setup.hpp"
#include "app/window_events.hpp"
#include "base/fatal.hpp"
#include "base/log.hpp"
#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "framework/services/clipboard_manager.hpp"
#include "framework/services/desktop_services.hpp"
#include "framework/services/global_shortcut.hpp"
#include "framework/services/keyring.hpp"
#include "framework/services/store.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/stack_thread.hpp"
#include "updater/updater_service.hpp"

namespace mq {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

context::AppContext build_context_on_its_thread() {
    std::optional<context::AppContext> built;
    auto outcome = linux_backend::run_on_thread_with_stack(kContextStackBytes, [&built] { built = context::build_app_context(); });
    if (!outcome.started) fatal("unable to create thread with 8MiB stack: " + outcome.start_error);
    if (outcome.failure || !built) {
        print_failure("Failed to create the application context on its thread");
        std::_Exit(kFatalExitCode);
    }
    return std::move(*built);
}

std::unique_ptr<updater::UpdaterService> make_updater_service() {
#ifdef MQ_TEST_UPDATER_OVERRIDES
    // Test builds only: the update service, its signing key and trust anchors from the environment.
    const char* endpoint = std::getenv("MQ_TEST_UPDATER_ENDPOINT");
    const char* pubkey = std::getenv("MQ_TEST_UPDATER_PUBKEY");
    if (endpoint != nullptr && pubkey != nullptr) {
        updater::UpdaterService::Options options;
        options.settings = context::UpdaterSettings{{endpoint}, pubkey};
        if (const char* ca = std::getenv("MQ_TEST_UPDATER_CA")) options.ca_file = ca;
        return std::make_unique<updater::UpdaterService>(std::move(options));
    }
#endif
    return std::make_unique<updater::UpdaterService>();
}

}  // namespace

void run_app() {
    AppBuilder builder;
    builder.service(make_single_instance_service(handle_second_instance))
        .service(make_process_service())
        .service(make_updater_service())
        .service(make_autostart_service())
        .service(make_os_service())
        .service(std::make_unique<GlobalShortcutService>())
        .service(std::make_unique<StoreService>())
        .service(make_opener_service(true))
        .service(std::make_unique<KeyringService>())
        .service(std::make_unique<ClipboardManagerService>())
        .service(make_permissions_service());
    builder.command_hook(dispatch_command).setup_hook(setup_app).window_event_hook(handle_window_event);

    auto context = build_context_on_its_thread();
    auto platform = linux_backend::make_linux_platform(context.config.identifier, context.config.product_name);
    auto app = builder.build(std::move(context), std::move(platform));
    if (!app) fatal("failed to build the application: " + app.error());
    app.value()->run();
}

}  // namespace mq
