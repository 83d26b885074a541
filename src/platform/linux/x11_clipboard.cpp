#include "platform/linux/x11_clipboard.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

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

}  // namespace

Result<std::string> X11Clipboard::read_text() {
    auto read = std::make_shared<PendingRead>();
    const auto deadline = std::chrono::steady_clock::now() + read_timeout_;

    if (loop_->is_main_thread()) {
        // Nobody else can run the loop for us: turn it here until the answer or the deadline.
        request(read);
        const guint timer = g_timeout_add(static_cast<guint>(read_timeout_.count()), [](gpointer) -> gboolean {
            return G_SOURCE_REMOVE;
        }, nullptr);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(read->mutex);
                if (read->done) break;
            }
            g_main_context_iteration(nullptr, TRUE);
        }
        if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) g_source_destroy(source);
        std::lock_guard lock(read->mutex);
        return outcome(*read);
    }

    loop_->post([read] { request(read); });
    std::unique_lock lock(read->mutex);
    read->answered.wait_until(lock, deadline, [&] { return read->done; });
    return outcome(*read);
}

Result<void> X11Clipboard::write_text(const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return fail("The text for the clipboard is not valid UTF-8");
    }
    return loop_->run_sync([&]() -> Result<void> {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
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
    });
}

}  // namespace mq::linux_backend
