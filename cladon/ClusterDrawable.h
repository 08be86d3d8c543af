// cladon's cluster-tree window: the dendrogram drawn in a GTK+ 2.0 window, node picking with
// the mouse, the viewer export of a node and saving the drawing as PNG or JPEG.
#ifndef CLADON_CLUSTERDRAWABLE_H
#define CLADON_CLUSTERDRAWABLE_H

#include <gtk/gtk.h>

namespace cladon {

class CGroup;

// Radius in pixels of the node discs.
const int HALF_ELLIPSE_PS = 2;

class ClusterDrawable {
public:
  // Builds the window on the tree (not owned) and lays the tree out; shows the window.
  explicit ClusterDrawable(CGroup* root);
  // A new drawable without a tree.
  virtual ClusterDrawable* clone() const;
  // Closes the window if it is still open.
  virtual ~ClusterDrawable();
  ClusterDrawable(const ClusterDrawable&) = delete;
  ClusterDrawable& operator=(const ClusterDrawable&) = delete;

  // Runs the toolkit's main loop until quit.
  void exec();
  // The node nearest to the pixel (x, y) within the pick radius, null when none is.
  CGroup* pick(int x, int y);
  GtkWidget* getMenu();
  void updateTransfo();
  void recursiveDrawTree(CGroup* group, GtkWidget* widget);
  void recursivePick(CGroup* group, int x, int y);

  gboolean buttonPress(GtkWidget* widget, GdkEventButton* event);
  gboolean configure(GtkWidget* widget, GdkEventConfigure* event);
  gboolean expose(GtkWidget* widget, GdkEventExpose* event);
  void realize(GtkWidget* widget);
  void saveDialog();
  // Writes the drawing: JPEG (quality 100) for a name ending in ".jpg", PNG for one ending in
  // ".png", else PNG under the name with ".png" appended; nothing for a name of at most three
  // characters. False when nothing could be written; the reason goes to standard error.
  bool save(const char* name);
  void quit();

  // The pixel of a node under the present transform.
  int pixelX(const CGroup& group) const;
  int pixelY(const CGroup& group) const;

  GtkWidget* getWindow() const { return window; }
  GtkWidget* getArea() const { return area; }
  GdkPixmap* getPixmap() const { return pixmap; }
  bool isDirty() const { return dirty != 0; }
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  CGroup* getRoot() const { return root; }

private:
  friend class Interface;

  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GdkPixmap* pixmap = nullptr;
  GtkWidget* menu = nullptr;
  CGroup* root;
  char dirty = 0;
  int left_margin = 40;
  int right_margin = 40;
  int top_margin = 25;
  int bottom_margin = 15;
  int width = 0;
  int height = 0;
  float x_scale = 1;
  float y_scale = 1;
  float x_offset = 0;
  float y_offset = 0;
  float xmin = 0;
  float xmax = 1000;
  float ymin = 0;
  float ymax = 1000;
  CGroup* picked = nullptr;
  int picked_distance = 0;
  int pick_radius = 5;

  GtkItemFactory* factory = nullptr;
  gulong destroy_handler = 0;
};

// The toolkit's callbacks: each forwards to the ClusterDrawable given as user data.
class Interface {
public:
  static gboolean buttonPress(GtkWidget* widget, GdkEventButton* event, gpointer data);
  static gboolean configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean expose(GtkWidget* widget, GdkEventExpose* event, gpointer data);
  static void realize(GtkWidget* widget, gpointer data);
  static gboolean delete_event(GtkWidget* widget, GdkEvent* event, gpointer data);
  static void destroy(GtkWidget* widget, gpointer data);
  // Menu items.
  static void quit(gpointer data, guint action, GtkWidget* item);
  static void saveDialog(gpointer data, guint action, GtkWidget* item);
  // The OK button of the file-selection dialog.
  static void save(GtkWidget* button, gpointer data);
};

} // namespace cladon

#endif
