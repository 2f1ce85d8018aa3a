// Compiles to nothing: its target only builds the test programs' precompiled headers.
