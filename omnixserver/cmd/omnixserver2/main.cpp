#include "omnixserver/cmd/omnixserver2/program.h"

int main(int argc, char** argv) { return omnix::omnixserver2::RunProgram(argc, argv); }
