/*
 * Keeps a local folder of advertisement files in step with a list served over HTTP. GetNetList
 * asks the base URL for the list, OnListFinished hands the body to ReadNetList, which keeps the
 * valid file URLs, and DoNetListAvailable derives their file names in the same order. DownloadSwfs
 * fetches them one at a time: DownloadNext picks the next waiting name not already in the folder,
 * TZRVFileDownload writes it to the temp folder, and OnFileDownloaded or OnFileFailed either moves
 * it in and continues or stops the run. Per-file progress lives in fStatus; fDownloading and
 * fCurrent mark a run in progress. Each event is a Do... method calling an optional handler, which
 * is skipped during destruction.
 */
#include "ZRVSwfManager.h"

#include "ZRVErrorLogger.h"
#include "ZRVFileDownload.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString c_Unit = u"ZRVSwfManager"_s;
const QString c_LogContinue = u"LOG-CONTINUE"_s;
// Copying in 1 MiB pieces bounds the memory a large file takes.
constexpr qint64 c_CopyChunk = 1024 * 1024;

// Copies aSource onto aTarget, which is replaced only once the whole copy is written.
bool CopyOnto(const QString& aSource, const QString& aTarget) {
    QFile in(aSource);
    QSaveFile out(aTarget);
    // QSaveFile writes to a temporary file and replaces aTarget only on commit. Any early return
    // discards that file and leaves the old target untouched.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(c_CopyChunk);
        if (in.error() != QFileDevice::NoError || out.write(chunk) != chunk.size())
            return false;
    }
    return out.commit();
}

QString What(const std::exception& aError) {
    return QString::fromUtf8(aError.what());
}

} // namespace

QStringList ParseAdsList(const QString& aAnswer) {
    static const QRegularExpression tags(u"((<body)|(</body)|(</html))([^>]*)>"_s);
    QString text = aAnswer;
    // Text before "<body", such as the head, is dropped; without "<body" the whole answer is kept.
    if (const qsizetype body = text.indexOf(u"<body"_s); body >= 0)
        text = text.mid(body);
    TStringList lines;
    lines.SetText(text.remove(tags).trimmed());
    return lines.Lines();
}

QString AdsFileName(const QString& aUrl) {
    const qsizetype last =
        std::max(std::max(aUrl.lastIndexOf(u'/'), aUrl.lastIndexOf(u'\\')), aUrl.lastIndexOf(u':'));
    return aUrl.mid(last + 1);
}

bool IsAdsFileUrl(const QString& aUrl) {
    const QUrl url(aUrl, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s) || url.host().isEmpty())
        return false;
    const QString name = AdsFileName(aUrl);
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".x" and a name with no dot are rejected. The extension must be in c_AdsFileExtensions, in
    // any letter case.
    return !name.startsWith(u'.') && dot > 0 &&
           c_AdsFileExtensions.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

// =============================================================================================

TZRVCustomSwfManager::TZRVCustomSwfManager(QObject* aOwner)
    : QObject(aOwner), fFileDwnld(new TZRVFileDownload(this)), fHttp(new QNetworkAccessManager(this)),
      fTempPath(FolderPath(QDir::tempPath())) {
    // Redirects are followed, except from https to http.
    fHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    fFileDwnld->SetOnDownloadComplete([this](QObject*) { OnFileDownloaded(); });
    fFileDwnld->SetOnDownloadFailed([this](QObject*) { OnFileFailed(); });
}

TZRVCustomSwfManager::~TZRVCustomSwfManager() {
    // fDestroying is set first to silence the handlers. The disconnect comes before abort because
    // abort emits finished at once, which would otherwise run OnListFinished during destruction.
    fDestroying = true;
    if (fListReply) {
        disconnect(fListReply, nullptr, this, nullptr);
        fListReply->abort();
    }
}

// =============================================================================================
// The list

