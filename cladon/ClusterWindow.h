// The cluster-tree window as the program and the engine see it. The toolkit and the window
// live in a module loaded the first time they are needed: most runs never open the window and
// load none of the toolkit's libraries.
#ifndef CLADON_CLUSTERWINDOW_H
#define CLADON_CLUSTERWINDOW_H

namespace cladon {

class CGroup;

// Whether starting the toolkit on these arguments could change them: a word before the
// first lone "--" that begins with "--" may be one of its options, and it drops that lone
// "--" itself when no word follows it, or when nothing before it looks like an option and
// nothing after it begins with "-".
bool ToolkitTakesArguments(int argc, char* const* argv);

// At start-up, before the options are read: starts the toolkit now when it could take any of
// the arguments (they lose its options, as they always have), else leaves it until the window
// is needed. CException when it must start now and the module cannot be loaded.
void PrepareToolkit(int& argc, char**& argv);

// CException when the window cannot open: the module cannot be loaded, or no display could be
// reached at the toolkit's start (started here if it was left until now).
void RequireClusterWindow();
// Shows the tree in the window until the window is closed (RequireClusterWindow first).
void ShowClusterTree(CGroup* root);

} // namespace cladon

#endif
