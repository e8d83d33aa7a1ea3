// What the compiler expects of a C and C++ runtime, for programs built in
// the Microsoft ABI without one: memory for new/delete from the process heap,
// the few helper symbols code generation refers to, and nothing else.
#include <windows.h>

extern "C" {

int _fltused = 0;

// Called through a pure slot: a broken object; stop at once.
int __cdecl _purecall() {
    ExitProcess(97);
    return 0;
}

// Written with string instructions so the optimiser cannot turn them back
// into calls to themselves.
void* __cdecl memset(void* destination, int value, size_t size) {
    void* d = destination;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
    return destination;
}

void* __cdecl memcpy(void* destination, const void* source, size_t size) {
    void* d = destination;
    const void* s = source;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(size) : : "memory");
    return destination;
}

int __cdecl memcmp(const void* a, const void* b, size_t size) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < size; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"

void* operator new(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
