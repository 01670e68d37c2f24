// Start-up of the program against a bare Qt window, side by side in one run:
// each is started N times, alternately, and timed from the moment before the
// process is made to the line "shown" it prints when its window is first
// painted (for the program: with its chord drawn; it prints the line when
// VIRSALON_BENCH_SHOWN is set). The process is then killed, so nothing is
// saved. Needs an X server in DISPLAY (e.g. Xvfb).
//
//   bench_startup <runs> <program> <bare probe> <folder to start in> [<text probe>]
//
// Prints the medians of both, their ratio, the same for the processor time
// each used, and each run's figures. With a text probe (a bare window that
// draws one line of text) the three take turns, and the program and the bare
// window are also set against it: what any window with text pays, and what
// the program adds to that.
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

// One of the windows timed: its path, its name in the output, its figures.
struct Subject {
    const char *path;
    const char *label;
    std::vector<double> wall;
    std::vector<double> cpu;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <runs> <program> <bare probe> <folder to start in> [<text probe>]\n",
                     argv[0]);
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "DISPLAY is not set: start an X server (Xvfb) first\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char *folder = argv[4];
    setenv("VIRSALON_BENCH_SHOWN", "1", 1);
    std::vector<Subject> subjects{{argv[2], "program with its chord", {}, {}}, {argv[3], "bare Qt window", {}, {}}};
    if (argc == 6)
        subjects.push_back({argv[5], "window with one line of text", {}, {}});
    // One warm-up of each, not counted: the first start reads everything from disk.
    for (const Subject &s : subjects)
        timeToShown(s.path, folder);
    const std::size_t n = subjects.size();
    for (int i = 0; i < runs; ++i) {
        // Rotate which goes first, so that none always follows another.
        for (std::size_t k = 0; k < n; ++k) {
            Subject &s = subjects[(static_cast<std::size_t>(i) + k) % n];
            const Timing t = timeToShown(s.path, folder);
            if (t.wallMs < 0) {
                std::fprintf(stderr, "%s ended without showing its window\n", s.path);
                return 1;
            }
            s.wall.push_back(t.wallMs);
            s.cpu.push_back(t.cpuMs);
        }
    }
    const Subject &program = subjects[0];
    const Subject &bare = subjects[1];
    const double p = median(program.wall);
    const double b = median(bare.wall);
    std::printf("start-up to the first painted window over %d runs each, %s:\n", runs,
                n == 2 ? "alternately" : "taking turns");
    for (const Subject &s : subjects)
        std::printf("  %-29s median %.1f ms\n", (std::string(s.label) + ":").c_str(), median(s.wall));
    std::printf("  ratio: %.3f\n", p / b);
    if (n == 3) {
        const double t = median(subjects[2].wall);
        std::printf("  text window against the bare one: %.3f\n", t / b);
        std::printf("  program against the text window:  %.3f\n", p / t);
    }
    const double pc = median(program.cpu);
    const double bc = median(bare.cpu);
    std::printf("processor time used (user + system), less swayed by other load:\n");
    std::printf("  program %.1f ms, bare %.1f ms, ratio %.3f\n", pc, bc, pc / bc);
    if (n == 3) {
        const double tc = median(subjects[2].cpu);
        std::printf("  text window %.1f ms: %.3f of the bare one; the program %.3f of it\n", tc, tc / bc, pc / tc);
    }
    std::printf("  runs (program / bare%s):", n == 3 ? " / text" : "");
    for (int i = 0; i < runs; ++i) {
        const auto at = static_cast<std::size_t>(i);
        std::printf(" %.0f/%.0f", program.wall[at], bare.wall[at]);
        if (n == 3)
            std::printf("/%.0f", subjects[2].wall[at]);
    }
    std::printf("\n");
    return 0;
}
