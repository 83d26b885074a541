// Prints the text on the CLIPBOARD selection; exits 1 when it holds no text.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (text == nullptr) return 1;
    std::fputs(text, stdout);
    g_free(text);
    return 0;
}
