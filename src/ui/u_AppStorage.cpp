#include "u_AppStorage.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

struct TAppXMLFileStorage::TTree {
  pugi::xml_document Doc;
};

namespace {

const char *const LogModule = "AppStorage";

// Whose writes the options file is held for: any storage of it, as a storage that reads the file
// afresh (an older layout, another window's) writes it as its own.
const char OptionsWriter = 0;

// Element names allow letters, digits, '_', '-' and '.', and must not start with a digit,
// '-' or '.'; anything else becomes '_'.
QString ElementName(const QString &ASegment) {
  QString name = ASegment;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const bool ascii = c.unicode() < 128;
    const bool letter = ascii && (c.isLetter() || c == QLatin1Char('_'));
    const bool other = ascii && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.'));
    if (!(letter || (i > 0 && other)))
      name[i] = QLatin1Char('_');
  }
  return name;
}

const QStringList &TrueWords() {
  static const QStringList words{QStringLiteral("TRUE"), QStringLiteral("YES"),
                                 QStringLiteral("Y")};
  return words;
}

const QStringList &FalseWords() {
  static const QStringList words{QStringLiteral("FALSE"), QStringLiteral("NO"),
                                 QStringLiteral("N")};
  return words;
}

} // namespace

TAppXMLFileStorage::TAppXMLFileStorage(const QString &ARootNodeName)
    : FRootNodeName(ARootNodeName), FTree(std::make_unique<TTree>()), FHeld([this] {
        if (FFileName.isEmpty())
          return std::vector<Platform::THeldFile>();
        return std::vector{
            Platform::THeldFile{FFileName, &OptionsWriter, Platform::THeldFileKind::Options}};
      }) {
  FTree->Doc.append_child(FRootNodeName.toUtf8().constData());
}

TAppXMLFileStorage::~TAppXMLFileStorage() = default;

