/*
 * Hands the process arguments to run, which does not return.
 */
#include "host/run.hpp"

int main(int argc, char** argv) { kestrelon::run(argc, argv); }
