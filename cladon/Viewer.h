// Starting an outside program in the background, without a command interpreter.
#ifndef CLADON_VIEWER_H
#define CLADON_VIEWER_H

namespace cladon {

// Runs argv[0], looked up along PATH, with the argument vector argv (null-terminated) in a
// process of its own, and returns at once. The program is not waited for and leaves no zombie
// behind; a program that cannot be started is reported on standard error by that process.
// False when no process could be made.
bool StartDetached(const char* const argv[]);

} // namespace cladon

#endif
