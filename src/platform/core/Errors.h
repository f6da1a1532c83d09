#pragma once
// The error classes the program raises and catches. Each carries a user-facing message and the
// class name that the file error dialog shows next to it.
#include <QDateTime>
#include <QString>
#include <exception>
#include <vector>

class Exception : public std::exception {
public:
  explicit Exception(QString message);
  const QString &Message() const { return FMessage; }
  // Where the error was raised: the return addresses of the frames that led to the raise,
  // innermost first, and when. Taken as the error is made, which is where it is thrown, so a
  // report shows the raise and not the handler that caught the error.
  const std::vector<void *> &RaiseStack() const { return FRaiseStack; }
  QDateTime RaiseTime() const { return QDateTime::fromMSecsSinceEpoch(FRaiseTime); }
  // A handler may reword the message before it shows it.
  void SetMessage(const QString &message) {
    FMessage = message;
    FUtf8 = FMessage.toUtf8();
  }
  virtual QString ClassName() const { return QStringLiteral("Exception"); }
  const char *what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
  std::vector<void *> FRaiseStack;
  qint64 FRaiseTime;
};

#define OSTRIX_EXCEPTION_CLASS(Name, Base)                                                         \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    QString ClassName() const override { return QStringLiteral(#Name); }                           \
  };

// A file whose content is not what the reader expects.
OSTRIX_EXCEPTION_CLASS(EParserError, Exception)
// Failures of the file routines: opening for reading, creating for writing, reading and writing.
OSTRIX_EXCEPTION_CLASS(EStreamError, Exception)
OSTRIX_EXCEPTION_CLASS(EFOpenError, EStreamError)
OSTRIX_EXCEPTION_CLASS(EFCreateError, EStreamError)
OSTRIX_EXCEPTION_CLASS(EInOutError, Exception)
// A save whose lock file another copy took over before the new content was put in place: the
// file was left as it was, and the save meets the other copy's version as any changed file.
OSTRIX_EXCEPTION_CLASS(ESaveLockLost, EFOpenError)
// The XML reader's own failure (a document that is not well-formed).
OSTRIX_EXCEPTION_CLASS(EJclSimpleXMLError, Exception)
// A text that is not a valid number, date or time.
OSTRIX_EXCEPTION_CLASS(EConvertError, Exception)
// A failure reported by the operating system.
OSTRIX_EXCEPTION_CLASS(EOSError, Exception)
