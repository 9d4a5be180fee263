// Checks for the Windows-side test clients: one fact per check, a closing
// line "N passed, N failed", exit status 1 when anything failed.
//
//   ok(cond, fmt, ...)                 a condition
//   ok_eq(got, want, fmt, ...)         integers (decimal and hex) or pointers
//   ok_str(got, want, fmt, ...)        texts: const char* (null allowed) or std::string
//   ok_bytes(got, want, n, fmt, ...)   n bytes at got against n bytes at want
//   ok_fill(got, n, value, fmt, ...)   n bytes at got, every one equal to value
//   wtest::Context ctx(fmt, ...);      names what the checks in its scope are about
//
// A failure is one line: "file:line: context: message: got ..., expected ...",
// the contexts of every live Context outermost first. The message and its
// arguments are evaluated only when the check fails, after got and want.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__MINGW32__)
#define WTEST_PRINTF(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define WTEST_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define WTEST_PRINTF(f, a)
#endif

namespace wtest {
inline int passed = 0;
inline int failed = 0;

WTEST_PRINTF(1, 0) inline std::string vformat(const char* fmt, va_list args) {
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), fmt, args);
    s.resize(static_cast<size_t>(n));
    return s;
}

WTEST_PRINTF(1, 2) inline std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

inline std::vector<std::string>& contexts() {
    static std::vector<std::string> stack;
    return stack;
}

// Prefixes the failures of the checks made while it lives; nests.
class Context {
  public:
    WTEST_PRINTF(2, 3) explicit Context(const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        contexts().push_back(vformat(fmt, args));
        va_end(args);
    }
    ~Context() { contexts().pop_back(); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// What a comparison found: empty when it held, else what to print after the
// message ("got 5 (0x5), expected 6 (0x6)").
struct Outcome {
    bool held;
    std::string detail;
};

template <typename Message>
bool report(const Outcome& o, const char* file, int line, Message message) {
    if (o.held) {
        ++passed;
        return true;
    }
    ++failed;
    std::string text = message();  // first, while GetLastError() still tells of the check
    std::string prefix;
    for (const std::string& c : contexts()) prefix += c + ": ";
    std::printf("%s:%d: %s%s: %s\n", file, line, prefix.c_str(), text.c_str(), o.detail.c_str());
    std::fflush(stdout);
    return false;
}

inline Outcome condition(bool held, const char* text) {
    return {held, held ? std::string() : std::string("check failed: ") + text};
}

// An integer as a sign and magnitude, so that values of any two integer
// types compare as numbers, and its bits in its own width for the hex form.
struct Number {
    bool negative;
    unsigned long long magnitude;
    unsigned long long bits;
};

template <typename T>
Number number(T v) {
    if constexpr (std::is_enum_v<T>) {
        return number(static_cast<std::underlying_type_t<T>>(v));
    } else {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>,
                      "ok_eq takes integers, enums or pointers; ok() for a flag");
        using U = std::make_unsigned_t<T>;
        bool negative = false;
        if constexpr (std::is_signed_v<T>) negative = v < 0;
        unsigned long long bits = static_cast<U>(v);
        unsigned long long magnitude =
            negative ? 0ull - static_cast<unsigned long long>(static_cast<long long>(v)) : bits;
        return {negative, magnitude, bits};
    }
}

inline std::string number_text(const Number& n) {
    return format("%s%llu (0x%llX)", n.negative ? "-" : "", n.magnitude, n.bits);
}

template <typename G, typename W>
Outcome compare_eq(const G& got, const W& want) {
    if constexpr (std::is_pointer_v<G> || std::is_pointer_v<W> || std::is_null_pointer_v<G> ||
                  std::is_null_pointer_v<W>) {
        static_assert(!std::is_same_v<std::decay_t<G>, const char*> && !std::is_same_v<std::decay_t<G>, char*>,
                      "ok_str for texts");
        const void* g = got;
        const void* w = want;
        if (g == w) return {true, {}};
        return {false, format("got %p, expected %p", g, w)};
    } else {
        Number g = number(got), w = number(want);
        if (g.negative == w.negative && g.magnitude == w.magnitude) return {true, {}};
        return {false, "got " + number_text(g) + ", expected " + number_text(w)};
    }
}

// A text in quotes, bytes outside printable ASCII as \xNN.
inline std::string quoted(const char* s) {
    if (!s) return "(null)";
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        if (*p >= 0x20 && *p < 0x7F)
            out += static_cast<char>(*p);
        else
            out += format("\\x%02X", *p);
    }
    return out + "\"";
}

inline const char* text_of(const char* s) {
    return s;
}
inline const char* text_of(const std::string& s) {
    return s.c_str();
}

inline Outcome compare_str(const char* got, const char* want) {
    bool same = got && want ? std::strcmp(got, want) == 0 : got == want;
    if (same) return {true, {}};
    return {false, "got " + quoted(got) + ", expected " + quoted(want)};
}

// Where n bytes at got differ from want (fill: from that one value).
inline Outcome compare_block(const void* got, const void* want, size_t n, bool fill, unsigned char value) {
    const auto* g = static_cast<const unsigned char*>(got);
    const auto* w = static_cast<const unsigned char*>(want);
    if (!g || (!fill && !w)) return {false, "null block"};
    size_t first = n, differ = 0;
    for (size_t i = 0; i < n; ++i)
        if (g[i] != (fill ? value : w[i])) {
            if (first == n) first = i;
            ++differ;
        }
    if (!differ) return {true, {}};
    return {false, format("%llu of %llu bytes differ, the first at offset %llu: got 0x%02X, expected 0x%02X",
                          static_cast<unsigned long long>(differ), static_cast<unsigned long long>(n),
                          static_cast<unsigned long long>(first), g[first], fill ? value : w[first])};
}

inline Outcome compare_bytes(const void* got, const void* want, size_t n) {
    return compare_block(got, want, n, false, 0);
}

inline Outcome compare_fill(const void* got, size_t n, unsigned char value) {
    return compare_block(got, nullptr, n, true, value);
}

inline int finish() {
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
}  // namespace wtest

// The message is a lambda so that it is only formatted, and its arguments
// only evaluated, once the check has failed.
#define WTEST_MESSAGE(...) [&] { return wtest::format(__VA_ARGS__); }

#define ok(cond, ...) wtest::report(wtest::condition((cond), #cond), __FILE__, __LINE__, WTEST_MESSAGE(__VA_ARGS__))

#define ok_eq(got, want, ...) \
    wtest::report(wtest::compare_eq((got), (want)), __FILE__, __LINE__, WTEST_MESSAGE(__VA_ARGS__))

#define ok_str(got, want, ...)                                                                       \
    wtest::report(wtest::compare_str(wtest::text_of(got), wtest::text_of(want)), __FILE__, __LINE__, \
                  WTEST_MESSAGE(__VA_ARGS__))

#define ok_bytes(got, want, n, ...) \
    wtest::report(wtest::compare_bytes((got), (want), (n)), __FILE__, __LINE__, WTEST_MESSAGE(__VA_ARGS__))

#define ok_fill(got, n, value, ...)                                                                       \
    wtest::report(wtest::compare_fill((got), (n), static_cast<unsigned char>(value)), __FILE__, __LINE__, \
                  WTEST_MESSAGE(__VA_ARGS__))
