// SIGTERM and SIGINT taken by the program itself: the handler only wakes the event loop, and the
// program then ends as its own Exit does; a second signal before that ends it at once.
#pragma once

#include <functional>

namespace QuitSignals
{

// Installs the handlers of SIGTERM and SIGINT (once; later calls replace aOnSignal and count the
// signals anew, as Rearm does). The handler writes to a pipe that a socket notifier of the
// calling thread's event loop reads: aOnSignal runs there, with the signal's number, once per
// signal taken. A second signal that arrives before Rearm() ends the process at once (_exit with
// 128 + the signal). Needs a QCoreApplication; false when the pipe or the handlers could not be
// set up.
bool Install(std::function<void(int aSignal)> aOnSignal);

// Whether Install has set the handlers up.
bool Installed();

// Puts the handlers back where a library has put its own (Firebird's client does at its first
// attachment, to stop its engine and nothing else). Does nothing before Install. Cheap: a
// library that loads or attaches calls it afterwards.
void Reclaim();

// The signal taken was not followed by the end (the user kept the program at a question): the
// next signal asks again instead of ending the program at once.
void Rearm();

} // namespace QuitSignals
