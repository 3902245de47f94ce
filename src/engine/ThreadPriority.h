#pragma once

// Gives the calling thread one of the worker priorities (0 idle, 1 lowest,
// 2 lower, 3 normal). Best effort: a refusal of the system changes nothing.
void SetCurrentThreadPriority(int priority);
