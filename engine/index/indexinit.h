// engine/index/indexinit.h: hooking the index layer into the layers below.
//
// The records layer goes to a record by number, restores a saved place
// and keeps a secondary-index cursor in step through pointers; the frame
// re-synchronises an out-of-sync cursor through one; the table open opens a
// secondary index through one. This installs the index layer's steps into
// all of them. Called by the engine's start-up (and by tests).
#pragma once

void INSTALLINDEXUPCALLS();
