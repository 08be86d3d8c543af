// Test driver of cladon's cluster-tree window: clusters the files given, opens the window on
// the tree and plays a fixed script of saves, clicks, a resize, the save dialog and the
// accelerators, reporting on standard output what it saw. Needs an X server (exit 77 without).
//
// window_driver script|close <output directory> <file>...
// window_driver arguments <word>...
//
// The arguments mode prints, one a line, the words that the toolkit's start leaves of the
// words given, display or not.
//
// Images are saved under bare names in the output directory, which becomes the working
// directory.
#include "cladon/CRmsEngine.h"
#include "cladon/ClusterDrawable.h"
#include "cladon/Flags.h"

#include "molbase/CException.h"
#include "molbase/MolBase.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

using namespace cladon;

namespace {

struct Script {
  ClusterDrawable* window;
  CRmsEngine* engine;
  bool closeOnly;
  int step = 0;
};

std::vector<const CGroup*> leavesInOrder(const CGroup* g)
{
  if (!g->left)
    return {g};
  std::vector<const CGroup*> out = leavesInOrder(g->left);
  for (const CGroup* l : leavesInOrder(g->right))
    out.push_back(l);
  return out;
}

// Whether the pixel of a saved image is dark (drawn) or light (background).
const char* shade(GdkPixbuf* image, int x, int y)
{
  if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(image) || y >= gdk_pixbuf_get_height(image))
    return "outside";
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return p[0] + p[1] + p[2] < 3 * 96 ? "dark" : "light";
}

// Reports the shade of the places where the documented layout puts the nodes: leaves in the
// left margin's column from the bottom margin up to the top margin, the root in the right
// margin's column.
void reportDrawing(const Script& s, const std::string& file)
{
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (!image) {
    std::cout << "cannot read " << file << ": " << error->message << std::endl;
    g_error_free(error);
    return;
  }
  const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  std::cout << "image " << w << " " << h << std::endl;
  const std::vector<const CGroup*> leaves = leavesInOrder(s.window->getRoot());
  const double step = double(h - 25 - 15) / double(leaves.size() - 1);
  for (std::size_t k = 0; k < leaves.size(); ++k)
    std::cout << "leaf " << k << " " << shade(image, 40, int(h - 15 - k * step)) << std::endl;
  const CGroup* root = s.window->getRoot();
  const int rootY = int(h - 15 - root->y / 1000.0 * (h - 40));
  std::cout << "root " << shade(image, w - 40, rootY) << std::endl;
  std::cout << "corner " << shade(image, 2, 2) << std::endl;
  g_object_unref(image);
}

gboolean press(Script& s, int x, int y, guint button, guint state)
{
  GtkWidget* area = s.window->getArea();
  GdkEventButton event = {};
  event.type = GDK_BUTTON_PRESS;
  event.window = area->window;
  event.send_event = TRUE;
  event.time = GDK_CURRENT_TIME;
  event.x = x;
  event.y = y;
  event.state = state;
  event.button = button;
  event.device = gdk_device_get_core_pointer();
  std::cout << std::flush;
  const gboolean handled = gtk_widget_event(area, reinterpret_cast<GdkEvent*>(&event));
  std::cout << std::flush;
  return handled;
}

// A marker line, the click, then whether the window handled it.
void click(Script& s, const char* label, int x, int y, guint button, guint state)
{
  std::cout << "== " << label << std::endl;
  const gboolean handled = press(s, x, y, button, state);
  std::cout << "handled " << handled << std::endl;
}

void saveAs(Script& s, const std::string& name)
{
  // Bare names: the length rule looks at the name as given.
  const bool saved = s.window->save(name.c_str());
  std::cout << "save " << name << " " << (saved ? "written" : "nothing") << std::endl;
}

bool drawn(const Script& s, int w, int h)
{
  return s.window->getPixmap() && !s.window->isDirty() && s.window->getWidth() == w &&
         s.window->getHeight() == h;
}

GtkWidget* fileDialog()
{
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_SELECTION(l->data))
      found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

