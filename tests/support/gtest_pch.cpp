// The source of the precompiled GoogleTest headers that every GoogleTest program uses.
