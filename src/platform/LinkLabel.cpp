/*
 * Turns a caption with small markup into rich text for QLabel and a list of clickable elements.
 * SetCaption scans the caption once and rebuilds both together, giving each anchor an href that
 * carries its element's index. An activated anchor comes back through the constructor's
 * connection, which cuts out that index for ClickElement, and this picks the handler by kind.
 */
#include "LinkLabel.h"

#include "UrlOpener.h"

#include <QRegularExpression>
#include <QUrl>
#include <array>

namespace {

const QString HrefPrefix = QStringLiteral("qvlink:");

// One tag of the markup at the start of the text: "<name>", "</name>" or "<name=value>".
struct TTag {
  bool Closing = false;
  QString Name;
  QString Value;
  bool HasValue = false;
  qsizetype Length = 0;
};

// Reads a tag only if it starts exactly at APos: link=5 in angle brackets gives the name link, the
// value 5 and a length of 8. A closing tag with a value is refused, so it stays visible as text.
bool ReadTag(const QString &AText, qsizetype APos, TTag &ATag) {
  static const QRegularExpression tag(QStringLiteral("<(/?)(b|i|u|br|p|link|url|mail)(=([^>]*))?>"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = tag.match(AText, APos, QRegularExpression::NormalMatch,
                                              QRegularExpression::AnchorAtOffsetMatchOption);
  if (!m.hasMatch())
    return false;
  ATag.Closing = !m.captured(1).isEmpty();
  ATag.Name = m.captured(2).toLower();
  ATag.HasValue = m.hasCaptured(3) && !m.captured(3).isEmpty();
  ATag.Value = m.captured(4);
  ATag.Length = m.capturedLength(0);
  return !(ATag.Closing && ATag.HasValue);
}

TLinkLabel::TLinkKind KindOf(const QString &AName) {
  if (AName == QLatin1String("url"))
    return TLinkLabel::TLinkKind::Url;
  if (AName == QLatin1String("mail"))
    return TLinkLabel::TLinkKind::Mail;
  return TLinkLabel::TLinkKind::Link;
}

bool IsElementTag(const QString &AName) {
  return AName == QLatin1String("link") || AName == QLatin1String("url") ||
         AName == QLatin1String("mail");
}

} // namespace

TLinkLabel::TLinkLabel(QWidget *AParent) : QLabel(AParent) {
  // Set outright because automatic detection could take a caption without tags for plain text and
  // show its escapes.
  setTextFormat(Qt::RichText);
  // Left on, QLabel would open the address itself instead of emitting linkActivated.
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this, [this](const QString &AHref) {
    if (AHref.startsWith(HrefPrefix))
      ClickElement(AHref.mid(HrefPrefix.size()).toInt());
  });
}

void TLinkLabel::SetCaption(const QString &ACaption) {
  FCaption = ACaption;
  FElements.clear();
  // Numbers run per kind: a link, a url and another link get 0, 0 and 1, while their indexes in
  // FElements are 0, 1 and 2.
  std::array<int, 3> counts{0, 0, 0};
  QString html;
  int open = -1; // the element being read, or none
  qsizetype pos = 0;
  qsizetype textStart = 0;
  const auto flushText = [&](qsizetype AEnd) {
    const QString text = ACaption.mid(textStart, AEnd - textStart);
    html += text.toHtmlEscaped();
    if (open >= 0)
      FElements[open].Text += text;
  };
  while (pos < ACaption.size()) {
    TTag tag;
    if (ACaption.at(pos) != QLatin1Char('<') || !ReadTag(ACaption, pos, tag)) {
      ++pos;
      continue;
    }
    // The run before the tag goes out first, while open still names the element it belongs to.
    flushText(pos);
    pos += tag.Length;
    textStart = pos;
    // An element tag that opens inside another, or closes a kind that is not open, matches no
    // branch and vanishes; the text around it stays where it was, and anchors never nest.
    if (!IsElementTag(tag.Name)) {
      html += QLatin1Char('<') + (tag.Closing ? QStringLiteral("/") : QString()) + tag.Name +
              QLatin1Char('>');
    } else if (!tag.Closing && open < 0) {
      const TLinkKind kind = KindOf(tag.Name);
      FElements.append({kind, counts[int(kind)]++, QString(), tag.Value});
      open = int(FElements.size() - 1);
      html += QStringLiteral("<a href=\"%1%2\">").arg(HrefPrefix).arg(open);
    } else if (tag.Closing && open >= 0 && KindOf(tag.Name) == FElements[open].Kind) {
      if (!tag.HasValue && FElements[open].Target.isEmpty())
        FElements[open].Target = FElements[open].Text;
      html += QStringLiteral("</a>");
      open = -1;
    }
  }
  flushText(pos);
  // An element left unclosed ends with the caption. The flush above must come first, since the
  // fallback target is the complete text.
  if (open >= 0) {
    if (FElements[open].Target.isEmpty())
      FElements[open].Target = FElements[open].Text;
    html += QStringLiteral("</a>");
  }
  setText(html);
}

void TLinkLabel::ClickElement(int AIndex) {
  if (AIndex < 0 || AIndex >= FElements.size())
    return;
  // A copy, because a handler may call SetCaption, which clears FElements while the text and
  // target are still in use.
  const TLinkElement element = FElements.at(AIndex);
  switch (element.Kind) {
  case TLinkKind::Link:
    DoLinkClick(element.Number, element.Text, element.Target);
    break;
  case TLinkKind::Url:
    DoURLClick(element.Number, element.Text, element.Target);
    break;
  case TLinkKind::Mail:
    DoMailClick(element.Number, element.Text, element.Target);
    break;
  }
}

void TLinkLabel::DoLinkClick(int LinkNumber, const QString &LinkText, const QString &LinkParam) {
  if (OnLinkClick)
    OnLinkClick(LinkNumber, LinkText, LinkParam);
}

void TLinkLabel::DoURLClick(int LinkNumber, const QString &LinkText, const QString &LinkURL) {
  QString url = LinkURL;
  bool canHandleClick = true;
  if (OnURLClick)
    OnURLClick(LinkNumber, LinkText, url, canHandleClick);
  // Only web addresses: a link never starts a program or opens a local file.
  if (canHandleClick && Platform::IsWebAddress(url))
    Platform::OpenUrl(url);
}

void TLinkLabel::DoMailClick(int, const QString &, const QString &Address) {
  // Encoded whole, the address can never add a recipient, a subject or a header of its own.
  if (!Address.isEmpty())
    Platform::OpenUrl(QStringLiteral("mailto:") +
                      QString::fromLatin1(QUrl::toPercentEncoding(Address, "@")));
}
