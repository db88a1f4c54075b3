#pragma once
// Videos small enough to live in the tests: 16 x 16, two frames.

#include <QByteArray>

namespace zrvtest {

// VP8 in WebM.
QByteArray TinyWebm();
// MPEG-4 part 2 in MP4.
QByteArray TinyMp4();

} // namespace zrvtest
