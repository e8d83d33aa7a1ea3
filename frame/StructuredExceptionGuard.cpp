#include "frame/StructuredExceptionGuard.h"

#include <windows.h>

#if defined(_MSC_VER)

namespace OrvaMediaAPI::Impl {

int32_t RunWithStructuredExceptionGuard(GuardedStep step, void* context, int32_t resultOnException) {
    __try {
        return step(context);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        return resultOnException;
    }
}

}  // namespace OrvaMediaAPI::Impl

#elif defined(__MINGW64__) && defined(__x86_64__)

// GCC has no __try. The frame below registers the system's own
// __C_specific_handler with a one-entry scope table around the call, which is
// exactly what a compiler emits for __except(EXCEPTION_EXECUTE_HANDLER): the
// dispatcher unwinds to .Lorva_seh_landing with the exception code in eax.
//
// int32_t OrvaSehCall(GuardedStep step, void* context, int32_t resultOnException)
asm(R"(
    .text
    .p2align 4
    .globl OrvaSehCall
    .def OrvaSehCall; .scl 2; .type 32; .endef
    .seh_proc OrvaSehCall
OrvaSehCall:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    movl %r8d, 32(%rbp)
    movq %rcx, %rax
    movq %rdx, %rcx
.Lorva_seh_begin:
    callq *%rax
    nop
.Lorva_seh_end:
    movq %rbp, %rsp
    popq %rbp
    retq
.Lorva_seh_landing:
    movl 32(%rbp), %eax
    movq %rbp, %rsp
    popq %rbp
    retq
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lorva_seh_begin
    .rva .Lorva_seh_end
    .long 1
    .rva .Lorva_seh_landing
    .text
    .seh_endproc
)");

extern "C" int32_t OrvaSehCall(OrvaMediaAPI::Impl::GuardedStep step, void* context, int32_t resultOnException);

namespace OrvaMediaAPI::Impl {

int32_t RunWithStructuredExceptionGuard(GuardedStep step, void* context, int32_t resultOnException) {
    return OrvaSehCall(step, context, resultOnException);
}

}  // namespace OrvaMediaAPI::Impl

#else
#error "No structured-exception guard for this compiler"
#endif
