#include "u_XmlFile.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>

namespace XmlFile {

namespace {

TWriteHook &WriteHookSlot() {
  static TWriteHook hook;
  return hook;
}

[[noreturn]] void RaiseCreateError(const QString &fileName, const QString &reason) {
  throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
}

// A file whose owner may not write it is treated as read-only even for a user (such as root)
// whom the permissions would not stop.
bool IsMarkedReadOnly(const QString &fileName) {
  const QFileInfo info(fileName);
  return info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner));
}

} // namespace

unsigned int ParseOptions() {
  return (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol &
         ~pugi::parse_escapes;
}

int ElementCount(pugi::xml_node node) {
  int count = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    count += child.type() == pugi::node_element;
  return count;
}

void Load(TDocument &document, const QString &fileName) {
  QFile file(fileName);
  if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  document.Buffer = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  const pugi::xml_parse_result result = document.Document.load_buffer_inplace(
      document.Buffer.data(), static_cast<size_t>(document.Buffer.size()), ParseOptions(),
      pugi::encoding_auto);
  if (!result)
    throw EJclSimpleXMLError(QStringLiteral("%1: %2 (offset %3)")
                                 .arg(fileName, QString::fromUtf8(result.description()))
                                 .arg(result.offset));
}

void Write(const QString &fileName, const QByteArray &data) {
  if (IsMarkedReadOnly(fileName))
    RaiseCreateError(fileName, QStringLiteral("The file is read-only."));
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    RaiseCreateError(fileName, file.errorString());
  if (const TWriteHook &hook = WriteHookSlot())
    hook(file, data);
  else if (file.write(data) != data.size())
    RaiseCreateError(fileName, file.errorString());
  if (!file.commit())
    RaiseCreateError(fileName, file.errorString());
}

void SetWriteHook(TWriteHook hook) {
  WriteHookSlot() = std::move(hook);
}

} // namespace XmlFile
