// Start-up of the program against a bare Qt window, side by side in one run:
// each is started N times, alternately, and timed from the moment before the
// process is made to the line "shown" it prints when its window is first
// painted (for the program: with its chord drawn; it prints the line when
// VIRSALON_BENCH_SHOWN is set). The process is then killed, so nothing is
// saved. Needs an X server in DISPLAY (e.g. Xvfb).
//
//   bench_startup <runs> <program> <bare probe> <folder to start in>
//
// Prints the medians of both, their ratio, the same for the processor time
// each used, and each run's figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Timing {
    double wallMs = -1; // from fork to the line "shown"; negative when it never came
    double cpuMs = 0;   // user + system time the process used, all of it before the line
};

Timing timeToShown(const char *path, const char *folder)
{
    Timing t;
    int fds[2];
    if (pipe(fds) != 0)
        return t;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (chdir(folder) != 0)
            _exit(126);
        execl(path, path, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string got;
    char buf[256];
    while (true) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.find("shown\n") != std::string::npos) {
            t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
    }
    close(fds[0]);
    if (pid > 0) {
        // Once the window is painted the process idles, so what it used until
        // the kill is what it used to start.
        kill(pid, SIGKILL);
        rusage ru{};
        wait4(pid, nullptr, 0, &ru);
        const auto ms = [](const timeval &tv) { return static_cast<double>(tv.tv_sec) * 1000.0 + tv.tv_usec / 1000.0; };
        t.cpuMs = ms(ru.ru_utime) + ms(ru.ru_stime);
    }
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <runs> <program> <bare probe> <folder to start in>\n", argv[0]);
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "DISPLAY is not set: start an X server (Xvfb) first\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    setenv("VIRSALON_BENCH_SHOWN", "1", 1);
    std::vector<double> program;
    std::vector<double> bare;
    std::vector<double> programCpu;
    std::vector<double> bareCpu;
    // One warm-up of each, not counted: the first start reads everything from disk.
    timeToShown(argv[2], argv[4]);
    timeToShown(argv[3], argv[4]);
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so that neither always follows the other.
        const bool programFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == programFirst;
            const Timing t = timeToShown(isProgram ? argv[2] : argv[3], argv[4]);
            if (t.wallMs < 0) {
                std::fprintf(stderr, "%s ended without showing its window\n", isProgram ? argv[2] : argv[3]);
                return 1;
            }
            (isProgram ? program : bare).push_back(t.wallMs);
            (isProgram ? programCpu : bareCpu).push_back(t.cpuMs);
        }
    }
    const double p = median(program);
    const double b = median(bare);
    std::printf("start-up to the first painted window over %d runs each, alternately:\n", runs);
    std::printf("  program with its chord: median %.1f ms\n", p);
    std::printf("  bare Qt window:         median %.1f ms\n", b);
    std::printf("  ratio: %.3f\n", p / b);
    const double pc = median(programCpu);
    const double bc = median(bareCpu);
    std::printf("processor time used (user + system), less swayed by other load:\n");
    std::printf("  program %.1f ms, bare %.1f ms, ratio %.3f\n", pc, bc, pc / bc);
    std::printf("  runs (program / bare):");
    for (int i = 0; i < runs; ++i)
        std::printf(" %.0f/%.0f", program[static_cast<std::size_t>(i)], bare[static_cast<std::size_t>(i)]);
    std::printf("\n");
    return 0;
}
