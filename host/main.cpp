// The program: hands its arguments to the application library.
#include "main/app_entry.h"

int main(int argc, char** argv) { return skerrowAppMain(argc, argv); }
