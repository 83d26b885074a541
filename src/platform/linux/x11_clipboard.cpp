#include "platform/linux/x11_clipboard.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11_client_process.hpp"
#include "platform/linux/x11_selection.hpp"
#include "platform/linux/x11_support.hpp"

namespace mq::linux_backend {
namespace {

// One read; the owner's answer may come after the reader gave up, so it is shared.
struct PendingRead {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::string> text;
};

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<PendingRead>*>(data);
    const std::shared_ptr<PendingRead> read = *holder;
    delete holder;
    {
        std::lock_guard lock(read->mutex);
        if (text) read->text = std::string(text);
        read->done = true;
    }
    read->answered.notify_all();
}

// Event-loop thread.
void request(const std::shared_ptr<PendingRead>& read) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(clipboard, &on_text, new std::shared_ptr<PendingRead>(read));
}

Result<std::string> outcome(const PendingRead& read) {
    if (!read.done) return fail("Timed out reading the clipboard: its owner did not answer");
    if (!read.text) return fail("The clipboard holds no text");
    return *read.text;
}

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void drop_text(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

using SharedContents = std::shared_ptr<const ClipboardContents>;

void serve_contents(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer data) {
    const auto& contents = **static_cast<SharedContents*>(data);
    if (index >= contents.targets.size()) return;
    const ClipboardTarget& target = contents.targets[index];
    gtk_selection_data_set(selection, gdk_atom_intern(target.type.c_str(), FALSE), 8,
                           reinterpret_cast<const guchar*>(target.bytes.data()), static_cast<gint>(target.bytes.size()));
}

void drop_contents(GtkClipboard*, gpointer data) { delete static_cast<SharedContents*>(data); }

class X11ClipboardWatch final : public ClipboardWatch {
public:
    X11ClipboardWatch(std::shared_ptr<MainLoop> loop, std::unique_ptr<x11::SelectionConnection> connection,
                      std::optional<NativeWindowId> copier)
        : loop_(std::move(loop)), connection_(std::move(connection)), copier_(copier) {}

    OwnerChange changed(std::chrono::milliseconds limit) override {
        const auto owner = connection_->owner_change(limit);
        if (!owner) return OwnerChange::Unchanged;
        if (*owner == None) return OwnerChange::ByOtherProgram;
        if (loop_->run_sync([owner = *owner] { return x11::is_own_window(owner); })) return OwnerChange::ByThisProgram;
        if (copier_ && x11::made_by_process_of(connection_->display(), *owner, static_cast<Window>(*copier_))) {
            return OwnerChange::ByCopier;
        }
        return OwnerChange::ByOtherProgram;
    }

    bool next_change(std::chrono::milliseconds limit) override { return connection_->next_owner_change(limit); }

private:
    std::shared_ptr<MainLoop> loop_;
    std::unique_ptr<x11::SelectionConnection> connection_;
    std::optional<NativeWindowId> copier_;
};

// Event-loop thread: serves `text` as the content of `selection` until another owner takes it.
Result<void> own_text(GdkAtom selection, const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(selection);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // GTK owns the copy from here and frees it when another owner takes the clipboard.
    auto* owned = new std::string(text);
    const gboolean taken =
        gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), &serve_text, &drop_text, owned);
    gtk_target_table_free(targets, count);
    if (!taken) {
        delete owned;
        return fail("Failed to take ownership of the clipboard");
    }
    return {};
}

Result<void> check_utf8(const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return fail("The text for the clipboard is not valid UTF-8");
    }
    return {};
}

}  // namespace

Result<std::string> X11Clipboard::read_text() {
    auto read = read_text(kClipboardTextLimit, Clock::now() + read_timeout_);
    if (!read) return Error{read.error()};
    if (read.value().too_large) return fail("The clipboard holds more text than " + std::to_string(kClipboardTextLimit >> 20) + " MiB");
    return std::move(read.value().text);
}

Result<BoundedText> X11Clipboard::read_text(std::size_t limit, Clock::time_point deadline) {
    deadline = std::min(deadline, Clock::now() + read_timeout_);
    if (!loop_->is_main_thread()) {
        // Over a connection of our own: bounded in size, and closing it abandons a late answer.
        auto connection = open_connection(x11::Selection::Clipboard, false);
        if (!connection) return Error{connection.error()};
        return connection.value()->read_text(limit, deadline);
    }

    // Nobody else can run the loop for us (and we may be the owner who answers): turn it here
    // until the answer or the deadline.
    auto read = std::make_shared<PendingRead>();
    request(read);
    // Rounded up, so that the timer cannot fire short of the deadline and leave the loop below
    // waiting on nothing.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const guint timer = g_timeout_add(static_cast<guint>(std::max<long>(left.count(), 0)), [](gpointer) -> gboolean {
        return G_SOURCE_REMOVE;
    }, nullptr);
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(read->mutex);
            if (read->done) break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) g_source_destroy(source);
    std::lock_guard lock(read->mutex);
    auto text = outcome(*read);
    if (!text) return Error{text.error()};
    if (text.value().size() > limit) return BoundedText{{}, true};
    return BoundedText{std::move(text).value(), false};
}

