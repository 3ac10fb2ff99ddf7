#pragma once

// How long a test waits for another thread or process to answer before it calls it hung.

// An answer that comes takes a few seconds at most on a machine loaded three times over and under
// ThreadSanitizer (several times slower again); only an answer that never comes reaches this. It
// stays well within Qt Test's limit of one test function, so a hang fails at the wait that hung,
// which the failure names, not at the end of the function.
constexpr int HangBoundMs = 60 * 1000;
