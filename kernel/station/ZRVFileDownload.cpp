/*
 * Runs one HTTP transfer at a time. Download opens a QSaveFile on the target and starts a GET
 * whose readyRead, downloadProgress and finished signals drive the rest. OnReadyRead streams each
 * chunk into the save file under the size cap, and OnFinished checks the reply, writes the tail
 * and commits. Fail and Release tear down the reply and the file together, and the Do methods call
 * no handler once destruction has begun.
 */
#include "ZRVFileDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

// A reply with no network error and no HTTP status attribute counts as good; a status such as 404
// gives "HTTP status 404".
QString ReplyError(const QNetworkReply* aReply) {
    if (aReply->error() != QNetworkReply::NoError)
        return aReply->errorString();
    const QVariant status = aReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return QStringLiteral("HTTP status %1").arg(status.toInt());
    return {};
}

TZRVCustomFileDownload::TZRVCustomFileDownload(QObject* aOwner)
    : QObject(aOwner), fHttp(new QNetworkAccessManager(this)) {
    // A redirect is followed only when it does not go from HTTPS to HTTP.
    fHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TZRVCustomFileDownload::~TZRVCustomFileDownload() {
    // Set before Release so that no Do method calls a handler while the object is being destroyed.
    fDestroying = true;
    Release();
}

void TZRVCustomFileDownload::Download(const QString& aUrl, const QString& aLocalFile) {
    if (fWorking)
        throw EZRVError(QStringLiteral("Still executing last request"));
    if (aUrl.isEmpty())
        throw EZRVError(QStringLiteral("Url required"));
    fUrl = aUrl;
    if (aLocalFile.isEmpty())
        throw EZRVError(QStringLiteral("Local file name required"));
    fLocalFile = aLocalFile;

    // The body goes to a file beside the target that replaces it only once complete.
    auto file = std::make_unique<QSaveFile>(fLocalFile);
    // The new save file replaces fFile only once it has opened, so a throw here leaves fWorking
    // false and starts no request.
    if (!file->open(QIODevice::WriteOnly))
        throw EZRVError(file->errorString());
    fFile = std::move(file);
    fErrorMessage.clear();
    fPercentDone = 0;

    QNetworkRequest request{QUrl(fUrl)};
    request.setMaximumRedirectsAllowed(c_MaxRedirects);
    request.setTransferTimeout(fTransferTimeout);
    fReply = fHttp->get(request);
    connect(fReply, &QNetworkReply::readyRead, this, &TZRVCustomFileDownload::OnReadyRead);
    connect(fReply, &QNetworkReply::downloadProgress, this, &TZRVCustomFileDownload::OnProgress);
    connect(fReply, &QNetworkReply::finished, this, &TZRVCustomFileDownload::OnFinished);
    fWorking = true;
}

void TZRVCustomFileDownload::Download(const QString& aUrl) {
    Download(aUrl, fLocalFile);
}

void TZRVCustomFileDownload::Download() {
    Download(fUrl, fLocalFile);
}

void TZRVCustomFileDownload::Abort() {
    Release();
    fWorking = false;
}

void TZRVCustomFileDownload::OnReadyRead() {
    const QByteArray data = fReply->readAll();
    // The cap counts the bytes already written plus this chunk. With the default 512 MiB, a chunk
    // that would pass that total fails the transfer before any of it is written.
    if (fFile->size() + data.size() > fMaxFileSize)
        Fail(QStringLiteral("File larger than %1 bytes").arg(fMaxFileSize));
    else if (fFile->write(data) != data.size())
        Fail(fFile->errorString());
}

void TZRVCustomFileDownload::OnProgress(qint64 aReceived, qint64 aTotal) {
    if (aTotal <= 0)
        return;
    // Example: 512 of 2048 bytes gives 25. The min keeps a total reported too low from giving more
    // than 100, and only growing values are raised.
    const auto percent = uint32_t(std::min<qint64>(100, aReceived * 100 / aTotal));
    if (percent > fPercentDone) {
        fPercentDone = percent;
        DoDownloadProgress(percent);
    }
}

void TZRVCustomFileDownload::OnFinished() {
    if (const QString error = ReplyError(fReply); !error.isEmpty())
        return Fail(error);
    // Reads any bytes still buffered in the reply before committing; a cap or write failure there
    // clears fWorking through Fail.
    OnReadyRead();
    if (!fWorking)
        return; // the rest of the body did not fit
    // commit moves the written data onto the target, so the old file is replaced only at this
    // point.
    if (!fFile->commit())
        return Fail(fFile->errorString());
    Release();
    // A server that announced no size raised no progress, so 100 is still reported once here.
    if (fPercentDone < 100) {
        fPercentDone = 100;
        DoDownloadProgress(100);
    }
    fWorking = false;
    DoDownloadComplete();
}

void TZRVCustomFileDownload::Release() {
    if (fReply) {
        // Disconnecting before abort keeps the abort from entering OnFinished again.
        disconnect(fReply, nullptr, this, nullptr);
        fReply->abort();
        fReply->deleteLater();
        fReply = nullptr;
    }
    if (fFile) {
        fFile->cancelWriting();
        fFile.reset();
    }
}

// Release runs before the event, so the handler sees no live reply; fWorking is cleared only after
// the handler returns.
void TZRVCustomFileDownload::Fail(const QString& aMessage) {
    Release();
    fErrorMessage = aMessage;
    DoDownloadFailed();
    fWorking = false;
}

void TZRVCustomFileDownload::DoDownloadComplete() {
    if (fOnDownloadComplete && !fDestroying)
        fOnDownloadComplete(this);
}

void TZRVCustomFileDownload::DoDownloadProgress(uint32_t PercentDone) {
    if (fOnDownloadProgress && !fDestroying)
        fOnDownloadProgress(this, PercentDone);
}

void TZRVCustomFileDownload::DoDownloadFailed() {
    if (fOnDownloadFailed && !fDestroying)
        fOnDownloadFailed(this);
}
