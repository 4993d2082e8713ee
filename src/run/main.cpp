/*
 * Passes the command-line arguments to tovu_main and does nothing else.
 */
#include "run/tovu.h"

int main(int argc, char** argv) { tovu::tovu_main(argc, argv); }
