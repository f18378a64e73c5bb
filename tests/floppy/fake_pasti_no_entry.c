/* A library that is not an STX library: it lacks the entry point. */
int fake_pasti_something_else(void) { return 1; }
