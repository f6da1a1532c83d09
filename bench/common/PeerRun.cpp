/*
 * Runs a child process to its end and times it by the steady clock, then reduces many such times
 * to a median and extremes for a table cell. Run blocks until the child ends and exits the whole
 * benchmark on a failed start, a signal or a non-zero status, so a caller gets times of successful
 * runs only. ProgramHome prepares the options on disk and returns entries meant for Run's
 * environment argument.
 */
#include "PeerRun.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

TRun Run(const std::vector<std::string> &args, const std::vector<std::string> &environment,
         std::string *output) {
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // The extra entries go before the inherited ones, so a lookup that stops at the first match
  // finds them.
  std::vector<char *> envp;
  for (const std::string &e : environment)
    envp.push_back(const_cast<char *>(e.c_str()));
  for (char **e = environ; *e; ++e)
    envp.push_back(*e);
  envp.push_back(nullptr);
  char outName[] = "/tmp/peer_remind.XXXXXX";
  // A file takes the output rather than a pipe, so the child cannot block on a full pipe while the
  // parent only waits.
  const int out = output ? mkstemp(outName) : open("/dev/null", O_WRONLY);
  const int quiet = open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, quiet, 2);
  TRun run;
  run.Started = NowNs();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.Ended = NowNs();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "peer_remind: %s failed\n", argv[0]);
    std::exit(1);
  }
  if (output) {
    // Opened anew by name, the file is read from its start; the descriptor out shares its offset
    // with the child, which has moved it by writing.
    QFile file(QString::fromLocal8Bit(outName));
    file.open(QIODevice::ReadOnly);
    *output = file.readAll().toStdString();
    unlink(outName);
  }
  close(out);
  close(quiet);
  return run;
}

// Sorts its own copy; the values must not be empty. An even count averages the middle two: 3, 1,
// 2, 10 gives 2.5 with extremes 1 and 10.
TSpread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(),
          values.back()};
}

std::string Cell(const TSpread &s) {
  char text[64];
  std::snprintf(text, sizeof text, "%7.1f [%6.1f-%6.1f]", s.Median, s.Min, s.Max);
  return text;
}

std::vector<std::string> ProgramHome(const QString &home) {
  // The folders must agree with the XDG variables returned below, or the program would not find
  // these options.
  const QString options = home + QStringLiteral("/config/Velkoran/Quorvan Kolibrant");
  QDir().mkpath(options);
  QDir().mkpath(home + QStringLiteral("/data"));
  QFile file(options + QStringLiteral("/ostrix.Options.xml"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <CheckUpdate><AutoCheckEnabled>FALSE</AutoCheckEnabled></CheckUpdate>
  <StartUp><CheckFilterTime>FALSE</CheckFilterTime></StartUp>
  <SystemIntegration>
    <RegisterProjectFile>FALSE</RegisterProjectFile>
    <CheckFileRegistrationOnStartUp>FALSE</CheckFileRegistrationOnStartUp>
  </SystemIntegration>
</Configuration>
)");
  return {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.toStdString(),
          "XDG_CONFIG_HOME=" + home.toStdString() + "/config",
          "XDG_DATA_HOME=" + home.toStdString() + "/data"};
}