void TZRVCustomSwfManager::GetNetList() {
    if (fBaseUrl.isEmpty())
        throw EZRVError(u"Invalid base url"_s);
    if (fListReply)
        throw EZRVError(u"Already retrieving net list"_s);
    // Cleared before asking, so a failed request leaves the list empty.
    fNetList.Clear();
    QNetworkRequest request{QUrl(fBaseUrl + u"?UserId="_s + QString::number(fUserID))};
    request.setTransferTimeout(TZRVFileDownload::c_DefaultTransferTimeout);
    fListReply = fHttp->get(request);
    // aTotal is -1 when the size is not announced, so the maximum tests both the announced size
    // and what has arrived.
    connect(fListReply, &QNetworkReply::downloadProgress, this, [this](qint64 aReceived, qint64 aTotal) {
        if (std::max(aReceived, aTotal) > c_MaxListAnswer)
            fListReply->abort(); // finishes it at once
    });
    connect(fListReply, &QNetworkReply::finished, this, &TZRVCustomSwfManager::OnListFinished);
}

void TZRVCustomSwfManager::OnListFinished() {
    // Clearing the field first lets a handler start a new request. The reply is only queued for
    // deletion because it is still read below.
    QNetworkReply* reply = std::exchange(fListReply, nullptr);
    reply->deleteLater();
    // Outside a run, a failure reports both DoFailure and DoNetListFailure.
    Guard(u"GetNetList"_s, false, [&] {
        const QString error = ReplyError(reply);
        if (!error.isEmpty())
            throw EZRVError(error);
        ReadNetList(QString::fromUtf8(reply->readAll()));
    });
}

void TZRVCustomSwfManager::ReadNetList(const QString& aAnswer) {
    for (const QString& line : ParseAdsList(aAnswer)) {
        const QString url = line.trimmed();
        if (url.isEmpty())
            continue;
        // Rejected lines do not count toward the limit; only kept URLs do.
        if (fNetList.Count() == c_MaxNetList) {
            LogError(u"More than %1 files listed: the rest is ignored"_s.arg(c_MaxNetList), u"GetNetList"_s);
            break;
        }
        if (IsAdsFileUrl(url))
            fNetList.Add(url);
        else
            LogError(u"Not an advertisement file address, ignored: "_s + url, u"GetNetList"_s);
    }
    // Runs even when no line was kept, so the names and handlers see an empty list.
    DoNetListAvailable();
}

// =============================================================================================
// Fetching

void TZRVCustomSwfManager::DownloadSwfs() {
    if (fNetList.IsEmpty())
        throw EZRVError(u"NetList is empty"_s);
    if (fDownloading)
        throw EZRVError(u"Still executing last request"_s);
    // mkpath also succeeds when the folder already exists.
    if (fTempPath.isEmpty() || !QDir().mkpath(fTempPath))
        throw EZRVError(u"Unable to create temp directory"_s);
    if (fSwfPath.isEmpty() || !QDir().mkpath(fSwfPath))
        throw EZRVError(u"Unable to create Swf directory"_s);
    // Copies are taken so that index i pairs a URL with its name for the whole run, even if the
    // lists change meanwhile.
    fFetchUrls = fNetList.Lines();
    fFetchNames = fNetFileNames.Lines();
    fStatus.clear();
    // Keys are lower-cased, so a name listed twice shares one entry: once the first is handled,
    // the second is no longer waiting and is passed over.
    for (const QString& name : std::as_const(fFetchNames))
        SetStatus(name, sfsWaiting);
    fDownloading = true;
    DownloadNext();
}

