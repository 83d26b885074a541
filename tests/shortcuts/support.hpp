#pragma once
// An application on the scripted platform with a store in a temporary folder, and helpers to
// read what the shortcut code printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "framework/services/store.hpp"
#include "platform/accelerator.hpp"
#include "platform/fake/fake_clipboard.hpp"
#include "platform/fake/fake_foreground.hpp"
#include "platform/fake/fake_hotkeys.hpp"
#include "platform/fake/fake_keys.hpp"
#include "platform/fake/fake_main_loop.hpp"
#include "platform/fake/fake_windows.hpp"
#include "scratch_folder.hpp"
#include "shortcuts/registry.hpp"

namespace mq {

// Readable failures: gtest would print the bytes.
inline void PrintTo(const KeyCombo& combo, std::ostream* os) { *os << format_accelerator(combo); }
inline void PrintTo(const PromptShortcut& entry, std::ostream* os) {
    *os << '{' << entry.shortcut << (entry.use_selected_text ? ", selected text" : "") << (entry.registered ? ", registered" : "")
        << '}';
}

}  // namespace mq

namespace mq::test {

inline bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Work on a thread of its own, for tests that force an interleaving which used to deadlock. A
// deadlocked thread cannot be joined and holds locks the rest of the suite needs, so past its
// bound the process ends with the failure instead of hanging.
class Worker {
public:
    explicit Worker(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              work();
              done_ = true;
          }) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        if (thread_.joinable()) finish("the work");
    }

    bool done() const { return done_; }

    void finish(const char* what, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        if (!wait_for([&] { return done(); }, bound)) {
            std::fprintf(stderr, "%s did not end within %lld ms: deadlocked\n", what, static_cast<long long>(bound.count()));
            std::fflush(nullptr);
            std::_Exit(1);
        }
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

inline KeyCombo combo(const std::string& text) {
    auto parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    return parsed.ok() ? parsed.value() : KeyCombo{};
}

inline std::string parse_error(const std::string& text) {
    auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed.ok()) << text << " parsed";
    return parsed.ok() ? std::string() : parsed.error();
}

// The lines of a captured stream, sorted: prompt entries come in the map's unspecified order.
inline std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Printed {
    std::string out;
    std::string err;
};

// Runs `work` with standard output and standard error captured.
inline Printed capture_output(const std::function<void()>& work) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    work();
    Printed printed;
    printed.out = testing::internal::GetCapturedStdout();
    printed.err = testing::internal::GetCapturedStderr();
    return printed;
}

// The scripted hotkeys with hooks that run once, right before the next registration reaches
// them, right after it, or right before the next unregistration: the places where another task can
// slip in while a refresh works.
class InterleavingHotkeys final : public GlobalHotkeys {
public:
    explicit InterleavingHotkeys(std::shared_ptr<fake::FakeHotkeys> inner) : inner_(std::move(inner)) {}

    void before_next_register(std::function<void()> hook) { before_register_ = std::move(hook); }
    void after_next_register(std::function<void()> hook) { after_register_ = std::move(hook); }
    void before_next_unregister(std::function<void()> hook) { before_unregister_ = std::move(hook); }

    Result<void> register_hotkey(const KeyCombo& combo, std::function<void()> on_press,
                                 std::function<void()> on_release) override {
        run_once(before_register_);
        auto registered = inner_->register_hotkey(combo, std::move(on_press), std::move(on_release));
        run_once(after_register_);
        return registered;
    }
    Result<void> unregister_hotkey(const KeyCombo& combo) override {
        run_once(before_unregister_);
        return inner_->unregister_hotkey(combo);
    }
    bool is_registered(const KeyCombo& combo) const override { return inner_->is_registered(combo); }
    void set_paused(bool paused) override { inner_->set_paused(paused); }

private:
    // Hooks are set by the test thread before the work starts and taken by whichever thread
    // reaches them first.
    void run_once(std::function<void()>& hook) {
        std::function<void()> taken;
        {
            std::lock_guard lock(mutex_);
            taken = std::exchange(hook, nullptr);
        }
        if (taken) taken();
    }

    std::shared_ptr<fake::FakeHotkeys> inner_;
    std::mutex mutex_;
    std::function<void()> before_register_;
    std::function<void()> after_register_;
    std::function<void()> before_unregister_;
};

class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_app(hotkeys);
    }

    void TearDown() override {
        settle();
        app.reset();
    }

    // Builds the application on `platform_hotkeys` (a test may wrap the fake).
    void build_app(std::shared_ptr<GlobalHotkeys> platform_hotkeys, bool with_store = true) {
        Platform platform;
        platform.loop = loop;
        platform.windows = windows;
        platform.hotkeys = std::move(platform_hotkeys);
        platform.clipboard = clipboard;
        platform.keys = keys;
        platform.foreground = foreground;
        std::vector<std::unique_ptr<Service>> services;
        if (with_store) services.push_back(std::make_unique<StoreService>(folder_.path));
        app = std::make_shared<App>(context::AppContext{}, std::move(platform), std::move(services), App::Hooks{});
        ASSERT_TRUE(app->init_services().ok());
    }

    std::shared_ptr<JsonStore> store(const std::string& file) {
        auto opened = app->service_as<StoreService>("store")->open(file);
        EXPECT_TRUE(opened.ok());
        return opened.value();
    }
    void set_global_store(const Json& value) { ASSERT_TRUE(store("global-shortcut.json")->set("shortcut", value).ok()); }
    void set_prompts_store(const Json& value) { ASSERT_TRUE(store("prompts.json")->set("prompts", value).ok()); }

    // Waits until every task has ended and let go of the application.
    void settle() {
        if (!app) return;
        EXPECT_TRUE(wait_for([&] { return app->tasks().running() == 0 && app.use_count() == 1; }));
    }

    std::optional<std::string> recorded_global() {
        auto registry = app->state<ShortcutRegistry>();
        auto global = registry->global.lock();
        return global ? (*global)->text : std::nullopt;
    }
    PromptShortcutMap recorded_prompts() {
        auto registry = app->state<ShortcutRegistry>();
        auto map = registry->prompt_shortcuts.lock();
        return map ? (*map)->entries : PromptShortcutMap{};
    }
    std::vector<KeyCombo> registered() { return hotkeys->registered(); }

    std::shared_ptr<fake::FakeMainLoop> loop = std::make_shared<fake::FakeMainLoop>();
    std::shared_ptr<fake::FakeWindowSystem> windows = std::make_shared<fake::FakeWindowSystem>();
    std::shared_ptr<fake::FakeHotkeys> hotkeys = std::make_shared<fake::FakeHotkeys>(loop);
    std::shared_ptr<fake::FakeClipboard> clipboard = std::make_shared<fake::FakeClipboard>();
    std::shared_ptr<fake::FakeKeys> keys = std::make_shared<fake::FakeKeys>();
    std::shared_ptr<fake::FakeForeground> foreground = std::make_shared<fake::FakeForeground>();
    AppHandle app;

private:
    ScratchFolder folder_{"mq-shortcuts"};
};

}  // namespace mq::test
