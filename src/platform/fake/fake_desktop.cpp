#include "platform/fake/fake_desktop.hpp"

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

const FakeTray::Icon* FakeTray::find(const std::string& id) const {
    for (const auto& icon : icons_) {
        if (icon.id == id) return &icon;
    }
    return nullptr;
}

bool FakeTray::has_icon(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

bool FakeTray::is_embedded(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return embedded_ && find(id) != nullptr;
}

void FakeTray::set_embedded(bool embedded) {
    std::lock_guard lock(mutex_);
    embedded_ = embedded;
}

Result<void> FakeTray::set_menu(const std::string& id, const std::vector<MenuEntry>& menu) {
    std::lock_guard lock(mutex_);
    if (!next_failure_.empty()) {
        auto error = std::move(next_failure_);
        next_failure_.clear();
        return fail(error);
    }
    auto* icon = const_cast<Icon*>(find(id));
    if (icon == nullptr) return fail("no notification-area icon with id " + id);
    icon->menu = menu;
    return {};
}

Result<void> FakeTray::open_menu(const std::string& id) {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr ? Result<void>{} : Result<void>{fail("no notification-area icon with id " + id)};
}

std::vector<MenuEntry> FakeTray::menu(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const Icon* icon = find(id);
    return icon != nullptr ? icon->menu : std::vector<MenuEntry>{};
}

void FakeTray::choose(const std::string& icon_id, const std::string& entry_id) {
    std::function<void(const std::string&)> callback;
    {
        std::lock_guard lock(mutex_);
        if (const Icon* icon = find(icon_id)) callback = icon->on_menu;
    }
    if (callback) callback(entry_id);
}

void FakeTray::click(const std::string& icon_id, const TrayIconEvent& event) {
    std::function<void(const TrayIconEvent&)> callback;
    {
        std::lock_guard lock(mutex_);
        if (const Icon* icon = find(icon_id)) callback = icon->on_icon;
    }
    if (callback) callback(event);
}

void FakeTray::fail_next(std::string error) {
    std::lock_guard lock(mutex_);
    next_failure_ = std::move(error);
}

Result<void> FakeDesktop::open_url(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return {};
}

Result<void> FakeDesktop::spawn_self() {
    std::lock_guard lock(mutex_);
    ++spawns_;
    return {};
}

std::vector<std::string> FakeDesktop::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int FakeDesktop::spawns() const {
    std::lock_guard lock(mutex_);
    return spawns_;
}

Result<bool> FakeAutostart::is_enabled() {
    std::lock_guard lock(mutex_);
    return enabled_;
}

Result<void> FakeAutostart::enable() {
    std::lock_guard lock(mutex_);
    enabled_ = true;
    return {};
}

Result<void> FakeAutostart::disable() {
    std::lock_guard lock(mutex_);
    enabled_ = false;
    return {};
}

bool FakeSingleInstance::acquire(const std::string&, SecondStart on_second_start) {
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