void TZRVCustomSwfManager::DownloadNext() {
    // Refreshing on each step lets files already in the folder, or fetched earlier in this run,
    // count as ready without a download.
    DoRefreshLocalList();
    for (int i = 0; i < fFetchNames.size(); ++i) {
        const QString& name = fFetchNames[i];
        if (FileStatus(name) != sfsWaiting)
            continue;
        if (fLocalList.Lines().contains(name, Qt::CaseInsensitive)) {
            SetStatus(name, sfsReady);
            continue;
        }
        fCurrent = i;
        SetStatus(name, sfsDownloading);
        try {
            // Only the start of the download happens here. Its end comes through OnFileDownloaded
            // or OnFileFailed, which call this method again.
            fFileDwnld->Download(fFetchUrls[i], fTempPath + name);
        } catch (const EZRVError& e) {
            SetStatus(name, sfsFailed);
            StopFetch(e.Message());
        }
        return;
    }
    // Reached once no name is left waiting.
    DoSwfDownloadComplete();
}

void TZRVCustomSwfManager::OnFileDownloaded() {
    Guard(u"OnFileDownloaded"_s, true, [&] {
        const QString name = fFetchNames[fCurrent];
        const QString fetched = fTempPath + name;
        // The player is asked about the temporary copy, so an unplayable file never reaches the
        // folder.
        const bool playable = DoCanPlayFile(fetched);
        const bool copied = playable && CopyOnto(fetched, fSwfPath + name);
        // The temporary file goes in every case.
        QFile::remove(fetched);
        if (!playable) {
            LogError(u"The player cannot show %1: skipped"_s.arg(name), u"OnFileDownloaded"_s);
            // An unplayable file is skipped and the run goes on; a failed copy, below, stops it.
            SetStatus(name, sfsUnplayable);
        } else if (!copied) {
            SetStatus(name, sfsFailed);
            return StopFetch(u"Unable to copy %1 into %2"_s.arg(name, fSwfPath));
        } else {
            SetStatus(name, sfsReady);
            fSwfList.Add(name);
            DoNewFileAvailable();
        }
        DownloadNext();
    });
}

void TZRVCustomSwfManager::OnFileFailed() {
    Guard(u"OnFileFailed"_s, true, [&] {
        SetStatus(fFetchNames[fCurrent], sfsFailed);
        StopFetch(fFetchUrls[fCurrent] + u": "_s + fFileDwnld->ErrorMessage());
    });
}

void TZRVCustomSwfManager::StopFetch(const QString& aMessage) {
    LogError(aMessage, u"DownloadSwfs"_s);
    // Ending the run first means the abort branch of DoFailure, which needs a run in progress,
    // does not run for it.
    EndFetch();
    DoFailure();
}

void TZRVCustomSwfManager::EndFetch() {
    fDownloading = false;
    fCurrent = -1;
}

void TZRVCustomSwfManager::Guard(const QString& aRoutine, bool aInFetch, const std::function<void()>& aWork) {
    try {
        aWork();
        return;
    } catch (const std::exception& e) {
        LogError(What(e), aRoutine);
    }
    // Ending the run lets a new DownloadSwfs start.
    if (aInFetch)
        EndFetch();
    // An exception from a handler is logged here rather than escaping into Qt's signal delivery.
    try {
        DoFailure();
        if (!aInFetch)
            DoNetListFailure();
    } catch (const std::exception& e) {
        LogError(What(e), aRoutine);
    }
}

TZRVSwfFileStatus TZRVCustomSwfManager::FileStatus(const QString& aName) const {
    // Any name not seen in this run reads as sfsUnknown.
    return fStatus.value(aName.toLower(), sfsUnknown);
}

void TZRVCustomSwfManager::SetStatus(const QString& aName, TZRVSwfFileStatus aStatus) {
    fStatus.insert(aName.toLower(), aStatus);
}

// =============================================================================================
// The folder

void TZRVCustomSwfManager::CleanSwfDir() {
    DoBeforeCleanSwfDir();
    // Uses the listing from the last refresh: every local file whose name the net list lacks, in
    // any letter case, is removed.
    for (const QString& name : fLocalList.Lines())
        if (!fNetFileNames.Lines().contains(name, Qt::CaseInsensitive))
            QFile::remove(fSwfPath + name);
    DoRefreshLocalList();
    DoAfterCleanSwfDir();
}

