// A GTK module for the tests (loaded through GTK_MODULES): once a top-level window is mapped it
// asks the window manager's way to close it, so that cladon's own window can be opened and
// closed under a virtual X server with no one at the keyboard.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean closeMapped(gpointer)
{
  static int ticks = 0;
  GList* all = gtk_window_list_toplevels();
  GtkWidget* mapped = nullptr;
  for (GList* l = all; l; l = l->next)
    if (GTK_WIDGET_MAPPED(GTK_WIDGET(l->data)))
      mapped = GTK_WIDGET(l->data);
  g_list_free(all);
  if (mapped == nullptr) {
    if (++ticks < 60 * 50)
      return TRUE;
    std::printf("no window was shown\n");
    std::fflush(stdout);
    gtk_main_quit();
    return FALSE;
  }
  std::printf("shown: %s\n", gtk_window_get_title(GTK_WINDOW(mapped)));
  std::fflush(stdout);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(mapped->window));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  return FALSE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***)
{
  g_timeout_add(20, closeMapped, nullptr);
}
