// A library of no use, planted under the name of one the program loads in the folder the program
// starts from (host/planted_library_check.cmake): a program that took it would not start.
extern "C" int skerrowPlantedLibrary() { return 0; }