void TZRVCustomSwfManager::DoRefreshLocalList() {
    fLocalList.Clear();
    if (fSwfPath.isEmpty())
        return;
    QStringList patterns;
    for (const QString& extension : c_AdsFileExtensions)
        patterns << u"*."_s + extension;
    // Hidden and system files are listed too, but only those with an advertisement extension.
    const QStringList names =
        QDir(fSwfPath).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names)
        fLocalList.Add(name);
}

void TZRVCustomSwfManager::ShuffleSwfList() {
    if (fDownloading)
        throw EZRVError(u"Can't do this while downloading files"_s);
}

QString TZRVCustomSwfManager::FolderPath(const QString& aValue) {
    // "C:/ads" becomes "C:/ads/". An empty path stays empty, and DownloadSwfs then refuses to run.
    return aValue.isEmpty() || aValue.endsWith(u'/') ? aValue : aValue + u'/';
}

void TZRVCustomSwfManager::SetFolder(QString& aField, const QString& aValue) {
    // The comparison is with the value as given, before the slash is added; an equal value returns
    // even during a run.
    if (aValue == aField)
        return;
    if (fDownloading)
        throw EZRVError(u"Can't change this property while downloading files"_s);
    aField = FolderPath(aValue);
}

void TZRVCustomSwfManager::SetTempPath(const QString& aValue) {
    SetFolder(fTempPath, aValue);
}

void TZRVCustomSwfManager::SetSwfPath(const QString& aValue) {
    SetFolder(fSwfPath, aValue);
}

void TZRVCustomSwfManager::LogError(const QString& aMessage, const QString& aRoutine) {
    LogErrorTo(fErrorLogger, aMessage, c_Unit, u"TZRVCustomSwfManager."_s + aRoutine, c_LogContinue);
}

// =============================================================================================
// Events

void TZRVCustomSwfManager::DoNewFileAvailable() {
    if (fOnNewFileAvailable && !fDestroying)
        fOnNewFileAvailable(this);
}

void TZRVCustomSwfManager::DoBeforeCleanSwfDir() {
    if (fOnBeforeCleanSwfDir && !fDestroying)
        fOnBeforeCleanSwfDir(this);
}

void TZRVCustomSwfManager::DoAfterCleanSwfDir() {
    if (fOnAfterCleanSwfDir && !fDestroying)
        fOnAfterCleanSwfDir(this);
}

void TZRVCustomSwfManager::DoNetListAvailable() {
    fNetFileNames.Clear();
    for (const QString& url : fNetList.Lines())
        fNetFileNames.Add(AdsFileName(url));
    if (fOnNetListAvailable && !fDestroying)
        fOnNetListAvailable(this);
}

void TZRVCustomSwfManager::DoFailure() {
    if (fOnFailure && !fDestroying)
        fOnFailure(this);
    // With fAbortOnFailure set and a run in progress, the current download is aborted, marked
    // failed and the run ended.
    if (fAbortOnFailure && fDownloading) {
        fFileDwnld->Abort();
        SetStatus(fFetchNames[fCurrent], sfsFailed);
        EndFetch();
    }
}

void TZRVCustomSwfManager::DoSwfDownloadComplete() {
    // Rebuilt from the statuses in net-list order; any temporary file left from the run is
    // removed.
    fSwfList.Clear();
    for (const QString& name : std::as_const(fFetchNames)) {
        QFile::remove(fTempPath + name);
        if (FileStatus(name) == sfsReady)
            fSwfList.Add(name);
    }
    EndFetch();
    if (fOnSwfDownloadComplete && !fDestroying)
        fOnSwfDownloadComplete(this);
}

void TZRVCustomSwfManager::DoNetListFailure() {
    if (fOnNetListFailure && !fDestroying)
        fOnNetListFailure(this);
}

bool TZRVCustomSwfManager::DoCanPlayFile(const QString& aFileName) {
    // With no handler, every file counts as playable.
    return !fOnCanPlayFile || fOnCanPlayFile(this, aFileName);
}
