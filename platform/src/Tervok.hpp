// The main procedure of the program.
#pragma once

/// Runs the platform; never returns.
[[noreturn]] void Tervok();
