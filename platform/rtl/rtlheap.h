// The heap of a program that holds many small objects (the rows of a table in a list): its memory
// comes in huge pages where the system gives them on request, so filling it faults far less often.
#pragma once

// First thing in main, with main's argv: when the system gives huge pages on request and the C
// library's heap is not yet set to ask for them, the program starts itself again (the same
// process, arguments and environment) with the heap set so. In the started program the setting
// is taken back out of the environment, so programs it starts get the environment it was given.
// Where the start fails the program goes on as it is.
void RtlHugePageHeap(char **argv);

// Whether the kernel gives transparent huge pages to memory that asks for them (and only then).
bool RtlHugePagesOnRequest();
