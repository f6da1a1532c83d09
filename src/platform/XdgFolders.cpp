#include "XdgFolders.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace Platform {

namespace {

bool IsAbsolute(const QByteArray &AFolder) {
  return AFolder.startsWith('/');
}

} // namespace

void IgnoreRelativeXdgFolders() {
  for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    const QByteArray folder = qgetenv(name);
    if (!folder.isEmpty() && !IsAbsolute(folder))
      qunsetenv(name);
  }
  // The lists keep their absolute folders; one left empty falls back to the default as a whole.
  for (const char *name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    if (!qEnvironmentVariableIsSet(name))
      continue;
    const QList<QByteArray> folders = qgetenv(name).split(':');
    QList<QByteArray> absolute;
    for (const QByteArray &folder : folders)
      if (IsAbsolute(folder))
        absolute << folder;
    if (absolute.size() == folders.size())
      continue;
    if (absolute.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, absolute.join(':'));
  }
}

} // namespace Platform
