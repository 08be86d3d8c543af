// The entry of the cluster-window module: the toolkit start and the window behind the table.
#include "cladon/WindowModule.h"

#include "cladon/ClusterDrawable.h"

namespace cladon {

namespace {

bool startToolkit(int* argc, char*** argv)
{
  // Numbers in written files keep their decimal points.
  gtk_disable_setlocale();
  return gtk_init_check(argc, argv);
}

void showClusterTree(CGroup* root)
{
  ClusterDrawable drawable(root);
  drawable.exec();
}

const WindowModule kModule = {kWindowModuleVersion, startToolkit, showClusterTree};

} // namespace

extern "C" const WindowModule* cladon_window_module()
{
  return &kModule;
}

} // namespace cladon
