// SPDX-License-Identifier: MIT
// Start-up of the window program: from the start of the process to the first painted window, and the
// resident memory then. Needs a display (bench/window_startup.sh runs it under a virtual X server).
//
//   window_startup [runs]
//
// Each run starts this program afresh as a child that does what the window program's main does (Qt,
// Form1 with its state, show, event loop) and reports, on the monotonic clock shared with the parent,
// when it reached main, had its QApplication, had constructed Form1, had shown it, and had finished the
// first paint of Form1 (painted and handed to the display); with its processor time and resident memory
// at that moment. The child then quits. The parent prints the median and the best of each figure.
#include "app/mainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ProcessorSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKib(const char *field) {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0 && line[length] == ':')
      value = std::atol(line + length + 1);
  std::fclose(status);
  return value;
}

// Records the end of the first paint of the watched widget: the paint event itself, then a zero timer,
// which runs once the paint cycle has handed the picture to the display.
class FirstPaint : public QObject {
public:
  explicit FirstPaint(std::vector<double> &marks) : marks_(marks) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [this] {
        marks_.push_back(Now());
        const double processor = ProcessorSeconds();
        std::printf("%.9f %.9f %.9f %.9f %.9f %.6f %ld %ld\n", marks_[0], marks_[1], marks_[2], marks_[3],
                    marks_[4], processor, StatusKib("VmRSS"), StatusKib("VmHWM"));
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::vector<double> &marks_;
  bool seen_ = false;
};

// The window program's main, with marks between its steps.
int Child(int argc, char **argv) {
  std::vector<double> marks{Now()};
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  marks.push_back(Now());
  TForm1 form;
  marks.push_back(Now());
  FirstPaint watcher(marks);
  form.installEventFilter(&watcher);
  form.CentreOnScreen();
  form.show();
  marks.push_back(Now());
  const int code = QApplication::exec();
  return code;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    return Child(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const char *names[] = {
      "process start to main",        "QApplication created", "Form1 created (state, picture)",
      "shown (centred, show())",      "first paint done",     "start to first paint done",
      "processor time at first paint"};
  std::vector<std::vector<double>> figures(7);
  std::vector<double> rss, hwm;
  for (int run = 0; run < runs; ++run) {
    int out[2];
    if (pipe(out) != 0)
      return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char child[] = "--child";
    char *childArgv[] = {argv[0], child, nullptr};
    const double start = Now();
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgv, environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char line[512] = {};
    std::size_t got = 0;
    ssize_t n;
    while (got + 1 < sizeof line && (n = read(out[0], line + got, sizeof line - 1 - got)) > 0)
      got += static_cast<std::size_t>(n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double m[5], processor;
    long vmRss, vmHwm;
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf %ld %ld", &m[0], &m[1], &m[2], &m[3], &m[4], &processor,
                    &vmRss, &vmHwm) != 8) {
      std::fprintf(stderr, "the child reported nothing (is a display set?)\n");
      return 1;
    }
    figures[0].push_back(m[0] - start);
    for (int k = 1; k < 5; ++k)
      figures[k].push_back(m[k] - m[k - 1]);
    figures[5].push_back(m[4] - start);
    figures[6].push_back(processor);
    rss.push_back(static_cast<double>(vmRss));
    hwm.push_back(static_cast<double>(vmHwm));
  }
  std::printf("window program start-up, %d runs; ms (median, best)\n", runs);
  for (int k = 0; k < 7; ++k)
    std::printf("  %-34s %8.1f %8.1f\n", names[k], Median(figures[k]) * 1e3,
                *std::min_element(figures[k].begin(), figures[k].end()) * 1e3);
  std::printf("  resident memory at first paint    %8.1f MiB (peak %.1f MiB), median\n", Median(rss) / 1024,
              Median(hwm) / 1024);
  return 0;
}