bool X11Clipboard::holds_secret(Clock::time_point deadline) {
    auto connection = open_connection(x11::Selection::Clipboard, false);
    if (!connection) return false;
    const auto marked = connection.value()->offers(std::string(kSecretHintTarget), "secret",
                                                   std::min(deadline, Clock::now() + read_timeout_));
    return marked.value_or(false);
}

Result<void> X11Clipboard::write_text(const std::string& text) {
    if (auto valid = check_utf8(text); !valid) return valid;
    return loop_->run_sync([&]() -> Result<void> { return own_text(GDK_SELECTION_CLIPBOARD, text); });
}

Result<void> X11Clipboard::write_selection_text(const std::string& text) {
    if (auto valid = check_utf8(text); !valid) return valid;
    return loop_->run_sync([&]() -> Result<void> { return own_text(GDK_SELECTION_PRIMARY, text); });
}

Result<std::string> X11Clipboard::display_name() {
    std::lock_guard lock(mutex_);
    if (!display_name_) {
        auto name = loop_->run_sync([]() -> Result<std::string> {
            auto display = x11::display();
            if (!display) return Error{display.error()};
            return std::string(XDisplayString(display.value()));
        });
        if (!name) return name;
        display_name_ = name.value();
    }
    return *display_name_;
}

Result<std::unique_ptr<x11::SelectionConnection>> X11Clipboard::open_connection(x11::Selection selection,
                                                                               bool watch_owner) {
    auto name = display_name();
    if (!name) return Error{name.error()};
    return x11::SelectionConnection::open(name.value(), selection, watch_owner);
}

Result<ClipboardContents> X11Clipboard::save(std::size_t limit, Clock::time_point deadline) {
    auto connection = open_connection(x11::Selection::Clipboard, false);
    if (!connection) return Error{connection.error()};
    return connection.value()->read_all(limit, read_timeout_, std::min(deadline, Clock::now() + save_time_limit_));
}

Result<BoundedText> X11Clipboard::read_selection_of(NativeWindowId window, std::size_t limit,
                                                    Clock::time_point deadline) {
    auto connection = open_connection(x11::Selection::Primary, false);
    if (!connection) return Error{connection.error()};
    x11::SelectionConnection& primary = *connection.value();
    const Window owner = primary.owner();
    if (owner == None) return fail("Nothing is selected");
    if (!x11::made_by_process_of(primary.display(), owner, static_cast<Window>(window))) {
        return fail("The selection belongs to another application");
    }
    auto text = primary.read_text(limit, std::min(deadline, Clock::now() + read_timeout_));
    if (text && !text.value().too_large && text.value().text.empty()) return fail("The selection is empty");
    return text;
}

Result<void> X11Clipboard::restore(const ClipboardContents& contents) {
    return loop_->run_sync([&]() -> Result<void> {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!contents.owned || contents.targets.empty()) {
            // Nobody held it before: nobody holds it now.
            auto display = x11::display();
            if (!display) return Error{display.error()};
            x11::ErrorTrap trap;
            XSetSelectionOwner(display.value(), gdk_x11_get_xatom_by_name("CLIPBOARD"), None, CurrentTime);
            if (trap.finish() != 0) return fail("Failed to empty the clipboard");
            return {};
        }
        std::vector<GtkTargetEntry> entries;
        entries.reserve(contents.targets.size());
        for (std::size_t i = 0; i < contents.targets.size(); ++i) {
            entries.push_back({const_cast<gchar*>(contents.targets[i].name.c_str()), 0, static_cast<guint>(i)});
        }
        // GTK owns the copy from here and frees it when another owner takes the clipboard.
        auto* owned = new SharedContents(std::make_shared<const ClipboardContents>(contents));
        if (!gtk_clipboard_set_with_data(clipboard, entries.data(), static_cast<guint>(entries.size()),
                                         &serve_contents, &drop_contents, owned)) {
            delete owned;
            return fail("Failed to take ownership of the clipboard");
        }
        return {};
    });
}

Result<std::unique_ptr<ClipboardWatch>> X11Clipboard::watch(std::optional<NativeWindowId> copier) {
    auto connection = open_connection(x11::Selection::Clipboard, true);
    if (!connection) return Error{connection.error()};
    return std::unique_ptr<ClipboardWatch>(
        std::make_unique<X11ClipboardWatch>(loop_, std::move(connection).value(), copier));
}

}  // namespace mq::linux_backend
