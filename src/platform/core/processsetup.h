#pragma once

// Called first thing in main() of the program and of strova-cli: every file
// and folder the process creates from then on is the user's alone whatever
// the umask it inherited (also what Qt and the desktop tools it starts
// write), and a write past the file size limit fails with an error the
// caller reports instead of killing the process half-way. The process is
// made non-dumpable (no ptrace, no /proc/PID/mem for other processes of the
// user) and writes no core file; a debug build run with
// STROVA_ALLOW_DEBUGGING=1 skips that for a developer's debugger.
void PrepareProcess();

// `PROGRAM -h`/`--help` and `-V`/`--version`, answered on the terminal
// before anything starts (no display needed): true when the one argument
// was one of them and `usage` or `version` (a whole line each) was printed.
bool AnsweredHelpOrVersion(int argc, char* argv[], const char* usage, const char* version);

// For a program that needs no D-Bus (strova-clip): where no session bus is
// named or found, one named that is not there, so that nothing the program
// loads starts a bus (dbus-launch) that outlives it.
void StartNoSessionBus();
