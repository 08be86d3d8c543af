// cladon's cluster-tree window on GTK+ 2.0: layout transform, drawing into a backing pixmap,
// picking, the popup menu, the save dialog and the PNG and JPEG export.
#include "cladon/ClusterDrawable.h"

#include "cladon/CRmsEngine.h"

#include "molbase/CException.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <strings.h>

namespace cladon {

namespace {

// The comparison ignores case, so "TREE.PNG" ends with ".png". The length test comes first because
// name + n - s would point before the string for a name shorter than the suffix.
bool endsWith(const char* name, const char* suffix)
{
  const std::size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// Pressed modifier keys and held buttons; the lock keys do not count.
guint heldModifiers(guint state)
{
  const guint buttons =
      GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  return state & (gtk_accelerator_get_default_mod_mask() | buttons);
}

} // namespace

// The handlers are connected before the widgets are shown, since showing them already raises
// realize, configure and expose. Each handler gets this as its user data, so the object has to
// outlive the window's signals.
ClusterDrawable::ClusterDrawable(CGroup* tree) : root(tree)
{
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data(G_OBJECT(window), "window", window);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_window_set_title(GTK_WINDOW(window), "Cladon (gtk version)");
  g_object_set(G_OBJECT(window), "allow-shrink", TRUE, "allow-grow", TRUE, NULL);
  gtk_container_set_border_width(GTK_CONTAINER(window), 0);
  g_signal_connect(G_OBJECT(window), "delete_event", G_CALLBACK(Interface::delete_event), this);
  // The handler id is kept so that the destructor can disconnect this one before it destroys the
  // window itself.
  destroy_handler =
      g_signal_connect(G_OBJECT(window), "destroy", G_CALLBACK(Interface::destroy), this);

  area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 400, 300);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(G_OBJECT(area), "realize", G_CALLBACK(Interface::realize), this);
  g_signal_connect(G_OBJECT(area), "configure_event", G_CALLBACK(Interface::configure), this);
  g_signal_connect(G_OBJECT(area), "expose_event", G_CALLBACK(Interface::expose), this);
  g_signal_connect(G_OBJECT(area), "button_press_event", G_CALLBACK(Interface::buttonPress), this);
  // A drawing area receives no button presses unless they are in its event mask, and the mask must
  // be set before the widget is realized, hence before the show below.
  gtk_widget_set_events(area, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                                  GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                  GDK_KEY_RELEASE_MASK);

  // Needs the window to exist, because getMenu attaches the menu's accelerators to it.
  menu = getMenu();

