#pragma once
// An application on the scripted platform, with the program's hooks and services, and a way to
// call commands through the bridge as a page does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/dispatch.hpp"
#include "prompt_window/pending_prompt.hpp"
#include "app/window_events.hpp"
#include "focus/previous_focus.hpp"
#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "framework/services/desktop_services.hpp"
#include "framework/services/store.hpp"
#include "platform/fake/fake_platform.hpp"
#include "prompt_window/prompt_window.hpp"
#include "scratch_folder.hpp"

namespace mq::testing {

struct Reply {
    bool ok = false;
    Json value;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The open request is process-wide: one left by an earlier test would answer this one.
        (void)take_pending_prompt();
        std::vector<std::unique_ptr<Service>> services;
        services.push_back(make_opener_service(true));
        services.push_back(make_autostart_service());
        services.push_back(std::make_unique<StoreService>(root_ / "data"));
        App::Hooks hooks;
        hooks.command = dispatch_command;
        hooks.window_events.push_back(handle_window_event);
        app_ = std::make_shared<App>(context::build_app_context(), fakes_.platform(), std::move(services), std::move(hooks));
        ASSERT_TRUE(app_->init_services());
        if (start_as_run_does_) {
            app_->start();
        } else {
            for (const auto& config : app_->context().config.windows) ASSERT_TRUE(app_->create_window(config));
        }
        if (create_prompt_window_) {
            ASSERT_TRUE(app_->create_window(prompt_window_config("prompt.html")));
        }
    }

    void TearDown() override {
        // Let the tasks of this test end before its fakes go.
        for (int i = 0; i < 500 && app_ && app_->tasks().running() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The services go with the app: the store's writer flushes a pending write now, not into
        // a folder that is being removed.
        app_.reset();
    }

    // Sends one bridge message from window `label` and waits for the reply.
    Reply call(const std::string& label, const std::string& cmd, const Json& args = Json::object()) {
        Json message{{"id", ++next_id_}, {"cmd", cmd}, {"args", args}};
        return send(label, message);
    }

    Reply send(const std::string& label, const Json& message) {
        auto window = fakes_.windows->window(label);
        EXPECT_TRUE(window) << "no window " << label;
        if (!window) return {};
        window->page_sends(message.dump());
        const std::string marker = "[\"reply\"," + std::to_string(message["id"].get<int>()) + ",";
        std::string answer = window->wait_for_message(marker);
        EXPECT_FALSE(answer.empty()) << "no reply to " << message.dump();
        if (answer.empty()) return {};
        const Json parsed = Json::parse(answer);
        return Reply{parsed[2].get<bool>(), parsed[3]};
    }

    int next_message_id() { return ++next_id_; }

    void write_data_file(const std::string& name, const std::string& content) {
        auto folder = root_ / "data";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << content;
    }

    test::ScratchFolder scratch_{"mq-app-test"};
    const std::filesystem::path root_ = scratch_.path;
    fake::FakePlatform fakes_{root_};
    AppHandle app_;
    bool create_prompt_window_ = true;
    // The configured windows come from App::start, as at a real start, instead of one by one.
    bool start_as_run_does_ = false;
    int next_id_ = 0;
};

}  // namespace mq::testing
