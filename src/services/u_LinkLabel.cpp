/*
 * Fills the application's name and version into a link's address before the base label handles the
 * click.
 */
#include "u_LinkLabel.h"

#include "u_QvFileLib.h"
#include "u_WebRoutines.h"

QString TQvLinkLabel::ExpandLinkURL(const QString &LinkURL) {
  QString url =
      ExpandRedirectMacros(LinkURL, QStringLiteral("from={App.ID}&version={App.Version}"));
  // Follows the macro expansion, so placeholders left in its result are filled too.
  url.replace(QStringLiteral("{App.ID}"), App.FileName);
  url.replace(QStringLiteral("{App.Version}"), App.Version);
  return url;
}

void TQvLinkLabel::DoURLClick(int LinkNumber, const QString &LinkText, const QString &LinkURL) {
  TLinkLabel::DoURLClick(LinkNumber, LinkText, ExpandLinkURL(LinkURL));
}