  // The tree is laid out once, in fixed model coordinates from 0 to 1000. Resizing the window
  // changes only the transform to pixels, not the nodes.
  if (root)
    root->SetInSpace(xmin, ymin, xmax - xmin, ymax - ymin);
  gtk_widget_show(area);
  gtk_widget_show(window);
}

// Carries nothing over from this object: the result opens a second, empty window and belongs to
// the caller.
ClusterDrawable* ClusterDrawable::clone() const
{
  return new ClusterDrawable(nullptr);
}

ClusterDrawable::~ClusterDrawable()
{
  // The window is null here when the user has already closed it, because Interface::destroy clears
  // the pointer.
  if (window) {
    // Closing it here must not leave a main loop that is no longer running.
    g_signal_handler_disconnect(G_OBJECT(window), destroy_handler);
    gtk_widget_destroy(window);
  }
  if (pixmap)
    g_object_unref(pixmap);
  if (factory)
    g_object_unref(factory);
}

// Builds the menu on the first call; later calls return the same widget from the kept factory.
GtkWidget* ClusterDrawable::getMenu()
{
  if (factory)
    return gtk_item_factory_get_widget(factory, "<main>");
  GtkItemFactoryEntry items[] = {
      {(gchar*)"/_Save", (gchar*)"<CTRL>S", (GtkItemFactoryCallback)Interface::saveDialog, 0,
       nullptr, nullptr},
      {(gchar*)"/sep1", nullptr, nullptr, 0, (gchar*)"<Separator>", nullptr},
      {(gchar*)"/_Quit", (gchar*)"<CTRL>Q", (GtkItemFactoryCallback)Interface::quit, 0, nullptr,
       nullptr},
  };
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  factory = gtk_item_factory_new(GTK_TYPE_MENU, "<main>", accelerators);
  // Turns the factory's floating reference into one owned here, which the destructor releases.
  g_object_ref_sink(factory);
  gtk_item_factory_create_items(factory, sizeof items / sizeof *items, items, this);
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  // The window and the factory hold their own references to the group, so the local one can go.
  g_object_unref(accelerators);
  return gtk_item_factory_get_widget(factory, "<main>");
}

void ClusterDrawable::exec()
{
  gtk_main();
}

void ClusterDrawable::quit()
{
  gtk_main_quit();
}

// Maps the model rectangle onto the window less its margins. The y scale is negative because pixel
// rows grow downwards. At 400 x 300, x_scale is 320 / 1000 = 0.32 with offset 40, and y_scale is
// -260 / 1000 = -0.26 with offset 25 + 260 = 285, so y = 1000 lands on row 25 and y = 0 on row
// 285. An empty model range is taken as 1 to avoid dividing by zero.
void ClusterDrawable::updateTransfo()
{
  const float dx = xmax - xmin != 0 ? xmax - xmin : 1;
  const float dy = ymax - ymin != 0 ? ymax - ymin : 1;
  x_scale = float(width - left_margin - right_margin) / dx;
  x_offset = float(left_margin) - xmin * x_scale;
  y_scale = -float(height - top_margin - bottom_margin) / dy;
  y_offset = float(top_margin) - ymax * y_scale;
}

// Drawing and picking both go through pixelX and pixelY, so a click is measured against the very
// pixel where the disc was centred.
int ClusterDrawable::pixelX(const CGroup& g) const
{
  return int(g.x * x_scale + x_offset);
}

int ClusterDrawable::pixelY(const CGroup& g) const
{
  return int(g.y * y_scale + y_offset);
}

// Repaints the whole pixmap, called by the realize signal and by expose when dirty is set. The
// white fill has to come first, as a new pixmap's contents are undefined. The transform is
// refreshed before drawing because the size may have changed.
void ClusterDrawable::realize(GtkWidget* widget)
{
  if (pixmap) {
    gdk_draw_rectangle(pixmap, widget->style->white_gc, TRUE, 0, 0, widget->allocation.width,
                       widget->allocation.height);
    updateTransfo();
    if (root)
      recursiveDrawTree(root, widget);
  }
  dirty = 0;
}

void ClusterDrawable::recursiveDrawTree(CGroup* g, GtkWidget* widget)
{
  GdkGC* gc = widget->style->black_gc;
  const int px = pixelX(*g), py = pixelY(*g);
  const int r = HALF_ELLIPSE_PS;
  // The box is 2 * 2 + 1 = 5 pixels wide, which centres the disc on the node. GDK counts angles in
  // 1/64 degree, so 360 * 64 is a full circle.
  gdk_draw_arc(pixmap, gc, TRUE, px - r, py - r, 2 * r + 1, 2 * r + 1, 0, 360 * 64);
  if (g->left == nullptr || g->right == nullptr)
    return;

  char text[32];
  std::snprintf(text, sizeof text, "%.2f", double(g->height));
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  // The text's baseline starts 4 pixels right of and 7 pixels above the node.
  const int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
  // GDK places a layout by its top edge, so the baseline offset is subtracted: with py = 100 and a
  // baseline of 12, the layout starts at row 81 and its text stands on row 93.
  gdk_draw_layout(pixmap, gc, px + 4, py - 7 - baseline, layout);
  g_object_unref(layout);

  for (CGroup* child : {g->left, g->right}) {
    const int cx = pixelX(*child), cy = pixelY(*child);
    // Each branch is an elbow: along the child's row to this node's column, then along that column
    // to this node.
    gdk_draw_line(pixmap, gc, cx, cy, px, cy);
    gdk_draw_line(pixmap, gc, px, cy, px, py);
    recursiveDrawTree(child, widget);
  }
}

// Replaces the pixmap with one of the new size and only marks it dirty; the drawing itself waits
// for the next expose. The stored width and height also serve updateTransfo and save.
gboolean ClusterDrawable::configure(GtkWidget* widget, GdkEventConfigure*)
{
  if (pixmap)
    g_object_unref(pixmap);
  width = widget->allocation.width;
  height = widget->allocation.height;
  pixmap = gdk_pixmap_new(widget->window, width, height, -1);
  dirty = 1;
  return TRUE;
}

gboolean ClusterDrawable::expose(GtkWidget* widget, GdkEventExpose* event)
{
  // The pixmap must be current before the exposed rectangle is copied from it to the window.
  if (dirty)
    realize(widget);
  if (event && event->type == GDK_EXPOSE && pixmap)
    gdk_draw_drawable(widget->window, widget->style->fg_gc[GTK_WIDGET_STATE(widget)], pixmap,
                      event->area.x, event->area.y, event->area.x, event->area.y, event->area.width,
                      event->area.height);
  return FALSE;
}

CGroup* ClusterDrawable::pick(int x, int y)
{
  picked = nullptr;
  picked_distance = INT_MAX;
  if (root)
    recursivePick(root, x, y);
  return picked;
}

void ClusterDrawable::recursivePick(CGroup* g, int x, int y)
{
  const long dx = long(pixelX(*g)) - x, dy = long(pixelY(*g)) - y;
  const long d = dx * dx + dy * dy;
  // Both tests are strict. With a radius of 5, an offset of (3, 3) gives 18 and hits, while (3, 4)
  // gives 25 and misses. Among equally near nodes the first visited stays: a node before its
  // children, the left subtree before the right.
  if (d < long(pick_radius) * pick_radius && d < picked_distance) {
    picked = g;
    picked_distance = int(d);
  }
  if (g->left)
    recursivePick(g->left, x, y);
  if (g->right)
    recursivePick(g->right, x, y);
}

gboolean ClusterDrawable::buttonPress(GtkWidget*, GdkEventButton* event)
{
  // A double click also delivers its own event type after the ordinary presses; it is passed on
  // unhandled.
  if (event->type != GDK_BUTTON_PRESS)
    return FALSE;
  switch (event->button) {
  case 1:
    // The state describes the moment before this press, so button 1 itself is not counted as held.
    if (heldModifiers(event->state) != 0)
      return FALSE;
    if (CGroup* g = pick(int(event->x), int(event->y)))
      std::cout << *g << std::endl;
    return TRUE;
  case 2:
    if (CGroup* g = pick(int(event->x), int(event->y))) {
      std::cout << *g << std::endl;
      // The window goes on whatever became of the export.
      try {
        g->RasmolDisplay();
      } catch (const CException& e) {
        // Caught here because an exception must not unwind through the toolkit's C frames that
        // called this handler.
        std::cerr << "cladon:4.0: " << e << std::endl;
      }
    }
    return TRUE;
  case 3:
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 3, event->time);
    return TRUE;
  default:
    return FALSE;
  }
}

