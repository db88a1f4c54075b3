/*
 * Sorts advertisement files by their content into animations, still pictures and videos, and shows
 * one at a time in a label scaled to its panel. LoadMovie picks a loader through AdsKindOf. The
 * animation and picture loaders decode first and call Show only after that, and Show drops
 * whatever was on screen, so a file that fails leaves the old advertisement showing. A video waits
 * in fPending under a deadline timer. Its first valid frame moves it to fVideo through Show; an
 * error, invalid media or the deadline drops it through OnVideoFailed, which reports through
 * OnError. Refresh rescales the current content on each resize and each video frame.
 */
#include "AdsPlayer.h"

#include "ClientUtils.h"

#include "ZRVCommon.h"

#include <QFile>
#include <QImageReader>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QMovie>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Whether a file is a video container, told by its first bytes: Matroska's EBML mark for WebM, the
// "ftyp" box for MP4.
bool IsVideoContainer(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Eight bytes cover both marks: the EBML mark sits at offset 0, and "ftyp" sits at offsets 4
    // to 7 after the box size. A file shorter than that gives a short head, and both tests then
    // fail.
    const QByteArray head = file.read(8);
    return head.startsWith("\x1A\x45\xDF\xA3") || head.mid(4, 4) == "ftyp";
}

// What a picture is comes from its content, never from its name.
void ReadByContent(QImageReader& aReader) {
    aReader.setDecideFormatFromContent(true);
    // Auto-transform applies the orientation stored in the file, so a rotated photo shows upright
    // and its scaled size follows the turned picture.
    aReader.setAutoTransform(true);
}

QImage FirstImage(const QString& aFileName) {
    QImageReader reader(aFileName);
    ReadByContent(reader);
    return reader.read();
}

QString CannotShow(const QString& aFileName) {
    return u"The player cannot show %1"_s.arg(aFileName);
}

} // namespace

TZRVAdsKind AdsKindOf(const QString& aFileName) {
    QImageReader reader(aFileName);
    ReadByContent(reader);
    // Image formats are tried before the video check, so anything QImageReader can read is never
    // taken for a video. supportsAnimation then splits the formats that can hold frames from the
    // still ones.
    if (reader.canRead())
        return reader.supportsAnimation() ? TZRVAdsKind::Animation : TZRVAdsKind::Picture;
    return IsVideoContainer(aFileName) ? TZRVAdsKind::Video : TZRVAdsKind::None;
}

bool CanPlayFile(const QString& aFileName) {
    switch (AdsKindOf(aFileName)) {
    case TZRVAdsKind::None:
        return false;
    case TZRVAdsKind::Video:
        return true;
    case TZRVAdsKind::Animation:
    case TZRVAdsKind::Picture:
        // A picture is taken when its first image decodes, not only its header.
        return !FirstImage(aFileName).isNull();
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// =============================================================================================

TZRVAdsPlayer::TZRVAdsPlayer(QWidget* aParent) : QLabel(aParent) {
    setAlignment(Qt::AlignCenter);
    // With an ignored size policy, the pixmap's own size never pushes the panel larger; Refresh
    // scales the content to whatever room the layout gives.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFocusPolicy(Qt::StrongFocus);
    SetBackgroundColor(this, ZRVColor::Black);
    setAutoFillBackground(true);
}

TZRVAdsPlayer::~TZRVAdsPlayer() {
    // The pending video goes first, then the shown one. clear() detaches the movie from the label
    // before the movie is deleted, so the label never points at a freed movie.
    DropPending();
    DropVideo(fVideo);
    clear();
    delete fMovie;
}

void TZRVAdsPlayer::LoadMovie(const QString& aFileName) {
    // A video still opening is dropped first, so the newest request always replaces an older
    // pending one, even when the new file then fails.
    DropPending();
    try {
        switch (AdsKindOf(aFileName)) {
        case TZRVAdsKind::Animation:
            return LoadAnimation(aFileName);
        case TZRVAdsKind::Picture:
            return LoadPicture(aFileName);
        case TZRVAdsKind::Video:
            return LoadVideo(aFileName);
        case TZRVAdsKind::None:
            throw EZRVError(CannotShow(aFileName));
        }
    } catch (const EZRVError&) {
        fStatus = TZRVAdsPlayerStatus::Failed;
        throw;
    }
}

void TZRVAdsPlayer::LoadAnimation(const QString& aFileName) {
    // The format comes from the content, so a file with a misleading extension still decodes.
    // jumpToFrame(0) proves that a first frame decodes before anything on screen is replaced.
    auto movie = std::make_unique<QMovie>(aFileName, QImageReader::imageFormat(aFileName));
    if (!movie->isValid() || !movie->jumpToFrame(0))
        throw EZRVError(CannotShow(aFileName));
    Show(aFileName, TZRVAdsKind::Animation);
    // Ownership passes to fMovie only after Show has deleted the previous movie. fMovieSize keeps
    // the unscaled frame size that Refresh scales from.
    fMovie = movie.release();
    fMovieSize = fMovie->currentImage().size();
    Refresh();
    // Refresh runs before setMovie, so the first frame the label draws is already scaled to the
    // panel.
    setMovie(fMovie);
    fMovie->start();
}

void TZRVAdsPlayer::LoadPicture(const QString& aFileName) {
    const QImage image = FirstImage(aFileName);
    if (image.isNull())
        throw EZRVError(CannotShow(aFileName));
    Show(aFileName, TZRVAdsKind::Picture);
    fPicture = QPixmap::fromImage(image);
    Refresh();
}

// The video opens in a player of its own and takes the screen with its first picture; until
// then the advertisement on screen stays.
void TZRVAdsPlayer::LoadVideo(const QString& aFileName) {
    // The player is parented to this widget and the sink to the player, so DropVideo's deleteLater
    // frees both together.
    auto* player = new QMediaPlayer(this);
    auto* sink = new QVideoSink(player);
    player->setVideoSink(sink);
    player->setLoops(QMediaPlayer::Infinite);
    // Each handler is given its own player, so signals from a player that was dropped or replaced
    // can be told apart from the current ones.
    connect(sink, &QVideoSink::videoFrameChanged, this,
            [this, player](const QVideoFrame& aFrame) { OnVideoFrame(player, aFrame); });
    connect(
        player, &QMediaPlayer::errorOccurred, this,
        [this, player](QMediaPlayer::Error, const QString& aMessage) { OnVideoFailed(player, aMessage); });
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this, player](QMediaPlayer::MediaStatus aStatus) {
                if (aStatus == QMediaPlayer::InvalidMedia)
                    OnVideoFailed(player, player->errorString());
            });
    // The screen is not touched here: the status is Loading while fMovieFile still names the
    // advertisement on screen.
    fPending = player;
    fPendingFile = aFileName;
    fStatus = TZRVAdsPlayerStatus::Loading;
    player->setSource(QUrl::fromLocalFile(aFileName));
    player->play();
    // A damaged file may keep the media backend opening it for ever: a video with no picture in
    // time is refused as one the backend refuses.
    QTimer::singleShot(fVideoDeadline, player, [this, player] {
        // The timer is parented to the player, so it goes when a dropped player goes. Once the
        // player has been promoted it is no longer fPending, and OnVideoFailed ignores the tick.
        OnVideoFailed(player, QStringLiteral("no picture after %1 ms").arg(fVideoDeadline));
    });
}

