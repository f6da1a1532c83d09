#pragma once
// The program's link label: before a clicked web address is opened, the redirect macros in it
// become addresses of the maker's redirect service, and "{App.ID}" and "{App.Version}" the
// program file's name and version. Links and mail addresses behave as in the plain label.
#include "LinkLabel.h"

class TQvLinkLabel : public TLinkLabel {
  Q_OBJECT
public:
  using TLinkLabel::TLinkLabel;

  // The web address a click opens: LinkURL with the macros expanded.
  static QString ExpandLinkURL(const QString &LinkURL);

protected:
  void DoURLClick(int LinkNumber, const QString &LinkText, const QString &LinkURL) override;
};
