// Times two programs' starts side by side (a benchmark, not a test):
//   start_timer RUNS A_EXIT "COMMAND LINE A" "COMMAND LINE B"
// Started by probe's console command, whose window of the console's class it
// keeps in the foreground, so that a program that looks sees a console start.
// After one warm-up of each, A and B run in turn RUNS times; each run is
// timed from just before CreateProcess to the end of the process. A must end with A_EXIT and B with 0, otherwise the
// figures are not printed. Prints the median, minimum and maximum of each,
// the ratio of the medians and the median of the pairs' ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The console stand-in that probe's console command keeps, brought back to
// the foreground when a program that ran before took it.
void bring_console_forward() {
    HWND console = FindWindowA("ConsoleWindowClass", nullptr);
    for (int i = 0; console && i < 50 && GetForegroundWindow() != console; ++i) {
        SetForegroundWindow(console);
        Sleep(20);
    }
}

// Milliseconds from the start of `line` to its end, or a negative figure when
// it did not start or ended with another status than `want`.
double timed_run(const std::string& line, DWORD want) {
    bring_console_forward();
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    QueryPerformanceCounter(&t1);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (code != want) {
        fprintf(stderr, "start_timer: %s ended with %lu, not %lu\n", line.c_str(), code, want);
        return -1;
    }
    return (t1.QuadPart - t0.QuadPart) * 1000.0 / frequency.QuadPart;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_figures(const char* name, const std::string& line, const std::vector<double>& ms) {
    printf("%s: median %.1f ms, min %.1f, max %.1f (%s)\n", name, median(ms), *std::min_element(ms.begin(), ms.end()),
           *std::max_element(ms.begin(), ms.end()), line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: start_timer RUNS A_EXIT \"COMMAND LINE A\" \"COMMAND LINE B\"\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    DWORD a_exit = strtoul(argv[2], nullptr, 10);
    std::string a = argv[3], b = argv[4];
    if (timed_run(a, a_exit) < 0 || timed_run(b, 0) < 0) return 1;  // warm-up
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < runs; i++) {
        double ta = timed_run(a, a_exit);
        double tb = timed_run(b, 0);
        if (ta < 0 || tb < 0) return 1;
        as.push_back(ta);
        bs.push_back(tb);
        ratios.push_back(ta / tb);
    }
    print_figures("A", a, as);
    print_figures("B", b, bs);
    printf("ratio A/B: %.2f of the medians, %.2f the median of %d pairs\n", median(as) / median(bs), median(ratios),
           runs);
    return 0;
}
