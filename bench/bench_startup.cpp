// Start-up of the program against a bare Qt window, side by side in one run:
// each is started N times, alternately, and timed from the moment before the
// process is made to the line "shown" it prints when its window is first
// painted (for the program: with its chord drawn; it prints the line when
// VIRSALON_BENCH_SHOWN is set). The process is then killed, so nothing is
// saved. Needs an X server in DISPLAY (e.g. Xvfb).
//
//   bench_startup <runs> <program> <bare probe> <folder to start in>
//
// Prints the medians of both, their ratio, and each run's figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Milliseconds from fork to the line "shown", or a negative number when the
// process ended without it.
double timeToShown(const char *path, const char *folder)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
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
    double ms = -1;
    while (true) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.find("shown\n") != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
    }
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ms;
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
    // One warm-up of each, not counted: the first start reads everything from disk.
    timeToShown(argv[2], argv[4]);
    timeToShown(argv[3], argv[4]);
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so that neither always follows the other.
        const bool programFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == programFirst;
            const double ms = timeToShown(isProgram ? argv[2] : argv[3], argv[4]);
            if (ms < 0) {
                std::fprintf(stderr, "%s ended without showing its window\n", isProgram ? argv[2] : argv[3]);
                return 1;
            }
            (isProgram ? program : bare).push_back(ms);
        }
    }
    const double p = median(program);
    const double b = median(bare);
    std::printf("start-up to the first painted window over %d runs each, alternately:\n", runs);
    std::printf("  program with its chord: median %.1f ms\n", p);
    std::printf("  bare Qt window:         median %.1f ms\n", b);
    std::printf("  ratio: %.3f\n", p / b);
    std::printf("  runs (program / bare):");
    for (int i = 0; i < runs; ++i)
        std::printf(" %.0f/%.0f", program[static_cast<std::size_t>(i)], bare[static_cast<std::size_t>(i)]);
    std::printf("\n");
    return 0;
}
