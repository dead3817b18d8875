// The anchor of the window start figure: the least a WebKitGTK 4.1 program does to show one
// window whose page sends one message. Prints "first-message <seconds since 1970>" when the
// page's first message arrives, then runs on until killed.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><p>bare</p><script>"
    "window.webkit.messageHandlers.ipc.postMessage('ready');"
    "</script></body></html>";

static double unix_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                       gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  static gboolean seen = FALSE;
  if (seen) return;
  seen = TRUE;
  printf("first-message %.6f\n", unix_seconds());
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // The launcher's main window is sandboxed, frameless, transparent and of a fixed size;
  // these switches give the bare window the same, so that only the launcher's own work differs.
  gboolean sandbox = FALSE, transparent = FALSE;
  int width = 960, height = 600;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--sandbox") == 0) sandbox = TRUE;
    if (strcmp(argv[i], "--transparent") == 0) transparent = TRUE;
    if (strncmp(argv[i], "--size=", 7) == 0) sscanf(argv[i] + 7, "%dx%d", &width, &height);
  }
  WebKitWebContext* context = webkit_web_context_new();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "ipc");
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), NULL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (transparent) {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual != NULL) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
