// LeakSanitizer's scan of thread-local storage crashes at exit once a hosted bundle has been
// unloaded (it reads the unloaded module's freed storage), failing tests that passed. The heap,
// the globals and the stacks are still scanned for leaks.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

// What the dynamic loader keeps of a loaded bundle's dependencies, which it reaches only through
// thread-local storage. Matched by the loader's file name, not by its function's: without the C
// library's debugging symbols (a new machine has none) a stack shows only the file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:ld-linux-x86-64.so.2\n";
}
