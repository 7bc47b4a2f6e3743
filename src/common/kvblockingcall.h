#pragma once

#include <functional>

class QObject;

// Runs `call` on the thread of `context` and returns once it ran there, as a blocking queued
// call does; on the caller's own thread it simply runs it. Returns false, running nothing, when
// there is no context or its thread is gone.
//
// The hand-over is made visible to the thread sanitizer: the caller waits on a semaphore of ours
// that the other thread releases after the call, instead of on the one Qt keeps inside its own
// library, and no object of Qt's is touched by both threads after the call. Everything `call` did
// is then seen as done before the caller goes on, and everything the caller did before as done
// before `call`.
//
// Like any blocking call, it must not be made towards a thread that runs no event loop.
bool kvBlockingCall(QObject* context, std::function<void()> call);
