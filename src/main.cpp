/*
 * Hands the whole command line, program name included, to vornik::run as strings.
 */
#include "src/run.h"

int main(int argc, char** argv) { return vornik::run(std::vector<std::string>(argv, argv + argc)); }
