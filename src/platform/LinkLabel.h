#pragma once
// A text label with a small markup: <b>, <i>, <u>, <br> and <p>, and clickable elements: links
// "<link>text</link>" or "<link=param>text</link>", web addresses "<url>address</url>" or
// "<url=address>text</url>", and mail addresses "<mail>address</mail>". Everything else is
// shown as plain text. Line breaks in the markup are blanks, as in HTML: a long text may be
// written on several lines and still breaks only at <br> and <p>. A click on a link fires
// OnLinkClick; a click on a web address fires OnURLClick and opens the address; a click on a
// mail address opens a new mail to it.
#include <QLabel>
#include <QString>
#include <QVector>
#include <functional>

class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  enum class TLinkKind { Link, Url, Mail };
  struct TLinkElement {
    TLinkKind Kind;
    int Number;     // counts the elements of its kind from 0
    QString Text;   // the text shown, without markup
    QString Target; // the link's parameter, or the address
  };

  explicit TLinkLabel(QWidget *AParent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &ACaption);
  const QVector<TLinkElement> &Elements() const { return FElements; }

  // Acts as a click on the element of that index in Elements().
  void ClickElement(int AIndex);

  // A link was clicked: its number, text and parameter.
  std::function<void(int LinkNumber, const QString &LinkText, const QString &LinkParam)>
      OnLinkClick;
  // A web address is about to be opened: the handler may change it or switch the opening off.
  std::function<void(int LinkNumber, const QString &LinkText, QString &LinkURL,
                     bool &CanHandleClick)>
      OnURLClick;

protected:
  virtual void DoLinkClick(int LinkNumber, const QString &LinkText, const QString &LinkParam);
  virtual void DoURLClick(int LinkNumber, const QString &LinkText, const QString &LinkURL);
  virtual void DoMailClick(int LinkNumber, const QString &LinkText, const QString &Address);

private:
  QString FCaption;
  QVector<TLinkElement> FElements;
};