void TZRVAdsPlayer::OnVideoFrame(QMediaPlayer* aPlayer, const QVideoFrame& aFrame) {
    if (!aFrame.isValid())
        return;
    // The first valid frame promotes the pending player: Show drops the old advertisement,
    // including an older video, before fVideo takes this one.
    if (aPlayer == fPending) {
        fPending = nullptr;
        Show(fPendingFile, TZRVAdsKind::Video);
        fVideo = aPlayer;
    }
    // Frames from a player that is neither pending nor shown are ignored.
    if (aPlayer != fVideo)
        return;
    fPicture = QPixmap::fromImage(aFrame.toImage());
    Refresh();
}

void TZRVAdsPlayer::OnVideoFailed(QMediaPlayer* aPlayer, const QString& aMessage) {
    // Only a video that is still opening can fail this way. Errors from the shown video, or from
    // one already dropped, leave the screen as it is.
    if (aPlayer != fPending)
        return;
    // Copied first, because DropPending clears fPendingFile.
    const QString file = fPendingFile;
    DropPending();
    fStatus = TZRVAdsPlayerStatus::Failed;
    if (OnError)
        OnError(CannotShow(file) + u": "_s + aMessage);
}

void TZRVAdsPlayer::Show(const QString& aFileName, TZRVAdsKind aKind) {
    clear();
    // The previous movie is deleted only after clear() has detached it from the label.
    delete std::exchange(fMovie, nullptr);
    // Only the shown video is dropped; a pending one is left alone here.
    DropVideo(fVideo);
    fPicture = QPixmap();
    fMovieFile = aFileName;
    fKind = aKind;
    fStatus = TZRVAdsPlayerStatus::Playing;
}

void TZRVAdsPlayer::Stop() {
    DropPending();
    if (fMovie)
        fMovie->setPaused(true);
    if (fVideo)
        fVideo->pause();
    // A file on screen makes the status Stopped. With nothing shown, Loading falls back to Empty,
    // and Failed or Empty stay as they are.
    if (!fMovieFile.isEmpty())
        fStatus = TZRVAdsPlayerStatus::Stopped;
    else if (fStatus == TZRVAdsPlayerStatus::Loading)
        fStatus = TZRVAdsPlayerStatus::Empty;
}

void TZRVAdsPlayer::DropPending() {
    DropVideo(fPending);
    fPendingFile.clear();
}

// The player may be the one raising the event being handled: it goes once that is over.
void TZRVAdsPlayer::DropVideo(QMediaPlayer*& aPlayer) {
    // exchange clears the caller's pointer before the work, so a nested call finds nothing left to
    // drop.
    if (QMediaPlayer* player = std::exchange(aPlayer, nullptr)) {
        // Disconnecting both the player and its sink from this widget keeps late frames and errors
        // from reaching the handlers.
        player->disconnect(this);
        player->videoSink()->disconnect(this);
        player->stop();
        player->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------
// Showing

QSize TZRVAdsPlayer::FitSize(const QSize& aSize) const {
    // The size is scaled to the contents rectangle and keeps its aspect ratio. For example,
    // 1920×1080 in a 400×300 panel gives 400×225. The 1×1 floor keeps a panel with no room from
    // giving an empty size.
    return aSize.scaled(contentsRect().size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void TZRVAdsPlayer::Refresh() {
    if (fMovie)
        fMovie->setScaledSize(FitSize(fMovieSize));
    else if (!fPicture.isNull())
        setPixmap(fPicture.scaled(FitSize(fPicture.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TZRVAdsPlayer::resizeEvent(QResizeEvent* aEvent) {
    QLabel::resizeEvent(aEvent);
    Refresh();
}

void TZRVAdsPlayer::mouseReleaseEvent(QMouseEvent* aEvent) {
    QLabel::mouseReleaseEvent(aEvent);
    // Only a left-button release inside the widget counts, so a press that slides off is not a
    // click. Nothing is raised while no advertisement is on screen.
    if (aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint()) &&
        !fMovieFile.isEmpty() && OnFSCommand)
        OnFSCommand(u"OPENADS"_s, QString());
}
