/*
 * Hands the command line to RunChronvale and returns its exit code.
 */
#include "shell/ChronvaleApp.h"

int main(int argc, char* argv[])
{
    return RunChronvale(argc, argv);
}
