// Writing the trace of built-in calls (call_trace.h).
#include "call_trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../frontend/codestream.h"
#include "../frontend/string_literal.h"
#include "../frontend/vocabulary.h"
#include "host.h"
#include "valuestack.h"

const CallTraceSink* call_trace;
const char TRACE_FAILED[] = "error";

namespace {

// Where the built-ins take and give window handles, which the trace writes
// in hexadecimal: the argument position (from 1; 0 for none) and the result.
enum ResultKind : uint8_t {
    RESULT_VALUE,
    RESULT_WINDOW,
    RESULT_WINDOW_FOR_PARENT,  // winfo: a window only for the selector INF_PARENT
};
struct HandleUse {
    uint8_t window_argument;
    ResultKind result;
};
const HandleUse HANDLE_USE[BUILTIN_COUNT] = {
    {0, RESULT_WINDOW},             // 0  getwid
    {1, RESULT_VALUE},              // 1  clkitem
    {1, RESULT_VALUE},              // 2  ctrlw
    {1, RESULT_VALUE},              // 3  putstr
    {1, RESULT_VALUE},              // 4  getstr
    {0, RESULT_VALUE},              // 5  msgbox
    {0, RESULT_VALUE},              // 6  slctbox
    {1, RESULT_VALUE},              // 7  vkey
    {1, RESULT_WINDOW_FOR_PARENT},  // 8  winfo
    {0, RESULT_VALUE},              // 9  wexec
    {0, RESULT_VALUE},              // 10 sleep
    {0, RESULT_VALUE},              // 11 cmd
    {0, RESULT_VALUE},              // 12 play
    {0, RESULT_VALUE},              // 13 system
    {0, RESULT_VALUE},              // 14 ostype
    {0, RESULT_VALUE},              // 15 autologon
    {0, RESULT_VALUE},              // 16 rmv
    {0, RESULT_VALUE},              // 17 rmvdir
    {0, RESULT_VALUE},              // 18 playcd
    {0, RESULT_VALUE},              // 19 exist
    {0, RESULT_VALUE},              // 20 beep
    {0, RESULT_VALUE},              // 21 ltos
    {0, RESULT_VALUE},              // 22 ultos
    {1, RESULT_WINDOW},             // 23 getchildwid
    {1, RESULT_VALUE},              // 24 chkstring
};

const char CUT_MARK[] = "...)";

// Bytes appended up to a capacity; what does not fit is dropped and noted.
struct Text {
    char* out;
    size_t cap;  // at least 1
    size_t length = 0;
    bool cut = false;

    void add(const char* bytes, size_t n) {
        if (cut || length + n >= cap) {
            cut = true;
            return;
        }
        memcpy(out + length, bytes, n);
        length += n;
        out[length] = '\0';
    }
    void add(const char* text) { add(text, strlen(text)); }
};

// The value of the named constant INF_PARENT, winfo's parent selector.
uint64_t parent_selector() {
    static uint64_t value = UINT64_MAX;
    if (value == UINT64_MAX) {
        uint64_t type = 0;
        if (!constant_value(vocabulary_code("INF_PARENT"), &value, &type)) value = UINT64_MAX - 1;
    }
    return value;
}

}  // namespace

size_t format_value(char* out, size_t cap, uint64_t value, uint64_t type, bool window) {
    if (cap == 0) return 0;
    out[0] = '\0';
    switch (type) {
    case TYPE_STRING: {
        const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(value));
        size_t n = write_string_literal(out, cap, text ? text : "");
        return n < cap ? n : cap - 1;
    }
    case TYPE_BOOLEAN:
        if (value <= 1) return static_cast<size_t>(snprintf(out, cap, "%s", value ? "TRUE" : "FALSE"));
        break;
    case TYPE_LONG:
        if (!window)
            return static_cast<size_t>(snprintf(out, cap, "%" PRId32, static_cast<int32_t>(static_cast<uint32_t>(value))));
        break;
    case TYPE_ULONG: break;
    default: return 0;  // TYPE_NONE, or no pair at all: nothing
    }
    uint32_t number = static_cast<uint32_t>(value);  // what the script stores
    int n = window ? snprintf(out, cap, "0x%08" PRIX32, number) : snprintf(out, cap, "%" PRIu32, number);
    return n < 0 ? 0 : (static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1);
}

bool result_is_window(uint64_t n, const uint64_t* pairs, uint64_t count, uint64_t missing) {
    if (n >= BUILTIN_COUNT) return false;
    switch (HANDLE_USE[n].result) {
    case RESULT_WINDOW: return true;
    case RESULT_WINDOW_FOR_PARENT:
        // The selector is the second argument.
        return count >= 2 && missing < 2 && pairs[2 * (1 - missing)] == parent_selector();
    default: return false;
    }
}

size_t format_call(char* out, size_t cap, uint64_t n, const uint64_t* pairs, uint64_t count, uint64_t missing) {
    Text t{out, cap};
    out[0] = '\0';
    const char* name = builtin_name(n);
    t.add(name ? name : "?");
    t.add("(");
    char value[TRACE_LINE_SIZE];
    for (uint64_t i = 0; i < count && !t.cut; i++) {
        if (i > 0) t.add(", ");
        if (i < missing) continue;
        const uint64_t* pair = pairs + 2 * (i - missing);
        bool window = n < BUILTIN_COUNT && HANDLE_USE[n].window_argument == i + 1;
        t.add(value, format_value(value, sizeof value, pair[0], pair[1], window));
    }
    t.add(")");
    if (t.cut) {
        // Room for the mark: cap is at least its size.
        size_t at = t.length + sizeof CUT_MARK <= cap ? t.length : cap - sizeof CUT_MARK;
        memcpy(out + at, CUT_MARK, sizeof CUT_MARK);
        return at + sizeof CUT_MARK - 1;
    }
    return t.length;
}

size_t format_trace_line(char* out, size_t cap, uint64_t start_ms, int64_t line, const char* call,
                         const char* result, uint64_t duration_ms) {
    int n = snprintf(out, cap, "%" PRIu64 "\t%" PRId64 "\t%s\t%s\t%" PRIu64 "\r\n", start_ms, line, call, result,
                     duration_ms);
    if (n < 0) return 0;
    if (static_cast<size_t>(n) < cap) return static_cast<size_t>(n);
    // Cut: the line still ends with its line break.
    if (cap >= 3) memcpy(out + cap - 3, "\r\n", 3);
    return cap > 0 ? cap - 1 : 0;
}

int traced_call(uint64_t n, uint64_t count) {
    // The arguments' pairs, as far as the stack holds them.
    uint64_t present = stack_top / 2 < count ? stack_top / 2 : count;
    uint64_t missing = count - present;
    const uint64_t* pairs = value_stack + stack_top - 2 * present;
    char call[TRACE_LINE_SIZE], result[TRACE_LINE_SIZE], line[TRACE_LINE_SIZE];
    format_call(call, sizeof call, n, pairs, count, missing);
    bool window_result = result_is_window(n, pairs, count, missing);
    int64_t script_line = current_line;

    uint64_t start = call_trace->now_ms();
    int ok = host_builtins[n](count);
    uint64_t end = call_trace->now_ms();

    if (ok && stack_top >= 2)
        format_value(result, sizeof result, value_stack[stack_top - 2], value_stack[stack_top - 1], window_result);
    else
        snprintf(result, sizeof result, "%s", TRACE_FAILED);
    size_t length = format_trace_line(line, sizeof line, start, script_line, call, result, end - start);
    call_trace->write_line(line, length);
    return ok;
}
