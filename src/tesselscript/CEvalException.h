// The evaluator's exceptions that the shells catch: evaluation errors and the quit statement.
#ifndef TESSEL_CEVALEXCEPTION_H
#define TESSEL_CEVALEXCEPTION_H

#include "tesselscript/TslMessage.h"

struct TslEvalTag;

// An evaluation error; the script shell prints the message alone, the interactive shell
// after "Evaluation error: ".
using CEvalException = TslMessage<TslEvalTag>;

// Thrown by the visit of the quit statement: ends the shell that runs the statement.
class CQuitException {};

// Thrown by a source statement whose file stopped on an error that its own shell reported:
// ends the script that runs the statement as failed, with nothing more to say.
class CSourceFailedException {};

#endif
