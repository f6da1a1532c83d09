// The byte format of our XML files: text encoding, the writer's layout, the value encodings and
// the reader's tolerance of what other tools write.
#include "u_XmlFile.h"
#include "u_XmlText.h"
#include "u_XmlValues.h"
#include "u_XmlWriter.h"

#include "Errors.h"
#include "FileAccess.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

// Text goes through XmlText, whole documents through a TQvXmlWriter whose bytes are compared, and
// reading through pugixml nodes or XmlFile. Tests that touch the disk each work in a temporary
// folder of their own.
class TestXmlCodec : public QObject {
  Q_OBJECT

private:
  // The returned node is a handle into doc, so the caller has to keep the document alive while it
  // uses the node.
  static pugi::xml_node Parse(pugi::xml_document &doc, const char *xml) {
    doc.load_string(xml, XmlFile::ParseOptions());
    return doc.document_element();
  }

private slots:
  void encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("markup") << QStringLiteral("\"&'<>") << QByteArray("&quot;&amp;&apos;&lt;&gt;");
    QTest::newRow("latin1 two digits") << QStringLiteral("é á") << QByteArray("&#xE9; &#xE1;");
    // The number is padded to four digits: U+010D becomes &#x010D; and not &#x10D;.
    QTest::newRow("above 255 four digits")
        << QStringLiteral("čŠ") << QByteArray("&#x010D;&#x0160;");
    QTest::newRow("line breaks kept") << QStringLiteral("a\r\nb\tc") << QByteArray("a\r\nb\tc");
    // A QString holds each of these as two surrogates, which the encoder has to join: D83D DE00
    // comes out as &#x1F600;. U+10000 and U+10FFFF are the two ends of that range.
    QTest::newRow("beyond U+FFFF one reference to the code point")
        << QString::fromUcs4(U"a\U0001F600b\U00010000\U0010FFFF")
        << QByteArray("a&#x1F600;b&#x10000;&#x10FFFF;");
    QTest::newRow("control and DEL below 128 as they are")
        << QStringLiteral("\x01\x7f") << QByteArray("\x01\x7f");
  }
  void encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(XmlText::Encode(text), encoded);
    // Each row is also decoded again, so a new row needs a text that survives the round trip.
    QCOMPARE(XmlText::Decode(std::string_view(encoded.constData(), encoded.size())), text);
  }

  void decode_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("entities in any case")
        << QByteArray("&AMP;&Lt;&gT;&QUOT;&Apos;") << QStringLiteral("&<>\"'");
    QTest::newRow("decimal") << QByteArray("&#269;&#65;") << QStringLiteral("čA");
    QTest::newRow("hex lower and upper x") << QByteArray("&#x10d;&#X41;") << QStringLiteral("čA");
    QTest::newRow("above U+FFFF") << QByteArray("&#x1F600;") << QString::fromUcs4(U"\U0001F600");
    // Each half is a reference of its own, in hex or decimal: D83D is 55357 and DE00 is 56832. Put
    // side by side as UTF-16 units they form a pair again, so four references give two characters.
    QTest::newRow("halves of a character above U+FFFF, as older files hold them")
        << QByteArray("&#xD83D;&#xDE00;&#55357;&#56832;")
        << QString::fromUcs4(U"\U0001F600\U0001F600");
    QTest::newRow("lone ampersand kept") << QByteArray("a & b") << QStringLiteral("a & b");
    QTest::newRow("unknown entity kept") << QByteArray("&nbsp;x") << QStringLiteral("&nbsp;x");
    // A reference without digits, one with a letter among decimal digits and one for code point 0
    // stay as they were typed, so no text is lost.
    QTest::newRow("broken references kept")
        << QByteArray("&#;&#x;&#12a;&#0;") << QStringLiteral("&#;&#x;&#12a;&#0;");
    QTest::newRow("semicolon far away is text")
        << QByteArray("&amp and so on;") << QStringLiteral("&amp and so on;");
    // C5 A1 is the UTF-8 form of U+0161; pugixml holds its text in UTF-8, whatever the encoding of
    // the file.
    QTest::newRow("utf-8 from the parser") << QByteArray("\xc5\xa1") << QStringLiteral("š");
  }
  void decode() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(XmlText::Decode(std::string_view(raw.constData(), raw.size())), text);
  }

  // One document takes an element through its forms: with children, with text, with empty text,
  // with attributes only and with nothing. An element that gets neither text nor child closes as a
  // short tag, each level indents by two blanks, and lines end in CR LF.
  void writerLayout() {
    TQvXmlWriter writer;
    writer.Open("Root");
    writer.Open("Item");
    writer.TextElement("Name", QStringLiteral("a&b"));
    writer.TextElement("Empty", QString());
    writer.AsciiElement("Flag", "-1");
    writer.Open("When");
    writer.Attribute("Year", 2024);
    writer.Attribute("Note", QStringLiteral("\"x\""));
    writer.Close();
    writer.Close();
    writer.Open("Childless");
    writer.Close();
    writer.Close();
    QCOMPARE(writer.Data(),
             QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                        "<Root>\r\n"
                        "  <Item>\r\n"
                        "    <Name>a&amp;b</Name>\r\n"
                        "    <Empty/>\r\n"
                        "    <Flag>-1</Flag>\r\n"
                        "    <When Year=\"2024\" Note=\"&quot;x&quot;\"/>\r\n"
                        "  </Item>\r\n"
                        "  <Childless/>\r\n"
                        "</Root>\r\n"));
  }

  void emptyRootIsOneLine() {
    TQvXmlWriter writer;
    writer.Open("Fields");
    writer.Close();
    QVERIFY(writer.Data().endsWith("?>\r\n<Fields/>\r\n"));
  }

  void readerKeepsLineBreaksBlanksAndEntities() {
    pugi::xml_document doc;
    // By default pugixml drops text made of blanks alone and turns CR LF into LF. If the parse
    // options lost either setting, B and N would come back empty or D would lose its CR.
    const pugi::xml_node root = Parse(doc, "<R><D>a\r\n&amp;b&#x010D;</D><B>  </B><N>\r\n</N></R>");
    QCOMPARE(XmlValues::ElementText(root.child("D")), QStringLiteral("a\r\n&bč"));
    QCOMPARE(XmlValues::ElementText(root.child("B")), QStringLiteral("  "));
    QCOMPARE(XmlValues::ElementText(root.child("N")), QStringLiteral("\r\n"));
  }

  // A number is true unless it is zero, even a fraction. Only empty text takes the default; an
  // unknown word is false.
  void readBool_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("-1") << QByteArray("-1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("2") << QByteArray("2") << false << true;
    QTest::newRow("fraction") << QByteArray("0.5") << false << true;
    QTest::newRow("True any case") << QByteArray("tRUE") << false << true;
    QTest::newRow("FALSE") << QByteArray("FALSE") << true << false;
    // The default is true here, so the result shows that an unknown word does not fall back to it.
    QTest::newRow("yes") << QByteArray("yes") << true << false;
    QTest::newRow("empty takes default true") << QByteArray() << true << true;
    QTest::newRow("empty takes default false") << QByteArray() << false << false;
  }
  void readBool() {
    QFETCH(QByteArray, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QCOMPARE(XmlValues::ReadBool(text.toStdString(), defaultValue), expected);
  }

  void readInteger_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    // Text that is no integer gives -1, so a caller cannot tell it from a written -1.
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("not a number") << QByteArray("12x") << -1;
    QTest::newRow("blank inside") << QByteArray(" 12") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    // 4294967297 is 2^32 + 1. The number is read in 64 bits and its low 32 bits are kept, which
    // leaves 1.
    QTest::newRow("64-bit kept in 32") << QByteArray("4294967297") << 1;
    // Twenty digits do not fit into 64 bits, so this counts as no number instead of being cut.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << -1;
    QTest::newRow("two signs") << QByteArray("+-3") << -1;
    QTest::newRow("sign alone") << QByteArray("-") << -1;
    // Up to 18 digits are read by hand, longer numbers by the general parser.
    QTest::newRow("18 digits") << QByteArray("100000000000000001") << 1569325057;
    QTest::newRow("negative 18 digits") << QByteArray("-100000000000000001") << -1569325057;
    // The low 32 bits of this number are 2808348673, too large for an int, so it reads as
    // 2808348673 - 4294967296 = -1486618623. Both ways of reading have to cut a number alike.
    QTest::newRow("19 digits") << QByteArray("1000000000000000001") << -1486618623;
  }
  void readInteger() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(XmlValues::ReadInteger(text.toStdString()), expected);
  }

  // ReadWord gives the index of the word, or the default passed last. Case counts: "count" does
  // not match "Count" and gives the default 2 instead of 1. WordText goes the other way and gives
  // an empty text for an index outside the array, 3 being the first past its end.
  void readWord() {
    constexpr std::array<std::string_view, 3> words{"Absolute", "Count", "Permanent"};
    QCOMPARE(XmlValues::ReadWord("Count", words, 0), 1);
    QCOMPARE(XmlValues::ReadWord("count", words, 2), 2);
    QCOMPARE(XmlValues::ReadWord("", words, 2), 2);
    QCOMPARE(XmlValues::WordText(words, 3), std::string_view());
    QCOMPARE(XmlValues::WordText(words, -1), std::string_view());
  }

  void dateTimeWrittenWithoutMilliseconds() {
    TQvXmlWriter writer;
    // The 700 ms are cut off, not rounded: rounding up would carry into 23:59:00.
    XmlValues::WriteDateTime(writer, "T", DateTime::EncodeDateTime(2024, 3, 9, 23, 58, 59, 700));
    QVERIFY(writer.Data().endsWith(
        "<T Year=\"2024\" Month=\"3\" Day=\"9\" Hour=\"23\" Minute=\"58\" Second=\"59\"/>\r\n"));
  }

  // Never some other date in place of one the calendar cannot hold.
  void dateTimeOutsideTheCalendarIsNotWritten() {
    TQvXmlWriter writer;
    QVERIFY_THROWS_EXCEPTION(EConvertError, XmlValues::WriteDateTime(writer, "T", 1e300));
    pugi::xml_document doc;
    // SetDateTime fills a pugixml node where WriteDateTime goes through the writer; both have to
    // refuse. -1e7 days is some 27,000 years back.
    QVERIFY_THROWS_EXCEPTION(EConvertError, XmlValues::SetDateTime(doc.append_child("T"), -1e7));
  }

  void readDateTime_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<double>("expected");
    const double fallback = 12345.5;
    QTest::newRow("complete")
        << QByteArray(
               "<T Year=\"2024\" Month=\"2\" Day=\"29\" Hour=\"13\" Minute=\"5\" Second=\"7\"/>")
        << DateTime::EncodeDateTime(2024, 2, 29, 13, 5, 7, 0);
    // Only year, month and day are required; an absent time part counts as 0.
    QTest::newRow("missing time parts give midnight")
        << QByteArray("<T Year=\"2024\" Month=\"1\" Day=\"2\"/>")
        << DateTime::EncodeDate(2024, 1, 2);
    QTest::newRow("missing day gives default")
        << QByteArray("<T Year=\"2024\" Month=\"1\"/>") << fallback;
    QTest::newRow("invalid day") << QByteArray("<T Year=\"2023\" Month=\"2\" Day=\"29\"/>")
                                 << fallback;
    QTest::newRow("not a number") << QByteArray("<T Year=\"2024\" Month=\"1\" Day=\"x\"/>")
                                  << fallback;
    // Second 60 is not carried into the next minute: one impossible part makes the whole value the
    // default.
    QTest::newRow("second 60") << QByteArray(
                                      "<T Year=\"2024\" Month=\"1\" Day=\"2\" Second=\"60\"/>")
                               << fallback;
    // Each part is kept in 16 bits: 67560 - 65536 = 2024 and 65537 - 65536 = 1, which gives 2
    // January 2024.
    QTest::newRow("16-bit parts wrap")
        << QByteArray("<T Year=\"67560\" Month=\"65537\" Day=\"2\"/>")
        << DateTime::EncodeDate(2024, 1, 2);
    // -65535 wraps to 1 in 16 bits, so the hour is 1. A plus sign, a leading zero and -0 are read
    // as numbers too.
    QTest::newRow("signed parts") << QByteArray(
                                         "<T Year=\"+2024\" Month=\"01\" Day=\"2\" Hour=\"-65535\" "
                                         "Minute=\"-0\"/>")
                                  << DateTime::EncodeDateTime(2024, 1, 2, 1, 0, 0, 0);
    QTest::newRow("no element") << QByteArray("<X/>") << fallback;
  }
  void readDateTime() {
    QFETCH(QByteArray, xml);
    QFETCH(double, expected);
    pugi::xml_document doc;
    const pugi::xml_node root = Parse(doc, xml.constData());
    // A root of another name is replaced by the null node, which is what pugixml gives for a child
    // that does not exist.
    const pugi::xml_node element = std::string_view(root.name()) == "T" ? root : pugi::xml_node();
    // The default repeats the fallback of the data function; the two have to stay equal.
    QCOMPARE(XmlValues::ReadDateTime(element, 12345.5), expected);
  }

  void itemSet() {
    TQvXmlWriter writer;
    XmlValues::WriteItemSet(writer, "S", "1,3,5");
    QVERIFY(writer.Data().endsWith("<S Set=\"1,3,5\" Unset=\"\"/>\r\n"));
    pugi::xml_document doc;
    // Of the set, 3, 1 and +2 are taken; x and the empty item are no numbers, and 300 and -1 are
    // refused. Unset then removes 3, which leaves 1 and 2. Were Unset applied first, 3 would stay.
    const pugi::xml_node root = Parse(doc, "<S Set=\"3,x,300,1,,-1,+2\" Unset=\"3\"/>");
    QList<int> items;
    XmlValues::ReadItemSet(
        root, [&](int i) { items.append(i); }, [&](int i) { items.removeAll(i); });
    QCOMPARE(items, QList<int>({1, 2}));
  }

  void loadErrors() {
    QTemporaryDir dir;
    XmlFile::TDocument doc;
    QVERIFY_THROWS_EXCEPTION(EFOpenError, XmlFile::Load(doc, dir.filePath("missing.kld")));
    const QString broken = dir.filePath("broken.kld");
    WriteAll(broken, "<Fields><Field></Fields>");
    XmlFile::TDocument doc2;
    QVERIFY_THROWS_EXCEPTION(EJclSimpleXMLError, XmlFile::Load(doc2, broken));
  }

  void writeErrors() {
    QTemporaryDir dir;
    // A missing folder gives the error for creating a file; a file that exists but may not be
    // written gives the one for opening.
    QVERIFY_THROWS_EXCEPTION(EFCreateError,
                             XmlFile::Write(dir.filePath("no/such/folder/a.kld"), "x"));
    const QString readOnly = dir.filePath("ro.kld");
    XmlFile::Write(readOnly, "old");
    // The folder stays writable. On Unix that is enough to rename a new file over this one, so the
    // refusal has to come from the rights of the file itself.
    QFile(readOnly).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QVERIFY_THROWS_EXCEPTION(EFOpenError, XmlFile::Write(readOnly, "new"));
    QCOMPARE(ReadAll(readOnly), QByteArray("old"));
  }

  void interruptedWriteLeavesOldFileWhole() {
    QTemporaryDir dir;
    const QString name = dir.filePath("db.kld");
    XmlFile::Write(name, "old content");
    // The hook takes the place of the real write: three bytes go out, then the error comes, as on
    // a disk that fills up midway.
    Platform::SetFileWriteHook([](QFileDevice &file, const QByteArray &data) {
      file.write(data.left(3));
      throw EInOutError(QStringLiteral("disk full"));
    });
    QVERIFY_THROWS_EXCEPTION(EInOutError, XmlFile::Write(name, "new content"));
    // The hook would also catch later writes, those of other tests included, so it goes before the
    // checks that can leave the function.
    Platform::SetFileWriteHook({});
    QCOMPARE(ReadAll(name), QByteArray("old content"));
    // Nor may the half-written content stay behind under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"db.kld"});
  }

  void rawLatin1BytesFollowTheDeclaration() {
    QTemporaryDir dir;
    const QString name = dir.filePath("latin1.kld");
    // E9 is é in Latin-1, but alone it is not valid UTF-8, so the text comes out right only if the
    // declared encoding is followed.
    WriteAll(name,
             "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n<R>\xe9</R>");
    XmlFile::TDocument doc;
    XmlFile::Load(doc, name);
    QCOMPARE(XmlValues::ElementText(doc.Root()), QStringLiteral("é"));
  }
};

QTEST_GUILESS_MAIN(TestXmlCodec)
#include "tst_XmlCodec.moc"
