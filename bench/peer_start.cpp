// The program itself on a project, for peer_remind to time: it runs as the program runs, and
// prints the moment its title first shows the due counts and the moment it is given the exit
// command, in nanoseconds of the system's monotonic clock, so they compare with the readings of
// the process that started it. The command comes at once, or after the program idled IDLE_MS, as
// a user quits a program that has been open a while, its events' memory gone cold.
//
//   peer_start PROJECT [IDLE_MS]
#include "ProgramBlock.h"
#include "u_frmMain.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ExitOnCountedTitle(TfrmMain &window, int idleMs) {
  QObject::connect(&window, &QWidget::windowTitleChanged, &window,
                   [&window, idleMs, done = false](const QString &title) mutable {
                     if (done || title.isEmpty() || !title.front().isDigit())
                       return;
                     done = true;
                     const long long shown = NowNs();
                     QTimer::singleShot(idleMs, &window, [shown, &window] {
                       std::printf("%lld %lld\n", shown, NowNs());
                       std::fflush(stdout);
                       window.actFileExitExecute();
                     });
                   });
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: peer_start PROJECT [IDLE_MS]\n");
    return 2;
  }
  const int idleMs = argc == 3 ? std::atoi(argv[2]) : 0;
  char open[] = "/Open";
  char *args[] = {argv[0], open, argv[1], nullptr};
  int count = 3;
  return RunProgram(count, args,
                    [idleMs](TfrmMain &window) { ExitOnCountedTitle(window, idleMs); });
}