void ClusterDrawable::saveDialog()
{
  GtkWidget* dialog = gtk_file_selection_new("Save");
  GtkFileSelection* fs = GTK_FILE_SELECTION(dialog);
  // Handlers run in the order they are connected: save reads the file name from the dialog before
  // the next handler destroys it.
  g_signal_connect(G_OBJECT(fs->ok_button), "clicked", G_CALLBACK(Interface::save), this);
  g_signal_connect_swapped(G_OBJECT(fs->ok_button), "clicked", G_CALLBACK(gtk_widget_destroy),
                           dialog);
  g_signal_connect_swapped(G_OBJECT(fs->cancel_button), "clicked", G_CALLBACK(gtk_widget_destroy),
                           dialog);
  gtk_file_selection_hide_fileop_buttons(fs);
  gtk_file_selection_complete(fs, "*.png");
  gtk_widget_show(dialog);
}

bool ClusterDrawable::save(const char* name)
{
  if (pixmap == nullptr)
    return false;
  GdkPixbuf* image = gdk_pixbuf_get_from_drawable(
      nullptr, pixmap, gdk_drawable_get_colormap(pixmap), 0, 0, 0, 0, width, height);
  if (image == nullptr)
    return false;
  bool saved = false;
  // For example, "tree" is written as tree.png, "tree.JPG" as a JPEG under its own name, and
  // "tree.jpeg" as tree.jpeg.png, since only ".jpg" selects JPEG.
  if (name != nullptr && std::strlen(name) > 3) {
    GError* error = nullptr;
    std::string file = name;
    if (endsWith(name, ".jpg"))
      saved = gdk_pixbuf_save(image, file.c_str(), "jpeg", &error, "quality", "100", NULL);
    else {
      if (!endsWith(name, ".png"))
        file += ".png";
      saved = gdk_pixbuf_save(image, file.c_str(), "png", &error, NULL);
    }
    if (!saved)
      std::cerr << "cladon:4.0: " << file
                << " could not be saved: " << (error ? error->message : "unknown error")
                << std::endl;
    if (error)
      g_error_free(error);
  }
  g_object_unref(image);
  return saved;
}

// ---- callbacks ------------------------------------------------------------

gboolean Interface::buttonPress(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
  return static_cast<ClusterDrawable*>(data)->buttonPress(widget, event);
}

gboolean Interface::configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data)
{
  return static_cast<ClusterDrawable*>(data)->configure(widget, event);
}

gboolean Interface::expose(GtkWidget* widget, GdkEventExpose* event, gpointer data)
{
  return static_cast<ClusterDrawable*>(data)->expose(widget, event);
}

void Interface::realize(GtkWidget* widget, gpointer data)
{
  static_cast<ClusterDrawable*>(data)->realize(widget);
}

gboolean Interface::delete_event(GtkWidget*, GdkEvent*, gpointer)
{
  std::cout << "delete" << std::endl;
  // FALSE lets the toolkit go on to destroy the window, which then raises the destroy callback.
  return FALSE;
}

void Interface::destroy(GtkWidget*, gpointer data)
{
  ClusterDrawable* drawable = static_cast<ClusterDrawable*>(data);
  // Clearing the pointer keeps the destructor from destroying the window a second time; quitting
  // then makes exec return.
  drawable->window = nullptr;
  drawable->quit();
}

// Leaves the main loop with the window still open; the destructor closes it.
void Interface::quit(gpointer data, guint, GtkWidget*)
{
  static_cast<ClusterDrawable*>(data)->quit();
}

void Interface::saveDialog(gpointer data, guint, GtkWidget*)
{
  static_cast<ClusterDrawable*>(data)->saveDialog();
}

void Interface::save(GtkWidget* button, gpointer data)
{
  // The signal supplies only the button, so the dialog is found by climbing its parents.
  GtkWidget* widget = button;
  while (widget != nullptr && !GTK_IS_FILE_SELECTION(widget))
    widget = gtk_widget_get_parent(widget);
  if (widget == nullptr)
    return;
  const gchar* name = gtk_file_selection_get_filename(GTK_FILE_SELECTION(widget));
  static_cast<ClusterDrawable*>(data)->save(name);
}

} // namespace cladon
