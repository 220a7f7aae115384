// vttel-libtrial: the trial program of library loads (platform/library_trial.h).
//
//   vttel-libtrial FLAGS CANDIDATE...
//
// Loads the candidates (host paths) in order with the loader's flags until
// one loads, and reports which one, or the loader's first message, where
// its standard output was. vttel and vtsrun start it for each trial load
// and kill it when the load does not end in time; it is not for people.
#include "platform/library_trial.h"

int main(int argc, char** argv) { return platform::RunLibraryTrialProgram(argc, argv); }
