// The update check's version file, as the web host would serve it: whatever it holds, the
// check opens no address but a web one, and asks the network for nothing but the file.
#include "FuzzKit.h"
#include "HttpClient.h"
#include "UrlOpener.h"
#include "u_WebRoutines.h"

#include <QUrl>

namespace {

QByteArray Served;
QList<QUrl> Opened;
int Requests = 0;

// The lowest release type offered: each of the four, as the input's last byte picks it.
int MinTypeFor(const QByteArray &AInput) {
  constexpr int Types[] = {rtAlpha, rtBeta, rtReleaseCandidate, rtFinal};
  return AInput.isEmpty() ? rtFinal : Types[static_cast<unsigned char>(AInput.back()) % 4];
}

bool IsWeb(const QUrl &AUrl) {
  const QString scheme = AUrl.scheme();
  return AUrl.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  Platform::SetHttpTransport([](const Platform::THttpRequest &request) {
    ++Requests;
    FuzzKit::Check(request.Url == VersionFileURL(), "the check asked for another address");
    return Platform::THttpResponse{true, 200, Served};
  });
  Platform::SetUrlOpenHandler([](const QUrl &url) {
    Opened << url;
    return true;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Served = FuzzKit::Bytes(data, size);
  Opened.clear();
  Requests = 0;
  MinVersionType = MinTypeFor(Served);
  CheckForNewVersion(false, false, false);
  FuzzKit::Check(Requests == 1, "the check did not fetch the file exactly once");
  FuzzKit::Check(Opened.size() <= 1, "the check opened more than one address");
  for (const QUrl &url : Opened) {
    if (!IsWeb(url))
      FuzzKit::Fail(QStringLiteral("the check opened an address that is not a web one: ") +
                    url.toString());
  }
  return 0;
}
