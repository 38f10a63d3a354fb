#pragma once
// The program's entry: application set-up, the long-lived windows and the message loop.

namespace qelt
{

int runProgram(int argc, char **argv);

} // namespace qelt