namespace {

// The path's element names, with a leading root name dropped: such a path starts at the root.
QStringList PathSegments(const QString &APath, const QString &ARoot) {
  QStringList segments;
  for (const QString &part : APath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
    segments.append(ElementName(part));
  if (!segments.isEmpty() && segments.first() == ARoot)
    segments.removeFirst();
  return segments;
}

pugi::xml_node FindNode(pugi::xml_node ARoot, const QStringList &ASegments) {
  pugi::xml_node node = ARoot;
  for (const QString &segment : ASegments) {
    node = node.child(segment.toUtf8().constData());
    if (!node)
      break;
  }
  return node;
}

pugi::xml_node EnsureNode(pugi::xml_node ARoot, const QStringList &ASegments) {
  pugi::xml_node node = ARoot;
  for (const QString &segment : ASegments) {
    const QByteArray name = segment.toUtf8();
    pugi::xml_node child = node.child(name.constData());
    node = child ? child : node.append_child(name.constData());
  }
  return node;
}

// The options are a few kilobytes; a file far beyond that is no options file, and read whole it
// could take all the memory there is before the program has even shown a window.
constexpr qint64 MaxFileSize = 4 << 20;

// Reads a well-formed document with the expected root; false for anything else, also for a file
// that cannot be opened, is no regular file or is larger than an options file can be.
bool LoadDocument(pugi::xml_document &ADoc, const QString &AFileName, const QString &ARoot) {
  QFile file(AFileName);
  try {
    if (!Platform::OpenRegularFile(file))
      return false;
  } catch (const EFOpenError &) {
    return false;
  }
  const std::optional<QByteArray> data = Platform::ReadBounded(file, MaxFileSize);
  return data && ADoc.load_buffer(data->constData(), static_cast<size_t>(data->size())) &&
         ADoc.document_element().name() == ARoot.toUtf8();
}

} // namespace

void TAppXMLFileStorage::Reload() {
  FTree->Doc.reset();
  // A file that is there but cannot be used is noted, unlike a missing one, which is simply a
  // first run.
  FUnusable = !FFileName.isEmpty() && QFileInfo::exists(FFileName) &&
              !LoadDocument(FTree->Doc, FFileName, FRootNodeName);
  if (FUnusable) {
    LogAdd(QString::fromLatin1(LogModule), QStringLiteral("Reload"),
           QStringLiteral("Unusable options file, starting empty"), FFileName);
    FTree->Doc.reset();
  }
  if (!FTree->Doc.document_element())
    FTree->Doc.append_child(FRootNodeName.toUtf8().constData());
}

QString TAppXMLFileStorage::AsText() const {
  std::ostringstream out;
  FTree->Doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return QString::fromStdString(out.str());
}

void TAppXMLFileStorage::Flush() {
  if (FFileName.isEmpty())
    return;
  // A folder that cannot be made shows as the file that cannot be created.
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  KeepUnusableFile();
  Platform::WriteFile(FFileName, AsText().toUtf8(), &OptionsWriter);
}

// The user's hand edits of a file we could not read are not ours to drop: the file is moved
// aside, once, before the first save writes a new one. Moved, not copied: it may be far too large
// to read.
void TAppXMLFileStorage::KeepUnusableFile() {
  if (!FUnusable)
    return;
  QFile file(FFileName);
  if (!Platform::OpenRegularFile(file)) {
    if (file.exists())
      throw EFOpenError(
          QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    FUnusable = false;
    return;
  }
  file.close();
  const QString copy = FFileName + QStringLiteral(".bak");
  if (std::rename(QFile::encodeName(FFileName).constData(), QFile::encodeName(copy).constData()) !=
      0)
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(FFileName, QString::fromLocal8Bit(std::strerror(errno))));
  LogAdd(QString::fromLatin1(LogModule), QStringLiteral("Flush"),
         QStringLiteral("Unusable options file kept as"), copy);
  FUnusable = false;
}

bool TAppXMLFileStorage::ValueStored(const QString &APath) const {
  return FindNode(FTree->Doc.document_element(), PathSegments(APath, FRootNodeName));
}

// The reader drops comments and processing instructions, so a value written around one comes
// back in several runs of text; the file shows them joined, and so does the value.
QString TAppXMLFileStorage::ReadString(const QString &APath, const QString &ADefault) const {
  const pugi::xml_node node =
      FindNode(FTree->Doc.document_element(), PathSegments(APath, FRootNodeName));
  if (!node)
    return ADefault;
  std::string value;
  for (const pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      value += child.value();
  return QString::fromStdString(value);
}

// The value replaces the element's whole content: a run of text left beside it would be joined
// to it in the file.
void TAppXMLFileStorage::WriteString(const QString &APath, const QString &AValue) {
  pugi::xml_node node =
      EnsureNode(FTree->Doc.document_element(), PathSegments(APath, FRootNodeName));
  node.remove_children();
  node.append_child(pugi::node_pcdata).set_value(AValue.toUtf8().constData());
}

bool TAppXMLFileStorage::ReadBoolean(const QString &APath, bool ADefault) const {
  const QString text = ReadString(APath, QString()).trimmed().toUpper();
  if (TrueWords().contains(text))
    return true;
  if (FalseWords().contains(text))
    return false;
  return ADefault;
}

void TAppXMLFileStorage::WriteBoolean(const QString &APath, bool AValue) {
  WriteString(APath, AValue ? TrueWords().first() : FalseWords().first());
}

int TAppXMLFileStorage::ReadInteger(const QString &APath, int ADefault) const {
  bool ok = false;
  const int value = ReadString(APath, QString()).trimmed().toInt(&ok);
  return ok ? value : ADefault;
}

void TAppXMLFileStorage::WriteInteger(const QString &APath, int AValue) {
  WriteString(APath, QString::number(AValue));
}

TDateTime TAppXMLFileStorage::ReadDateTime(const QString &APath, TDateTime ADefault) const {
  TDateTime value = ADefault;
  return DateTime::TryStrToDateTime(ReadString(APath, QString()), value) ? value : ADefault;
}

void TAppXMLFileStorage::WriteDateTime(const QString &APath, TDateTime AValue) {
  WriteString(APath, DateTime::DateTimeToStr(AValue));
}

void TAppXMLFileStorage::DeleteSubTree(const QString &APath) {
  const QStringList segments = PathSegments(APath, FRootNodeName);
  pugi::xml_node node = FindNode(FTree->Doc.document_element(), segments);
  if (!node)
    return;
  if (segments.isEmpty())
    node.remove_children();
  else
    node.parent().remove_child(node);
}
