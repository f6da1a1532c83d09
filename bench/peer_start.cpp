// The program itself on a project, for peer_remind to time: it runs as the program runs, and
// prints the moment its title first shows the due counts, at which it is given the exit command,
// and the moment that command starts, in nanoseconds of the system's monotonic clock, so they
// compare with the readings of the process that started it.
//
//   peer_start PROJECT
#include "ProgramBlock.h"
#include "u_frmMain.h"

#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ExitOnCountedTitle(TfrmMain &window) {
  QObject::connect(&window, &QWidget::windowTitleChanged, &window,
                   [&window, done = false](const QString &title) mutable {
                     if (done || title.isEmpty() || !title.front().isDigit())
                       return;
                     done = true;
                     const long long shown = NowNs();
                     QTimer::singleShot(0, &window, [shown, &window] {
                       std::printf("%lld %lld\n", shown, NowNs());
                       std::fflush(stdout);
                       window.actFileExitExecute();
                     });
                   });
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: peer_start PROJECT\n");
    return 2;
  }
  char open[] = "/Open";
  char *args[] = {argv[0], open, argv[1], nullptr};
  int count = 3;
  return RunProgram(count, args, ExitOnCountedTitle);
}
