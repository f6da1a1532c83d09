#include "u_XmlFile.h"

#include "Errors.h"
#include "FileAccess.h"

#include <QFile>

namespace XmlFile {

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
  if (fileName.isEmpty() || !Platform::OpenRegularFile(file))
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
  Platform::WriteFile(fileName, data);
}

} // namespace XmlFile
