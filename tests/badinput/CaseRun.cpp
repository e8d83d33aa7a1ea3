/*
 * Turns one run seed into a separate seed for each case and keeps the running case's description
 * ready for a failure or crash report. The constructor reads the seed and installs the crash
 * filter and fatal-error hooks; then each case goes through Begin, Describe and Finish, and the
 * destructor undoes the hooks and prints the totals. The description, seed and hooks are globals,
 * because the handlers get no object, so one CaseRun may be alive at a time.
 */
#include "tests/badinput/CaseRun.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/HostLogging.h"
#include "tests/support/ImportPatch.h"

namespace BadInput {

namespace {

constexpr uint64_t kDefaultSeed = 0x0A5EED13F022ull;
constexpr const char* kFatalErrorName = "?OnFatalError@Common@OrvaPlayer@@YAXPEB_WH0@Z";
using FatalErrorFn = void (*)(const wchar_t*, int32_t, const wchar_t*);

// What the running case is, kept where a crash handler can print it
// without allocating.
char g_current[2048];
uint64_t g_runSeed = 0;
std::unique_ptr<OrvaTest::ImportPatch> g_moduleFatal;
std::unique_ptr<OrvaTest::ImportPatch> g_programFatal;

void PrintCurrent(const char* why) {
    std::fprintf(stderr, "bad input: %s during %s\n", why, g_current);
    std::fflush(stderr);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char why[96];
    std::snprintf(why, sizeof(why), "exception 0x%08lX at %p",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    PrintCurrent(why);
    // Passes the exception on, so the process still ends as it would without this filter.
    return EXCEPTION_CONTINUE_SEARCH;
}

void FatalFromModule(const wchar_t* file, int32_t line, const wchar_t* function) {
    PrintCurrent("a broken precondition");
    // The hook only adds the report; the original handler still decides how the process ends.
    g_moduleFatal->OriginalAs<FatalErrorFn>()(file, line, function);
}

void FatalFromProgram(const wchar_t* file, int32_t line, const wchar_t* function) {
    PrintCurrent("a broken precondition");
    g_programFatal->OriginalAs<FatalErrorFn>()(file, line, function);
}

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    // Base 0 accepts the printed form: "0x10" gives 16 and "16" does too, but "010" is octal and
    // gives 8. Text without a number gives 0, not the fallback.
    return std::strtoull(text, nullptr, 0);
}

uint64_t Mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// FNV-1a over the bytes, so a category gives the same seed in every build, which std::hash doesn't
// promise.
uint64_t Hash(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

}  // namespace

uint64_t Random::Next() {
    // Only this step changes the state; the lines below scramble a copy. The first number from
    // Random(s) therefore equals Mix(s).
    m_state += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int32_t Random::Between(int32_t lo, int32_t hi) {
    // Widened to 64 bits so that the full int32_t range, a span of 2^32, doesn't overflow. For
    // -4..3 the span is 8, and a remainder of 7 gives 3. `lo` must not exceed `hi`: with hi = lo -
    // 1 the span is 0 and the modulo divides by zero.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
}

// The remainder is 0..99, so 0 percent is never true and 100 always is.
bool Random::Percent(int percent) { return static_cast<int>(Next() % 100) < percent; }

std::string Text(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and a terminator.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

CaseRun::CaseRun(const char* category, int count) : m_category(category), m_count(count) {
    g_runSeed = EnvironmentNumber("ORVA_BADINPUT_SEED", kDefaultSeed);
    // Filled before the handlers go in, so a crash ahead of the first Begin still names the
    // category.
    std::snprintf(g_current, sizeof(g_current), "%s, before the first case", category);
    SetUnhandledExceptionFilter(&OnCrash);
    // The module's guard and the program's own (white-box) one both end in
    // the host library's hook; the case is named before the process goes.
    g_moduleFatal = std::make_unique<OrvaTest::ImportPatch>(OrvaTest::RendererModule(), "OrvaCommon.dll",
                                                            kFatalErrorName, reinterpret_cast<void*>(&FatalFromModule));
    g_programFatal = std::make_unique<OrvaTest::ImportPatch>(
        GetModuleHandleW(nullptr), "OrvaCommon.dll", kFatalErrorName, reinterpret_cast<void*>(&FatalFromProgram));
    EXPECT_TRUE(g_moduleFatal->Applied());
    std::printf("bad input %s: seed 0x%llX, %d cases\n", category, static_cast<unsigned long long>(g_runSeed), count);
    m_started = GetTickCount64();
}

CaseRun::~CaseRun() {
    g_programFatal.reset();
    g_moduleFatal.reset();
    SetUnhandledExceptionFilter(nullptr);
    std::string outcomes;
    for (const auto& outcome : m_outcomes)
        outcomes += (outcomes.empty() ? " (" : ", ") + outcome.first + " " + std::to_string(outcome.second);
    if (!outcomes.empty()) outcomes += ")";
    std::printf("bad input %s: %d cases in %.2f s%s\n", m_category.c_str(), m_ran,
                static_cast<double>(GetTickCount64() - m_started) / 1000.0, outcomes.c_str());
}

int CaseRun::Count(const std::string& outcome) const {
    const auto found = m_outcomes.find(outcome);
    return found == m_outcomes.end() ? 0 : found->second;
}

// All bits set stands for "not set", so case 0 can be replayed too.
bool CaseRun::Replaying() const { return EnvironmentNumber("ORVA_BADINPUT_CASE", ~0ull) != ~0ull; }

int CaseRun::First() const {
    const uint64_t only = EnvironmentNumber("ORVA_BADINPUT_CASE", ~0ull);
    return only == ~0ull ? 0 : static_cast<int>(only);
}

// With ORVA_BADINPUT_CASE=7, First gives 7 and End gives 8, so one case runs. The index isn't held
// against m_count.
int CaseRun::End() const {
    const uint64_t only = EnvironmentNumber("ORVA_BADINPUT_CASE", ~0ull);
    return only == ~0ull ? m_count : static_cast<int>(only) + 1;
}

uint64_t CaseRun::Begin(int index) {
    m_index = index;
    m_caseSeed = Mix(g_runSeed ^ Hash(m_category) ^ Mix(static_cast<uint64_t>(index)));
    Describe("");
    return m_caseSeed;
}

Random CaseRun::Shared(int key) const {
    // The complement keeps group 3 from drawing the same numbers as case 3.
    return Random(Mix(g_runSeed ^ Hash(m_category) ^ ~Mix(static_cast<uint64_t>(key))));
}

void CaseRun::Describe(const std::string& text) {
    std::snprintf(g_current, sizeof(g_current),
                  "%s case %d (case seed 0x%llX, replay with ORVA_BADINPUT_SEED=0x%llX "
                  "ORVA_BADINPUT_CASE=%d): %s",
                  m_category.c_str(), m_index, static_cast<unsigned long long>(m_caseSeed),
                  static_cast<unsigned long long>(g_runSeed), m_index, text.c_str());
}

bool CaseRun::Finish() {
    ++m_ran;
    // HasFailure covers the whole test so far, so a failure from before the run, such as a hook
    // that didn't apply, also stops it after its first case.
    if (!::testing::Test::HasFailure()) return true;
    ADD_FAILURE() << "first failing case: " << g_current;
    return false;
}

}  // namespace BadInput
