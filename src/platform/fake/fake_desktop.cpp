#include "platform/fake/fake_desktop.hpp"

#include <system_error>

namespace mq::fake {

Result<void> FakeTray::create_icon(const std::string& id, const RgbaImage& image, const std::vector<MenuEntry>& menu,
                                   std::function<void(const std::string& entry_id)> on_menu,
                                   std::function<void(const TrayIconEvent&)> on_icon) {
    std::lock_guard lock(mutex_);
    if (!next_failure_.empty()) {
        auto error = std::move(next_failure_);
        next_failure_.clear();
        return fail(error);
    }
    icons_.push_back(Icon{id, image, menu, std::move(on_menu), std::move(on_icon)});
    return {};
}

FakeTray::Icon* FakeTray::find(const std::string& id) {
    for (auto& icon : icons_) {
        if (icon.id == id) return &icon;
    }
    return nullptr;
}

const FakeTray::Icon* FakeTray::find(const std::string& id) const { return const_cast<FakeTray*>(this)->find(id); }

bool FakeTray::has_icon(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

bool FakeTray::is_embedded(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return embedded_ && find(id) != nullptr;
}

Result<void> FakeTray::watch_embedded(const std::string& id, std::function<void(bool embedded)> changed) {
    std::lock_guard lock(mutex_);
    Icon* icon = find(id);
    if (icon == nullptr) return fail("no notification-area icon with id " + id);
    icon->on_embedded = std::move(changed);
    return {};
}

void FakeTray::set_embedded(bool embedded) {
    std::lock_guard lock(mutex_);
    if (embedded_ == embedded) return;
    embedded_ = embedded;
    for (const auto& icon : icons_) {
        if (icon.on_embedded) loop_->post([changed = icon.on_embedded, embedded] { changed(embedded); });
    }
}

Result<void> FakeTray::set_menu(const std::string& id, const std::vector<MenuEntry>& menu) {
    std::lock_guard lock(mutex_);
    if (!next_failure_.empty()) {
        auto error = std::move(next_failure_);
        next_failure_.clear();
        return fail(error);
    }
    Icon* icon = find(id);
    if (icon == nullptr) return fail("no notification-area icon with id " + id);
    icon->menu = menu;
    return {};
}

Result<void> FakeTray::open_menu(const std::string& id) {
    std::lock_guard lock(mutex_);
    Icon* icon = find(id);
    if (icon == nullptr) return fail("no notification-area icon with id " + id);
    icon->menu_open = true;
    return {};
}

Result<void> FakeTray::close_menu(const std::string& id) {
    std::lock_guard lock(mutex_);
    Icon* icon = find(id);
    if (icon == nullptr) return fail("no notification-area icon with id " + id);
    icon->menu_open = false;
    return {};
}

std::vector<MenuEntry> FakeTray::menu(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const Icon* icon = find(id);
    return icon != nullptr ? icon->menu : std::vector<MenuEntry>{};
}

namespace {

bool can_choose(const std::vector<MenuEntry>& entries, const std::string& entry_id) {
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Item && entry.enabled && entry.id == entry_id) return true;
        if (entry.kind == MenuEntry::Kind::Submenu && entry.enabled && can_choose(entry.children, entry_id)) return true;
    }
    return false;
}

}  // namespace

void FakeTray::press(const std::string& icon_id, TrayIconEvent::Button button) {
    std::function<void(const TrayIconEvent&)> callback;
    {
        std::lock_guard lock(mutex_);
        Icon* icon = find(icon_id);
        if (icon == nullptr) return;
        icon->clicks.pressed(button);
        callback = icon->on_icon;
    }
    if (callback) loop_->run_sync([&] { callback(TrayIconEvent{button, true}); });
}

void FakeTray::release(const std::string& icon_id, TrayIconEvent::Button button, bool over_icon) {
    std::function<void(const TrayIconEvent&)> callback;
    std::optional<TrayIconEvent> event;
    {
        std::lock_guard lock(mutex_);
        Icon* icon = find(icon_id);
        if (icon == nullptr) return;
        if (icon->menu_open) {
            event = icon->clicks.released_in_menu(button, over_icon);
        } else if (over_icon) {
            icon->clicks.released_on_icon();
            event = TrayIconEvent{button, false};
        }
        callback = icon->on_icon;
    }
    if (callback && event) loop_->run_sync([&] { callback(*event); });
}

void FakeTray::click(const std::string& icon_id, TrayIconEvent::Button button) {
    press(icon_id, button);
    release(icon_id, button);
}

bool FakeTray::menu_open(const std::string& icon_id) const {
    std::lock_guard lock(mutex_);
    const Icon* icon = find(icon_id);
    return icon != nullptr && icon->menu_open;
}

void FakeTray::dismiss_menu(const std::string& icon_id) {
    std::lock_guard lock(mutex_);
    if (Icon* icon = find(icon_id)) icon->menu_open = false;
}

bool FakeTray::choose(const std::string& icon_id, const std::string& entry_id) {
    std::function<void(const std::string&)> callback;
    {
        std::lock_guard lock(mutex_);
        Icon* icon = find(icon_id);
        if (icon == nullptr || !icon->menu_open || !can_choose(icon->menu, entry_id)) return false;
        icon->menu_open = false;
        callback = icon->on_menu;
    }
    if (callback) loop_->run_sync([&] { callback(entry_id); });
    return true;
}

void FakeTray::fail_next(std::string error) {
    std::lock_guard lock(mutex_);
    next_failure_ = std::move(error);
}

Result<std::filesystem::path> FakeDesktop::resolve_resource(const std::filesystem::path& relative) const {
    auto file = root_ / "resources" / relative;
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return file;
    return fail("cannot find the resource file " + relative.string() + "; looked for " + file.string());
}

Result<void> FakeDesktop::open_url(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return {};
}

Result<void> FakeDesktop::spawn_self() {
    auto program = program_path();
    if (!program) return Error{program.error()};
    std::lock_guard lock(mutex_);
    spawned_.push_back(std::move(program).value());
    return {};
}

std::vector<std::string> FakeDesktop::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::filesystem::path> FakeDesktop::spawned() const {
    std::lock_guard lock(mutex_);
    return spawned_;
}

Result<bool> FakeAutostart::is_enabled() {
    std::lock_guard lock(mutex_);
    return !program_.empty();
}

Result<void> FakeAutostart::enable() {
    auto program = desktop_->program_path();
    if (!program) return Error{program.error()};
    std::lock_guard lock(mutex_);
    program_ = std::move(program).value();
    return {};
}

Result<void> FakeAutostart::disable() {
    std::lock_guard lock(mutex_);
    program_.clear();
    return {};
}

std::filesystem::path FakeAutostart::program() const {
    std::lock_guard lock(mutex_);
    return program_;
}

Result<bool> FakeSingleInstance::acquire(const std::string&, SecondStart on_second_start) {
    std::lock_guard lock(mutex_);
    on_second_start_ = std::move(on_second_start);
    return true;
}

void FakeSingleInstance::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
}

void FakeSingleInstance::second_start(std::vector<std::string> args, std::string cwd) {
    SecondStart callback;
    {
        std::lock_guard lock(mutex_);
        callback = on_second_start_;
    }
    if (callback) callback(std::move(args), std::move(cwd));
}

bool FakeSingleInstance::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

}  // namespace mq::fake