gboolean play(gpointer data)
{
  Script& s = *static_cast<Script*>(data);
  ClusterDrawable& w = *s.window;
  const CGroup& root = *w.getRoot();
  switch (s.step) {
  case 0: {
    if (!drawn(s, 400, 300))
      return TRUE;
    std::cout << "size " << w.getWidth() << " " << w.getHeight() << std::endl;
    if (s.closeOnly) {
      GdkEvent* event = gdk_event_new(GDK_DELETE);
      event->any.window = GDK_WINDOW(g_object_ref(w.getWindow()->window));
      event->any.send_event = TRUE;
      gtk_main_do_event(event);
      gdk_event_free(event);
      return FALSE;
    }
    for (const char* name : {"tree.png", "TREE.JPG", "plain", "abc", "Big.PNG"})
      saveAs(s, name);
    reportDrawing(s, "tree.png");
    const int x = w.pixelX(root), y = w.pixelY(root);
    click(s, "button 1 on the root", x, y, 1, 0);
    click(s, "button 1 four pixels off", x - 4, y + 1, 1, 0);
    click(s, "button 1 five pixels off", x + 5, y, 1, 0);
    click(s, "button 1 nowhere", 2, 2, 1, 0);
    click(s, "button 1 with shift", x, y, 1, GDK_SHIFT_MASK);
    click(s, "button 1 with control", x, y, 1, GDK_CONTROL_MASK);
    click(s, "button 2 on the root", x, y, 2, 0);
    click(s, "button 3", x, y, 3, 0);
    GtkWidget* menu = w.getMenu();
    std::cout << "menu " << (GTK_WIDGET_VISIBLE(menu) ? "shown" : "hidden") << std::endl;
    gtk_menu_popdown(GTK_MENU(menu));
    gtk_window_resize(GTK_WINDOW(w.getWindow()), 600, 450);
    s.step = 1;
    return TRUE;
  }
  case 1:
    if (!drawn(s, 600, 450))
      return TRUE;
    std::cout << "size " << w.getWidth() << " " << w.getHeight() << std::endl;
    saveAs(s, "big.png");
    reportDrawing(s, "big.png");
    // The Save menu item through its accelerator: the dialog saves under the chosen name.
    gtk_accel_groups_activate(G_OBJECT(w.getWindow()), GDK_s, GDK_CONTROL_MASK);
    s.step = 2;
    return TRUE;
  case 2: {
    GtkWidget* dialog = fileDialog();
    if (!dialog)
      return TRUE;
    std::cout << "dialog " << gtk_window_get_title(GTK_WINDOW(dialog)) << std::endl;
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(dialog), "dialog.png");
    gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(dialog)->ok_button));
    s.step = 3;
    return TRUE;
  }
  case 3:
    std::cout << "dialog " << (fileDialog() ? "open" : "closed") << std::endl;
    // Quit through its accelerator.
    gtk_accel_groups_activate(G_OBJECT(w.getWindow()), GDK_q, GDK_CONTROL_MASK);
    return FALSE;
  }
  return FALSE;
}

gboolean giveUp(gpointer)
{
  std::cout << "gave up" << std::endl;
  gtk_main_quit();
  return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::string(argv[1]) == "arguments") {
    std::vector<char*> words{argv[0]};
    words.insert(words.end(), argv + 2, argv + argc);
    words.push_back(nullptr);
    int count = argc - 1;
    char** left = words.data();
    gtk_disable_setlocale();
    gtk_init_check(&count, &left);
    for (int i = 1; i < count; ++i)
      std::cout << left[i] << '\n';
    return 0;
  }
  MolBaseInit();
  gtk_disable_setlocale();
  if (!gtk_init_check(&argc, &argv)) {
    std::cout << "no display" << std::endl;
    return 77;
  }
  gGuiAvailable = true;
  if (argc < 5) {
    std::cerr << "usage: window_driver script|close <dir> <file>..." << std::endl;
    return 2;
  }
  if (chdir(argv[2]) != 0) {
    std::cerr << "cannot enter " << argv[2] << std::endl;
    return 2;
  }
  try {
    CRmsEngine engine;
    for (int i = 3; i < argc; ++i)
      engine.AddFrag(argv[i]);
    engine.Initialize();
    __root_only = 1;
    engine.Execute();

    ClusterDrawable window(engine.GetRoot());
    Script script{&window, &engine, std::string(argv[1]) == "close"};
    g_timeout_add(20, play, &script);
    g_timeout_add_seconds(60, giveUp, nullptr);
    window.exec();
    std::cout << "exec returned" << std::endl;
  } catch (const CException& e) {
    std::cerr << "cladon:4.0: " << e << std::endl;
    return 1;
  }
  return 0;
}
