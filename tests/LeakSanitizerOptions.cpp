// LeakSanitizer's scan of thread-local storage crashes at exit once a hosted bundle has been
// unloaded (it reads the unloaded module's freed storage), failing tests that passed. The heap,
// the globals and the stacks are still scanned for leaks.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

// What the dynamic loader keeps of a loaded bundle's dependencies, which it reaches only through
// thread-local storage.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dl_map_object_deps\n";
}
